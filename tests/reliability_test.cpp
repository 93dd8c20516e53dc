// The built program against what a live BBS machine throws at it: full disks,
// odd files where files should be, line noise in the log, huge lines, and the
// BBS appending to the log while it is read. Each run keeps working or stops
// with the right error number, and no input changes.
#include "line_model.h"
#include "support/stat_line_text.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

#ifndef O_BINARY
#define O_BINARY 0 // only systems that translate line ends have it
#endif

namespace fs = std::filesystem;
using tally::test::configRecord;
using tally::test::logLines;
using tally::test::readFile;
using tally::test::shownCount;
using tally::test::writeFile;

namespace {

// Paths such as /dev/full only mean something where names have no drive.
bool posixNames() {
    return !fs::temp_directory_path().has_root_name();
}

using Result = tally::test::ProgramRun;

// Every file under a directory with its bytes; a directory or another kind
// of file (reading a named pipe would wait for a writer) only by its name.
using Snapshot = std::map<std::string, std::string>;

Snapshot snapshot(const fs::path& root) {
    Snapshot files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string name = fs::relative(entry.path(), root).generic_string();
        files[name] = entry.is_regular_file() ? readFile(entry.path())
                      : entry.is_directory()  ? "<dir>"
                                              : "<other>";
    }
    return files;
}

// Callers are the lines after the first that hold "CALLER #".
long long callersIn(const std::string& log) {
    std::vector<std::string> lines = logLines(log);
    long long callers = 0;
    for (std::size_t i = 1; i < lines.size(); ++i)
        callers += lines[i].find("CALLER #") != std::string::npos;
    return callers;
}

std::string grouped(unsigned long long value) {
    std::string digits = std::to_string(value), text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

const std::string callersLabel = "NUMBER OF CALLERS  : ";
const std::string downloadsLabel = "FILES DOWNLOADED   : ";

struct Reliability : ::testing::Test {
    fs::path dir;

    void SetUp() override { dir = tally::test::makeTempSite("tally-reliability-"); }
    void TearDown() override { tally::test::removeTempSite(dir); }

    // `prefix` goes before the program on the command line (a time limit).
    Result run(const std::string& prefix = "") {
        return tally::test::runProgram(dir, TALLY_BINARY, "", prefix);
    }

    // A fresh site: the configuration, the log, and files of the case.
    void makeSite(const std::string& config, const std::string* log) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        writeFile(dir / "TALLY2.CFG", config);
        if (log) writeFile(dir / "CALLERS.LOG", *log);
    }
};

// The run went through: four console lines, and two reports in their frame.
void expectSuccess(const Result& r, const fs::path& dir, const std::string& what) {
    EXPECT_EQ(r.exitCode, 0) << what << ": " << r.out << r.err.substr(0, 2000);
    EXPECT_EQ(r.out, "") << what;
    EXPECT_NE(r.err.find("\nNow Processing CALLERS.LOG...\nDone.\n"), std::string::npos)
        << what << ": " << r.err.substr(0, 2000);
    const std::string plain = readFile(dir / "R.TXT"), ansi = readFile(dir / "R.ANS");
    EXPECT_EQ(plain.substr(0, 1), "\x05") << what;
    EXPECT_EQ(ansi.substr(0, 10), std::string("\x1b[1;30m\r\n\x05", 10)) << what;
    for (const std::string* report : {&plain, &ansi}) {
        ASSERT_GE(report->size(), 4u) << what;
        EXPECT_EQ(report->substr(report->size() - 4), "\x05\x10\r\n") << what;
    }
}

// The run-time error stop with that number, and nothing on the console that
// a sanitizer or the C++ runtime would have put there.
void expectStop(const Result& r, int number, const std::string& what) {
    EXPECT_EQ(r.exitCode, number) << what << ": " << r.out << r.err.substr(0, 2000);
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "Runtime error %03d at ", number);
    EXPECT_EQ(r.out.rfind(prefix, 0), 0u) << what << ": " << r.out;
    EXPECT_EQ(r.out.size(), 33u) << what << ": " << r.out;
    EXPECT_EQ(r.err.find("Done."), std::string::npos) << what;
}

// Every file that was there before is there still, byte for byte; the only
// new files are the reports, when they were made.
void expectInputsUnchanged(const fs::path& dir, const Snapshot& before, const std::string& what,
                           bool reportsMayExist = true) {
    Snapshot after = snapshot(dir);
    for (const auto& [name, bytes] : before) {
        auto it = after.find(name);
        EXPECT_TRUE(it != after.end() && it->second == bytes) << what << ": " << name << " changed";
    }
    for (const auto& [name, bytes] : after) {
        bool report = reportsMayExist && (name == "R.TXT" || name == "R.ANS");
        EXPECT_TRUE(before.count(name) || report) << what << ": " << name << " appeared";
    }
}

void expectNoSanitizerReport(const Result& r, const std::string& what) {
    for (const char* mark : {"Sanitizer", "runtime error:", "terminate called"})
        EXPECT_EQ(r.err.find(mark), std::string::npos) << what << ": " << r.err.substr(0, 4000);
}

const std::string smallLog = "03-01-93 18:02 start\r\nCALLER #1 at 2400 baud.\r\n";

TEST_F(Reliability, ReportOnAFullDevice) {
#ifdef _WIN32
    GTEST_SKIP() << "a full device is a POSIX system's";
#else
    struct Case {
        const char* what;
        const char* ansi;
        const char* plain;
    } cases[] = {
        {"plain report on the full device", "R.ANS", "full"},
        {"ANSI report on the full device", "full", "R.TXT"},
    };
    for (const auto& c : cases) {
        makeSite(configRecord("", c.ansi, c.plain), &smallLog);
        // The device is a node of its own in the site, never the system's
        // /dev/full, which a faulty build could replace by a report.
        const fs::path full = dir / "full";
        if (::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
            GTEST_SKIP() << "this process may not make a device node (" << std::strerror(errno)
                         << ")";
        const int fd = ::open(full.c_str(), O_WRONLY);
        const bool fills = fd >= 0 && ::write(fd, "x", 1) < 0 && errno == ENOSPC;
        if (fd >= 0) ::close(fd);
        if (!fills) GTEST_SKIP() << "device nodes do not work in " << dir << " (mounted nodev?)";
        Snapshot before = snapshot(dir);
        Result r = run();
        expectStop(r, 101, c.what);
        // The line before the stop names the device, in the system's words.
        const std::string told =
            "\ntally: cannot write full: " + std::string(std::strerror(ENOSPC)) + "\n";
        EXPECT_EQ(r.err.size() >= told.size() ? r.err.substr(r.err.size() - told.size()) : r.err,
                  told)
            << c.what;
        expectNoSanitizerReport(r, c.what);
        expectInputsUnchanged(dir, before, c.what);
        struct stat st {};
        ASSERT_EQ(::lstat(full.c_str(), &st), 0) << c.what;
        EXPECT_TRUE(S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 7))
            << c.what << ": the device is no longer one";
    }
#endif
}

// Standard input, output and error closed at start: no file may take their
// places, so the reports come out as they do with the streams open.
TEST_F(Reliability, ClosedStandardStreams) {
    if (!posixNames()) GTEST_SKIP() << "closing the streams is a POSIX shell's";
    makeSite(configRecord("", "R.ANS", "R.TXT"), &smallLog);
    Result open = run();
    expectSuccess(open, dir, "streams open");
    const std::string plain = readFile(dir / "R.TXT"), ansi = readFile(dir / "R.ANS");
    for (const char* closing : {">&-", "<&- >&- 2>&-"}) {
        fs::remove(dir / "R.TXT");
        fs::remove(dir / "R.ANS");
        Snapshot before = snapshot(dir);
        std::string command = "cd \"" + dir.string() + "\" && \"" + TALLY_BINARY + "\" " + closing;
        EXPECT_EQ(tally::test::shell(command), 0) << closing;
        EXPECT_EQ(readFile(dir / "R.TXT"), plain) << closing;
        EXPECT_EQ(readFile(dir / "R.ANS"), ansi) << closing;
        expectInputsUnchanged(dir, before, closing);
    }
}

// A file-size limit makes the report's write fail with 101, and the old
// reports stay; the limit's signal does not kill the run.
TEST_F(Reliability, FileSizeLimit) {
    if (!posixNames()) GTEST_SKIP() << "ulimit is a POSIX shell's";
    makeSite(configRecord("", "R.ANS", "R.TXT"), &smallLog);
    writeFile(dir / "R.TXT", "yesterday's plain bulletin");
    writeFile(dir / "R.ANS", "yesterday's ANSI bulletin");
    Snapshot before = snapshot(dir);
    Result r = run("sh -c 'ulimit -f 1 && exec \"$0\"'");
    expectStop(r, 101, "ulimit -f 1");
    EXPECT_NE(r.err.find("\ntally: cannot write R."), std::string::npos) << r.err;
    expectInputsUnchanged(dir, before, "ulimit -f 1", false);
}

TEST_F(Reliability, BadConfigurationsAndLogs) {
    struct Case {
        const char* what;
        std::string config;
        bool logIsADirectory;
        int code;
    } cases[] = {
        {"empty configuration", "", false, 100},
        {"configuration one byte short", configRecord("", "R.ANS", "R.TXT").substr(0, 262), false,
         100},
        {"log that is a directory", configRecord("", "R.ANS", "R.TXT"), true, 5},
    };
    for (const auto& c : cases) {
        makeSite(c.config, c.logIsADirectory ? nullptr : &smallLog);
        if (c.logIsADirectory) fs::create_directory(dir / "CALLERS.LOG");
        Snapshot before = snapshot(dir);
        Result r = run();
        expectStop(r, c.code, c.what);
        expectNoSanitizerReport(r, c.what);
        // A failed run leaves no report behind where there was none.
        expectInputsUnchanged(dir, before, c.what, false);
    }
}

// A named pipe that nobody writes to must not hold the run up for ever: it
// is no regular file, so the run refuses it before it reads a byte.
TEST_F(Reliability, LogThatIsANamedPipe) {
    makeSite(configRecord("", "R.ANS", "R.TXT"), nullptr);
    std::string make = "mkfifo \"" + (dir / "CALLERS.LOG").string() + "\" 2>/dev/null";
    if (!posixNames() || tally::test::shell(make) != 0) GTEST_SKIP() << "no named pipes here";
    Snapshot before = snapshot(dir);
    Result r = run("timeout 60");
    expectStop(r, 5, "named pipe");
    EXPECT_EQ(r.out.substr(14, 17), "005 at 0001:0028.") << r.out;
    expectNoSanitizerReport(r, "named pipe");
    expectInputsUnchanged(dir, before, "named pipe");
}

TEST_F(Reliability, HugeAndOddDoorLists) {
    const std::string doorB = "03-01-93 start\r\nExecuted door B\r\nExecuted door B\r\n"
                              "Executed door A\r\n";
    const std::string doorA = "03-01-93 start\r\nExecuted door A\r\n";
    std::string manyLines;
    for (int i = 1; i <= 20000; ++i)
        manyLines += "Door number " + std::to_string(i) + "\r\n";
    std::string oneLine(1 << 20, 'x');
    oneLine.replace(0, 5, "Chess");
    const std::string firstOfIt = oneLine.substr(0, 255);
    struct Case {
        const char* what;
        std::string doorList;
        std::string log;
        std::string shown; // the most-used door's line in the plain report
    } cases[] = {
        {"20,000 lines", manyLines, doorB, "DOOR \"B\" @ 2 times. (Door number 2)\r\n"},
        {"one line of 1 MiB", oneLine, doorA, "DOOR \"A\" @ 1 times. (" + firstOfIt + ")\r\n"},
        {"one line of 1 MiB, the next door", oneLine, doorB, "DOOR \"B\" @ 2 times. ()\r\n"},
        {"one line of 1 MiB with a line end", oneLine + "\r\nPoker\r\n", doorB,
         "DOOR \"B\" @ 2 times. (Poker)\r\n"},
    };
    for (const auto& c : cases) {
        makeSite(configRecord("", "R.ANS", "R.TXT"), &c.log);
        writeFile(dir / "DOOR.LST", c.doorList);
        Snapshot before = snapshot(dir);
        Result r = run();
        expectSuccess(r, dir, c.what);
        expectNoSanitizerReport(r, c.what);
        EXPECT_NE(readFile(dir / "R.TXT").find(c.shown), std::string::npos) << c.what;
        expectInputsUnchanged(dir, before, c.what);
    }
}

TEST_F(Reliability, LineNoiseInTheLog) {
    std::mt19937 random(1993);
    auto randomBytes = [&](std::size_t n, bool withCtrlZ) {
        std::string bytes(n, '\0');
        for (char& b : bytes) {
            do
                b = static_cast<char>(random() & 0xFF);
            while (!withCtrlZ && b == '\x1a');
        }
        return bytes;
    };
    // Noise with callers' lines in it, but no end-of-text mark.
    std::string noisy = "03-01-93 start\r\n";
    for (int i = 0; i < 2000; ++i)
        noisy += randomBytes(random() % 600, false) + "\r\nCALLER #" + std::to_string(i) + "\r\n";
    std::string hugeLine = "03-01-93 start\r\nCALLER #1 " + std::string(20 << 20, 'y') +
                           "\r\nCALLER #2\r\nExecuted door Q\r\n";

    struct Case {
        const char* what;
        std::string log;
    } cases[] = {
        {"random bytes", randomBytes(1 << 20, true)},
        {"random bytes around callers' lines", noisy},
        {"only CRs", std::string(1 << 20, '\r')},
        {"only LFs", std::string(1 << 20, '\n')},
        {"only NUL bytes", std::string(1 << 20, '\0')},
        {"CR LF pairs split by NULs",
         [] {
             std::string s;
             for (int i = 0; i < 100000; ++i)
                 s += std::string("\r\0\nCALLER #\n\r", 13);
             return s;
         }()},
        {"a line of 20 MiB", hugeLine},
        {"an end-of-text mark first", "\x1a" + smallLog},
    };
    for (const auto& c : cases) {
        makeSite(configRecord("", "R.ANS", "R.TXT"), &c.log);
        Snapshot before = snapshot(dir);
        Result r = run();
        expectSuccess(r, dir, c.what);
        expectNoSanitizerReport(r, c.what);
        EXPECT_NE(r.err.find("Callers Log Size Is : " + grouped(c.log.size()) + " bytes.\n"),
                  std::string::npos)
            << c.what;
        EXPECT_EQ(shownCount(readFile(dir / "R.TXT"), callersLabel), callersIn(c.log)) << c.what;
        expectInputsUnchanged(dir, before, c.what);
    }
}

// The BBS appends whole lines, one write each, while the program scans a log
// of tens of megabytes. The report must count some prefix of the final log
// that holds at least the lines that were there at the start, and the log
// must come out as it was plus every appended line, in order.
TEST_F(Reliability, LogGrowsWhileItIsRead) {
    if (!posixNames()) GTEST_SKIP() << "the appending writer needs POSIX appends";
    std::string initial = "03-01-93 18:02 ***** start of log\r\n";
    long long initialCallers = 0, initialDownloads = 0;
    while (initial.size() < (40u << 20)) {
        initial += "CALLER #" + std::to_string(++initialCallers) + " JOHN SMITH at 2400 baud.\r\n";
        initial += "Downloaded FILE" + std::to_string(++initialDownloads) + ".ZIP\r\n";
    }
    makeSite(configRecord("", "R.ANS", "R.TXT"), &initial);
    initial.clear();

    // Appended: callers and downloads by turns, so that each prefix of the
    // appended lines has its own pair of counts.
    auto appendedLine = [](long long k) {
        return k % 2 == 0 ? "CALLER #A" + std::to_string(k) + " at 9600 bps\r\n"
                          : "Downloaded NEW" + std::to_string(k) + ".ZIP\r\n";
    };
    int fd = ::open((dir / "CALLERS.LOG").string().c_str(), O_WRONLY | O_APPEND | O_BINARY);
    ASSERT_GE(fd, 0);
    std::atomic<bool> finished{false};
    Result r;
    std::thread program([&] {
        r = run();
        finished = true;
    });
    const long long limit = 200000; // so that a slow reader still reaches the end
    long long appended = 0, appendedWhileRunning = 0;
    std::string appendedBytes;
    bool wrote = true;
    while (!finished && appended < limit && wrote) {
        std::string line = appendedLine(appended);
        wrote = ::write(fd, line.data(), static_cast<unsigned>(line.size())) ==
                static_cast<long>(line.size());
        appendedBytes += line;
        ++appended;
        if (!finished) appendedWhileRunning = appended;
        if (appended % 32 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::close(fd);
    program.join();
    ASSERT_TRUE(wrote) << "the writer could not append";

    expectSuccess(r, dir, "growing log");
    expectNoSanitizerReport(r, "growing log");
    EXPECT_GT(appendedWhileRunning, 0);
    const std::string plain = readFile(dir / "R.TXT");
    const long long callers = shownCount(plain, callersLabel);
    const long long downloads = shownCount(plain, downloadsLabel);
    bool somePrefix = false;
    long long counted = 0;
    for (; counted <= appended && !somePrefix; ++counted)
        somePrefix = callers == initialCallers + (counted + 1) / 2 &&
                     downloads == initialDownloads + counted / 2;
    std::printf("[          ] %lld lines appended, %lld while the program ran; the report "
                "counts %lld of them\n",
                appended, appendedWhileRunning, counted - 1);
    EXPECT_TRUE(somePrefix) << "callers " << callers << " of " << initialCallers << "+, downloads "
                            << downloads << " of " << initialDownloads << "+, " << appended
                            << " lines appended";

    // Nothing lost, nothing moved: rebuild the expected log and compare.
    std::string expected = "03-01-93 18:02 ***** start of log\r\n";
    for (long long i = 1; i <= initialCallers; ++i) {
        expected += "CALLER #" + std::to_string(i) + " JOHN SMITH at 2400 baud.\r\n";
        expected += "Downloaded FILE" + std::to_string(i) + ".ZIP\r\n";
    }
    expected += appendedBytes;
    EXPECT_TRUE(readFile(dir / "CALLERS.LOG") == expected) << "the log lost or changed bytes";
}

} // namespace
