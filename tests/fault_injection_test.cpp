// Every platform call of a successful run failed in turn, with each of a
// table of error numbers: the run must stop right there with that number.
#include "run/run.h"
#include "support/fake_platform.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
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
    // A new file beside a report goes by the report's name here.
    std::uint16_t createBeside(const char* target, std::string& newName, Handle& handle) override {
        std::uint16_t e = FakePlatform::createBeside(target, newName, handle);
        note(std::string("createBeside ") + target);
        if (e == 0) names_[handle] = target;
        return e;
    }
    std::uint16_t flush(Handle handle) override {
        std::uint16_t e = FakePlatform::flush(handle);
        note("flush " + nameOf(handle));
        return e;
    }
    std::uint16_t replace(const char* from, const char* target) override {
        std::uint16_t e = FakePlatform::replace(from, target);
        note(std::string("replace ") + target);
        return e;
    }
    std::uint16_t remove(const char* name) override {
        std::uint16_t e = FakePlatform::remove(name);
        note(std::string("remove ") + name);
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
// and a log of several buffers each, reports of many buffers, and the
// reports of yesterday's run. The plain report may go to the standard output
// instead, which takes every write operation at once.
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
    files["reports/R.ANS"] = "yesterday's ANSI bulletin";
    if (!site.plainToStandardOutput) files["reports/R.TXT"] = "yesterday's plain bulletin";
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

// Where the run stops when a call fails, for the site with both reports in
// files, by the call as the trace names it: one place for every call of that
// name, or one for each call in turn.
const std::map<std::string, std::vector<std::string>> stopsOfReportsInFiles = {
    {"console TALLY v.2.01", {"0001:0010"}},
    {"close TALLY2.CFG #1", {"0001:0100"}},
    {"open TALLY2.CFG #2 mode 64", {"0002:0010"}},
    {"seek TALLY2.CFG #2", {"0002:0020"}},
    {"read TALLY2.CFG #2", {"0002:0030"}},
    {"close TALLY2.CFG #2", {"0002:0040"}},
    {"close DOOR.LST #1", {"0001:0100"}},
    {"open TALLY2.CFG #3 mode 64", {"0006:0010"}},
    {"seek TALLY2.CFG #3", {"0006:0020"}},
    {"close TALLY2.CFG #3", {"0006:0050"}},
    {"open DOOR.LST #2 mode 64", {"0005:0010"}},
    {"read DOOR.LST #2", {"0005:0020"}},
    {"createBeside reports/R.TXT", {"0001:0030"}},
    {"createBeside reports/R.ANS", {"0001:0040"}},
    {"open bbs/CALLERS.LOG #1 mode 64", {"0001:0050"}},
    {"seek bbs/CALLERS.LOG #1", {"0001:0060"}},
    {"console Callers Log Size Is : 1,264 bytes.", {"0001:0070"}},
    {"close bbs/CALLERS.LOG #1", {"0001:0080"}},
    {"console Now Processing bbs/CALLERS.LOG...", {"0001:0090"}},
    {"open bbs/CALLERS.LOG #2 mode 64", {"0003:0010"}},
    {"read bbs/CALLERS.LOG #2",
     {"0003:0020", "0003:0030", "0003:0030", "0003:0030", "0003:0030", "0003:0030", "0003:0030",
      "0003:0030", "0003:0030", "0003:0030", "0003:0040"}},
    {"write reports/R.TXT",
     {"0004:0060", "0004:0510", "0004:0110", "0004:0510", "0004:0510", "0004:0110", "0004:0230",
      "0004:0430", "0001:00B0"}},
    {"write reports/R.ANS",
     {"0004:0070", "0004:0520", "0004:0520", "0004:0520", "0004:0120", "0004:0520", "0004:0120",
      "0004:0520", "0004:0520", "0004:0120", "0004:0520", "0004:0520", "0004:0240", "0004:0340",
      "0004:0440", "0001:00A0"}},
    {"flush reports/R.ANS", {"0001:00A0"}},
    {"close reports/R.ANS", {"0001:00A0"}},
    {"flush reports/R.TXT", {"0001:00B0"}},
    {"close reports/R.TXT", {"0001:00B0"}},
    {"replace reports/R.ANS", {"0001:00D0"}},
    {"replace reports/R.TXT", {"0001:00E0"}},
    {"console Done.", {"0001:00C0"}},
};

constexpr std::size_t errorLineSize = 33; // "Runtime error 002 at 0001:0050." CR LF

// The words that the line before the run-time error line has for a failed
// call as the trace names it.
std::string toldFor(const std::string& what, std::uint16_t error) {
    auto space = what.find(' ');
    std::string verb = what.substr(0, space), name = what.substr(space + 1);
    name = name.substr(0, name.find(" #"));
    if (verb == "console") return "tally: cannot write to the console: " + dosErrorWords(error);
    if (name == "standard output") name = "the standard output";
    const std::map<std::string, std::string> verbs = {
        {"open", "cannot open"},   {"create", "cannot create"},   {"read", "cannot read"},
        {"write", "cannot write"}, {"seek", "cannot seek in"},    {"close", "cannot close"},
        {"flush", "cannot write"}, {"replace", "cannot replace"}, {"createBeside", "cannot create"},
    };
    return "tally: " + verbs.at(verb) + " " + name + ": " + dosErrorWords(error);
}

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
              PlatformCall::Seek, PlatformCall::Close, PlatformCall::Console,
              PlatformCall::CreateBeside, PlatformCall::Flush, PlatformCall::Replace})
            if (kind != PlatformCall::Create) {
                EXPECT_GE(std::count(good.calls.begin(), good.calls.end(), kind), 1)
                    << siteName << int(kind);
            }
        // A report whose last buffer was full would have nothing left for
        // its close to write, and the close case below would not be tried.
        for (const auto& [name, data] : reportsIn(good.files)) {
            ASSERT_NE(data.size() % 128, 0u) << name;
        }

        // The calls that are not followed by the run-time error stop. Each
        // must be where the run makes it, or the cases would not be tried.
        // - The existence test's open: a failure of any kind means "not
        //   there". For TALLY2.CFG that is the message and exit code 1 (the
        //   line before it says why, unless the file is missing), for
        //   DOOR.LST a run without door names.
        //   It opens as the load does, sharing all.
        const std::string configProbe = "open TALLY2.CFG #1 mode 64";
        const std::string doorListProbe = "open DOOR.LST #1 mode 64";
        // - The shared driver's close: by then everything has been read, so
        //   what the close says is not examined (the door list's, and that of
        //   the caller log's second open, the one that the scan reads).
        const std::vector<std::string> sharedCloses = {"close DOOR.LST #2",
                                                       "close bbs/CALLERS.LOG #2"};
        for (const std::string& expected :
             {configProbe, doorListProbe, sharedCloses[0], sharedCloses[1]})
            ASSERT_EQ(std::count(good.trace.begin(), good.trace.end(), expected), 1)
                << siteName << expected;
        // - The new file beside a report: without one the report is made
        //   among the temporary files and written over the old one at the
        //   end. And its replace: where the old report cannot be replaced
        //   (5, 32, a mount point's 162, a full directory's 101), the new
        //   one is written over it.
        auto goesOnWithoutReplace = [](const std::string& what, std::uint16_t error) {
            // No descriptor left is no want of a place: it stops the run.
            return (what.rfind("createBeside ", 0) == 0 && error != dosError::tooManyOpenFiles) ||
                   (what.rfind("replace ", 0) == 0 &&
                    (error == dosError::accessDenied || error == dosError::sharingViolation ||
                     error == dosError::generalFailure || error == dosError::shortTextWrite));
        };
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
        std::map<std::string, int> callsSeen;
        for (std::size_t i = 0; i < good.calls.size(); ++i) {
            const std::string& what = good.trace[i];
            const std::vector<std::string> traceBefore(
                good.trace.begin(), good.trace.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            // Where the stop must be: pinned for the reports in files, the
            // same for every error number on the standard output.
            std::string place;
            const int nth = callsSeen[what]++;
            if (!plainToStandardOutput) {
                auto stops = stopsOfReportsInFiles.find(what);
                if (stops != stopsOfReportsInFiles.end()) {
                    const auto& places = stops->second;
                    ASSERT_TRUE(places.size() == 1 || nth < static_cast<int>(places.size()))
                        << what;
                    place = places[places.size() == 1 ? 0 : static_cast<std::size_t>(nth)];
                }
            }
            for (std::uint16_t error : errors) {
                ++faults;
                const Outcome r = runSite(site, static_cast<int>(i + 1), error);
                const std::string where = siteName + "call " + std::to_string(i + 1) + " (" + what +
                                          ") failing with " + std::to_string(error);
                for (const auto& [name, data] : inputs) {
                    if (name.rfind("reports/", 0) != 0) {
                        EXPECT_EQ(r.files.at(name), data) << where << ": " << name << " changed";
                    }
                }
                EXPECT_TRUE(r.consoleClosed) << where;

                if (what == configProbe) {
                    EXPECT_EQ(r.exitCode, 1) << where;
                    std::vector<std::string> trace = traceBefore;
                    trace.push_back(
                        error == dosError::fileNotFound || error == dosError::pathNotFound
                            ? "console tally: no TALLY2.CFG to read in /srv/bbs; run tally in "
                              "the site's directory, or tlinst there to make one"
                            : "console tally: cannot read TALLY2.CFG: " + dosErrorText(error));
                    trace.push_back("console Please run TLINST before running TALLY2 !");
                    EXPECT_EQ(r.trace, trace) << where;
                    EXPECT_EQ(r.files, inputs) << where;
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
                // The same reports, reached another way.
                if (goesOnWithoutReplace(what, error)) {
                    EXPECT_EQ(r.exitCode, 0) << where;
                    EXPECT_TRUE(reportsIn(r.files) == reportsIn(good.files)) << where;
                    EXPECT_EQ(r.out, good.out) << where;
                    EXPECT_EQ(r.console, good.console) << where;
                    continue;
                }

                // Everything else: the run-time error stop, at once. The new
                // files are closed and removed, then the stop is told.
                EXPECT_EQ(r.exitCode, error) << where;
                ASSERT_GE(r.trace.size(), traceBefore.size() + 2) << where;
                EXPECT_TRUE(std::equal(traceBefore.begin(), traceBefore.end(), r.trace.begin()))
                    << where;
                for (std::size_t t = traceBefore.size(); t + 2 < r.trace.size(); ++t) {
                    const std::string& tidy = r.trace[t];
                    EXPECT_TRUE(tidy.rfind("close reports/", 0) == 0 ||
                                tidy.rfind("flush reports/", 0) == 0 ||
                                tidy.rfind("remove reports/~", 0) == 0)
                        << where << ": " << tidy;
                }
                EXPECT_EQ(r.trace[r.trace.size() - 2], "console " + toldFor(what, error)) << where;
                EXPECT_EQ(r.trace.back(), "write standard output") << where;
                ASSERT_GE(r.out.size(), errorLineSize) << where << ": " << r.out;
                const std::string line = r.out.substr(r.out.size() - errorLineSize);
                EXPECT_TRUE(isPrefix(errorLinePrefix(error), line)) << where << ": " << line;
                if (place.empty() && !plainToStandardOutput) {
                    ADD_FAILURE() << where << ": no place pinned for it";
                }
                if (place.empty()) place = line.substr(21, 9);
                EXPECT_EQ(line.substr(21), place + ".\r\n") << where;
                EXPECT_TRUE(std::find(r.console.begin(), r.console.end(), "Done.") ==
                            r.console.end())
                    << where;
                // The standard output keeps what had been written to it;
                // yesterday's reports stay as they were, and no new file is
                // left. Only a failed replace of the plain report comes after
                // the ANSI one has taken its place, and "Done." after both.
                const std::string shown = r.out.substr(0, r.out.size() - errorLineSize);
                EXPECT_TRUE(isPrefix(shown, good.out)) << where << ": " << shown;
                auto kept = reportsIn(inputs);
                if (what == "replace reports/R.TXT" || what == "console Done.")
                    kept["reports/R.ANS"] = good.files.at("reports/R.ANS");
                if (what == "console Done." && !plainToStandardOutput)
                    kept["reports/R.TXT"] = good.files.at("reports/R.TXT");
                EXPECT_TRUE(reportsIn(r.files) == kept) << where;
            }
            if (HasFailure()) return; // one broken call is enough to read about
        }
        std::printf("[          ] %s%zu calls\n", siteName.c_str(), good.calls.size());
    }
    std::printf("[          ] %d faults injected\n", faults);
}

} // namespace
