// Every platform call of a successful run failed in turn, with each of a
// table of error numbers: the run must stop right there with that number.
#include "fake_platform.h"
#include "run/run.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace tally;
using tally::test::configRecord;

namespace {

// The fake, with a readable name for every call it records: the kind, the
// file, and which open of that file the handle came from ("#2").
class TracingFake : public FakePlatform {
  public:
    std::vector<std::string> trace;

    std::uint16_t open(const char* name, std::uint8_t openMode, Handle& handle) override {
        std::uint16_t e = FakePlatform::open(name, openMode, handle);
        std::string tag = std::string(name) + " #" + std::to_string(++opens_[name]);
        note("open " + tag + " mode " + std::to_string(openMode));
        if (e == 0) names_[handle] = tag;
        return e;
    }
    std::uint16_t create(const char* name, Handle& handle) override {
        std::uint16_t e = FakePlatform::create(name, handle);
        note(std::string("create ") + name);
        if (e == 0) names_[handle] = name;
        return e;
    }
    std::uint16_t read(Handle handle, void* buffer, std::uint16_t count,
                       std::uint16_t& got) override {
        std::uint16_t e = FakePlatform::read(handle, buffer, count, got);
        note("read " + nameOf(handle));
        return e;
    }
    std::uint16_t write(Handle handle, const void* buffer, std::uint16_t count,
                        std::uint16_t& written) override {
        std::uint16_t e = FakePlatform::write(handle, buffer, count, written);
        note("write " + nameOf(handle));
        return e;
    }
    std::uint16_t seek(Handle handle, std::int32_t distance, SeekOrigin origin,
                       std::uint32_t& position) override {
        std::uint16_t e = FakePlatform::seek(handle, distance, origin, position);
        note("seek " + nameOf(handle));
        return e;
    }
    std::uint16_t close(Handle handle) override {
        std::uint16_t e = FakePlatform::close(handle);
        note("close " + nameOf(handle));
        names_.erase(handle);
        return e;
    }
    std::uint16_t consoleLine(std::string_view text, ConsoleAttr attr) override {
        std::uint16_t e = FakePlatform::consoleLine(text, attr);
        note("console " + std::string(text));
        return e;
    }

  private:
    std::map<Handle, std::string> names_;
    std::map<std::string, int> opens_;

    std::string nameOf(Handle handle) const {
        if (handle == standardOutput) return "standard output";
        auto it = names_.find(handle);
        return it == names_.end() ? "handle " + std::to_string(handle) : it->second;
    }
    // One entry per call that the fake recorded, so trace[i] names calls[i].
    void note(const std::string& what) {
        while (trace.size() < calls.size())
            trace.push_back(what);
    }
};

struct Outcome {
    int exitCode;
    std::vector<PlatformCall> calls;
    std::vector<std::string> trace;
    std::string out;
    std::vector<std::string> console;
    std::map<std::string, std::string> files;
    std::vector<std::string> created;
    bool consoleClosed;
};

// A site whose run touches every kind of call more than once: a door list
// and a log of several buffers each, reports of many buffers. The plain
// report may go to the standard output instead, which takes every write
// operation at once.
struct Site {
    bool doorList = true;
    bool plainToStandardOutput = false;
};

std::map<std::string, std::string> siteFiles(Site site) {
    std::map<std::string, std::string> files;
    files["TALLY2.CFG"] =
        configRecord("bbs/", "reports/R.ANS", site.plainToStandardOutput ? "" : "reports/R.TXT");
    std::string log = "**** 03-01-93 18:02 start of log\r\n";
    for (int i = 1; i <= 12; ++i) {
        log += "CALLER #" + std::to_string(i) + " JOHN SMITH at 2400 baud.\r\n";
        log += "Executed door " + std::string(1, char('A' + i % 3)) + "\r\n";
        log += "Read Bulletin No. " + std::to_string(i % 4 + 1) + " today\r\n";
        log += "Downloaded FILE" + std::to_string(i) + ".ZIP\r\n";
    }
    files["bbs/CALLERS.LOG"] = log;
    if (site.doorList) {
        std::string doors;
        for (char c = 'A'; c <= 'Z'; ++c)
            doors += std::string("The door named ") + c + "\r\n";
        files["DOOR.LST"] = doors;
    }
    return files;
}

Outcome runSite(Site site, int failAt = 0, std::uint16_t error = 0) {
    TracingFake fake;
    fake.directories = {"bbs", "reports"};
    fake.files = siteFiles(site);
    if (failAt) fake.failCall(PlatformCall::Any, failAt, error);
    int exitCode = runTally(fake);
    return {exitCode,           fake.calls, fake.trace,   fake.standardOutputText,
            fake.consoleText(), fake.files, fake.created, fake.consoleClosed};
}

std::string errorLinePrefix(int number) {
    char text[32];
    std::snprintf(text, sizeof text, "Runtime error %03d at ", number);
    return text;
}

bool isPrefix(const std::string& prefix, const std::string& of) {
    return of.compare(0, prefix.size(), prefix) == 0;
}

// The report files among the files.
std::map<std::string, std::string> reportsIn(const std::map<std::string, std::string>& files) {
    std::map<std::string, std::string> reports;
    for (const auto& [name, data] : files) {
        if (name.rfind("reports/", 0) == 0) reports[name] = data;
    }
    return reports;
}

constexpr std::size_t errorLineSize = 33; // "Runtime error 002 at 0001:0050." CR LF

TEST(FaultInjection, EveryCallFailsWithEveryErrorNumber) {
    const std::uint16_t errors[] = {1, 2, 3, 4, 5, 6, 32, 100, 101, 150, 152, 162, 255};
    int faults = 0;
    for (bool plainToStandardOutput : {false, true}) {
        const Site site{true, plainToStandardOutput};
        const std::string siteName =
            plainToStandardOutput ? "plain report on standard output: " : "reports in files: ";
        const Outcome good = runSite(site);
        ASSERT_EQ(good.exitCode, 0) << siteName;
        ASSERT_EQ(good.trace.size(), good.calls.size()) << siteName;
        const Outcome noDoorList = runSite({false, plainToStandardOutput});
        ASSERT_EQ(noDoorList.exitCode, 0) << siteName;

        // The run must have made every kind of call that can fail.
        for (PlatformCall kind :
             {PlatformCall::Open, PlatformCall::Create, PlatformCall::Read, PlatformCall::Write,
              PlatformCall::Seek, PlatformCall::Close, PlatformCall::Console})
            EXPECT_GE(std::count(good.calls.begin(), good.calls.end(), kind), 1)
                << siteName << int(kind);
        // A report whose last buffer was full would have nothing left for
        // its close to write, and the close case below would not be tried.
        for (const auto& [name, data] : reportsIn(good.files)) {
            ASSERT_NE(data.size() % 128, 0u) << name;
        }

        // The calls that are not followed by the run-time error stop. Each
        // must be where the run makes it, or the cases would not be tried.
        // - The existence test's open: a failure of any kind means "not
        //   there". For TALLY2.CFG that is the message and exit code 1, for
        //   DOOR.LST a run without door names.
        const std::string configProbe = "open TALLY2.CFG #1 mode 0";
        const std::string doorListProbe = "open DOOR.LST #1 mode 0";
        // - The shared driver's close: by then everything has been read, so
        //   what the close says is not examined (the door list's, and that of
        //   the caller log's second open, the one that the scan reads).
        const std::vector<std::string> sharedCloses = {"close DOOR.LST #2",
                                                       "close bbs/CALLERS.LOG #2"};
        // - A report file's close writes out its last buffer and then closes
        //   the file even when that write failed, so the handle is given
        //   back before the stop; the write's error is the one reported.
        auto isFinalReportWrite = [&](std::size_t i) {
            const std::string& what = good.trace[i];
            return what.rfind("write reports/", 0) == 0 && i + 1 < good.trace.size() &&
                   good.trace[i + 1] == "close " + what.substr(6);
        };
        for (const std::string& expected :
             {configProbe, doorListProbe, sharedCloses[0], sharedCloses[1]})
            ASSERT_EQ(std::count(good.trace.begin(), good.trace.end(), expected), 1)
                << siteName << expected;
        // The append open (mode 2), and with it the search for the append
        // point, is not used by the run: every open is a plain read (0) or a
        // shared read (0x40), so no seek or read comes from it.
        for (const std::string& what : good.trace) {
            if (what.rfind("open ", 0) == 0) {
                EXPECT_TRUE(what.substr(what.size() - 7) == " mode 0" ||
                            what.substr(what.size() - 8) == " mode 64")
                    << siteName << what;
            }
        }

        const auto inputs = siteFiles(site);
        for (std::size_t i = 0; i < good.calls.size(); ++i) {
            const std::string& what = good.trace[i];
            const std::vector<PlatformCall> before(good.calls.begin(),
                                                   good.calls.begin() + std::ptrdiff_t(i) + 1);
            const std::vector<std::string> traceBefore(good.trace.begin(),
                                                       good.trace.begin() + std::ptrdiff_t(i) + 1);
            std::string place; // the same place, whatever the number
            for (std::uint16_t error : errors) {
                ++faults;
                const Outcome r = runSite(site, static_cast<int>(i + 1), error);
                const std::string where = siteName + "call " + std::to_string(i + 1) + " (" + what +
                                          ") failing with " + std::to_string(error);
                for (const auto& [name, data] : inputs)
                    EXPECT_EQ(r.files.at(name), data) << where << ": " << name << " changed";
                EXPECT_TRUE(r.consoleClosed) << where;

                if (what == configProbe) {
                    EXPECT_EQ(r.exitCode, 1) << where;
                    std::vector<PlatformCall> calls = before;
                    calls.push_back(PlatformCall::Console);
                    std::vector<std::string> trace = traceBefore;
                    trace.push_back("console Please run TLINST before running TALLY2 !");
                    EXPECT_EQ(r.trace, trace) << where;
                    EXPECT_EQ(r.calls, calls) << where;
                    EXPECT_TRUE(r.created.empty()) << where;
                    EXPECT_EQ(r.out, "") << where;
                    continue;
                }
                // The run goes on exactly as the reference run did.
                auto expectRunLike = [&](const auto& reference) {
                    EXPECT_EQ(r.exitCode, 0) << where;
                    EXPECT_EQ(r.trace, reference.trace) << where;
                    EXPECT_EQ(r.calls, reference.calls) << where;
                    EXPECT_TRUE(reportsIn(r.files) == reportsIn(reference.files)) << where;
                    EXPECT_EQ(r.out, reference.out) << where;
                };
                if (what == doorListProbe) {
                    expectRunLike(noDoorList);
                    continue;
                }
                if (what == sharedCloses[0] || what == sharedCloses[1]) {
                    expectRunLike(good);
                    continue;
                }

                // Everything else: the run-time error stop, at once.
                EXPECT_EQ(r.exitCode, error) << where;
                std::vector<PlatformCall> calls = before;
                std::vector<std::string> trace = traceBefore;
                if (isFinalReportWrite(i)) {
                    calls.push_back(PlatformCall::Close);
                    trace.push_back(good.trace[i + 1]);
                }
                calls.push_back(PlatformCall::Write); // the run-time error line
                trace.push_back("write standard output");
                EXPECT_EQ(r.trace, trace) << where;
                EXPECT_EQ(r.calls, calls) << where;
                ASSERT_GE(r.out.size(), errorLineSize) << where << ": " << r.out;
                const std::string line = r.out.substr(r.out.size() - errorLineSize);
                EXPECT_TRUE(isPrefix(errorLinePrefix(error), line)) << where << ": " << line;
                if (place.empty()) place = line.substr(21);
                EXPECT_EQ(line.substr(21), place) << where;
                EXPECT_TRUE(r.console.empty() || r.console.back() != "Done.") << where;
                // Reports keep what had been written out, and nothing else.
                const std::string shown = r.out.substr(0, r.out.size() - errorLineSize);
                EXPECT_TRUE(isPrefix(shown, good.out)) << where << ": " << shown;
                for (const char* report : {"reports/R.TXT", "reports/R.ANS"}) {
                    if (!r.files.count(report)) continue;
                    EXPECT_TRUE(isPrefix(r.files.at(report), good.files.at(report)))
                        << where << ": " << report;
                }
            }
            if (HasFailure()) return; // one broken call is enough to read about
        }
        std::printf("[          ] %s%zu calls\n", siteName.c_str(), good.calls.size());
    }
    std::printf("[          ] %d faults injected\n", faults);
}

} // namespace
