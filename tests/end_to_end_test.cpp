// The built program on real files in temporary directories.
#include "run/run.h"
#include "support/stat_line_text.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace fs = std::filesystem;
using tally::test::configRecord;
using tally::test::readFile;
using tally::test::writeFile;

namespace {

using Result = tally::test::ProgramRun;

struct EndToEnd : ::testing::Test {
    fs::path dir;

    void SetUp() override { dir = tally::test::makeTempSite("tally-e2e-"); }
    void TearDown() override { tally::test::removeTempSite(dir); }

    Result run(const std::string& arguments = "") {
        return tally::test::runProgram(dir, TALLY_BINARY, arguments);
    }
};

// Today as the report header shows it, MM-DD-YY.
std::string todayText() {
    std::time_t now = std::time(nullptr);
    char text[16];
    std::strftime(text, sizeof text, "%m-%d-%y", std::localtime(&now));
    return text;
}

TEST_F(EndToEnd, NoConfiguration) {
    for (const char* arguments : {"", "--help anything"}) {
        Result r = run(arguments);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "TALLY v.2.01\nPlease run TLINST before running TALLY2 !\n");
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(fs::is_empty(dir));
    }
}

// A small log with CR LF, CR-only and Ctrl-Z endings gives reports equal to
// the ones kept beside it.
TEST_F(EndToEnd, WholeRunMatchesExpectedReports) {
    if (!tally::bbsName().empty()) GTEST_SKIP() << "the kept reports are for an unnamed BBS";
    const fs::path data = fs::path(TALLY_TEST_DATA) / "mixed";
    fs::copy_file(data / "CALLERS.LOG", dir / "callers.log");
    fs::copy_file(data / "DOOR.LST", dir / "door.lst");
    writeFile(dir / "tally2.cfg", configRecord("", "REPORT.ANS", "REPORT.TXT"));
    const std::string logBefore = readFile(dir / "callers.log");

    std::string before = todayText();
    Result r = run("ignored arguments");
    std::string after = todayText();
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.err, "TALLY v.2.01\nCallers Log Size Is : 470 bytes.\n"
                     "Now Processing CALLERS.LOG...\nDone.\n");
    EXPECT_EQ(r.out, "");

    for (const char* name : {"TXT", "ANS"}) {
        std::string expected = readFile(data / (std::string("expected.") + name));
        std::string actual = readFile(dir / (std::string("REPORT.") + name));
        auto at = expected.find("MM-DD-YY");
        ASSERT_NE(at, std::string::npos);
        std::string withBefore = expected, withAfter = expected;
        withBefore.replace(at, 8, before);
        withAfter.replace(at, 8, after);
        EXPECT_TRUE(actual == withBefore || actual == withAfter) << name << " report:\n" << actual;
    }
    EXPECT_EQ(readFile(dir / "callers.log"), logBefore);
}

// The kept reports draw each statistic line's bar with the report's bar
// bytes, as long as its rounded share asks for: should the bar change, this
// names the kept files that must change with it.
TEST(KeptReports, BarsAreTheReportsBars) {
    const fs::path data = fs::path(TALLY_TEST_DATA) / "mixed";
    for (const char* name : {"expected.TXT", "expected.ANS"}) {
        std::string text = readFile(data / name);
        for (auto at = text.find('\x1b'); at != std::string::npos; at = text.find('\x1b', at))
            text.erase(at, text.find('m', at) + 1 - at);
        int statLines = 0;
        for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
             start = end + 2) {
            const std::string line = text.substr(start, end - start);
            const std::size_t open = line.rfind(" (");
            if (line.size() < 21 || line.compare(19, 2, ": ") != 0 || open == std::string::npos ||
                line.compare(line.size() - 2, 2, "%)") != 0)
                continue;
            const long share = std::stol(line.substr(open + 2));
            const std::string bar = tally::test::barText(static_cast<std::size_t>(share / 4));
            EXPECT_EQ(line.substr(21, bar.size() + 1), bar + " ") << name << ": " << line;
            ++statLines;
        }
        EXPECT_EQ(statLines, 19) << name;
    }
}

// A failed run says what failed on the console, then stops; yesterday's
// reports stay as they were and nothing new is left in the directory.
TEST_F(EndToEnd, FailuresOnRealFiles) {
    struct Case {
        const char* what;
        std::string config;
        bool makeLog;
        int code;
        std::string told;
    } cases[] = {
        {"missing log", configRecord("", "R.ANS", "R.TXT"), false, 2,
         "tally: cannot open CALLERS.LOG: "},
        {"missing log directory", configRecord("nowhere/", "R.ANS", "R.TXT"), false, 3,
         "tally: cannot open nowhere/CALLERS.LOG: "},
        {"missing report directory", configRecord("", "R.ANS", "nowhere/R.TXT"), true, 3,
         "tally: cannot create nowhere/R.TXT: "},
        {"report over the log", configRecord("", "R.ANS", "CALLERS.LOG"), true, 5,
         "tally: cannot create CALLERS.LOG: it is one of tally's input files"},
        {"report over the configuration", configRecord("", "TALLY2.CFG", "R.TXT"), true, 5,
         "tally: cannot create TALLY2.CFG: it is one of tally's input files"},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        writeFile(dir / "TALLY2.CFG", c.config);
        writeFile(dir / "R.TXT", "yesterday's plain bulletin");
        writeFile(dir / "R.ANS", "yesterday's ANSI bulletin");
        if (c.makeLog) writeFile(dir / "CALLERS.LOG", "03-01-93\r\nCALLER #1\r\n");
        const std::size_t filesBefore =
            static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {}));
        Result r = run();
        EXPECT_EQ(r.exitCode, c.code) << c.what;
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "Runtime error %03d at ", c.code);
        EXPECT_EQ(r.out.rfind(prefix, 0), 0u) << c.what << ": " << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - 3), ".\r\n") << c.what;
        // The line before the stop names the file, in the system's words.
        const std::size_t lastLine = r.err.rfind('\n', r.err.size() - 2) + 1;
        const std::string told = r.err.substr(lastLine);
        EXPECT_EQ(told.rfind(c.told, 0), 0u) << c.what << ": " << r.err;
        if (c.told.back() == ' ') { // the system's words follow
            EXPECT_GT(told.size(), c.told.size() + 1) << c.what << ": " << told;
        }
        EXPECT_EQ(readFile(dir / "R.TXT"), "yesterday's plain bulletin") << c.what;
        EXPECT_EQ(readFile(dir / "R.ANS"), "yesterday's ANSI bulletin") << c.what;
        EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {})),
                  filesBefore)
            << c.what;
        EXPECT_EQ(readFile(dir / "TALLY2.CFG"), c.config) << c.what;
        if (c.makeLog) {
            EXPECT_EQ(readFile(dir / "CALLERS.LOG"), "03-01-93\r\nCALLER #1\r\n") << c.what;
        }
    }
}

TEST_F(EndToEnd, ReportOverTheLogThroughAHardLink) {
    writeFile(dir / "TALLY2.CFG", configRecord("", "R.ANS", "alias.txt"));
    writeFile(dir / "CALLERS.LOG", "03-01-93\r\nCALLER #1\r\n");
    std::error_code linked;
    fs::create_hard_link(dir / "CALLERS.LOG", dir / "alias.txt", linked);
    if (linked) GTEST_SKIP() << "no hard links here";
    Result r = run();
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_EQ(readFile(dir / "CALLERS.LOG"), "03-01-93\r\nCALLER #1\r\n");
}

TEST_F(EndToEnd, EmptyReportPathGoesToStandardOutput) {
    writeFile(dir / "TALLY2.CFG", configRecord("", "R.ANS", ""));
    writeFile(dir / "CALLERS.LOG", "");
    Result r = run();
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.front(), '\x05');
    EXPECT_EQ(r.out.substr(r.out.size() - 4), "\x05\x10\r\n");
    EXPECT_NE(r.out.find("NUMBER OF CALLERS  : " + tally::test::barText(0) + " 0 (0%)\r\n"),
              std::string::npos);
}

TEST_F(EndToEnd, ConfigurationThatIsADirectory) {
    fs::create_directory(dir / "TALLY2.CFG");
    Result r = run();
    EXPECT_EQ(r.exitCode, 1);
}

TEST_F(EndToEnd, ShortConfiguration) {
    writeFile(dir / "TALLY2.CFG", std::string(100, '\0'));
    Result r = run();
    EXPECT_EQ(r.exitCode, 100);
    EXPECT_EQ(r.out.rfind("Runtime error 100 at ", 0), 0u);
    EXPECT_EQ(r.err, "TALLY v.2.01\ntally: cannot read TALLY2.CFG: the file is too short\n");
}

} // namespace
