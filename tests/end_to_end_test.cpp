// The built program on real files in temporary directories.
#include "run/run.h"
#include "settings/bbs_name.h"
#include "support/stat_line_text.h"
#include "test_support.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <langinfo.h>
#include <locale.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <chrono>
#include <csignal>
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

// Before the message, a line says where tally looked and what to do.
TEST_F(EndToEnd, NoConfiguration) {
    for (const char* arguments : {"", "NODE1 anything"}) {
        Result r = run(arguments);
        EXPECT_EQ(r.exitCode, 1);
        const std::string hint = "tally: no TALLY2.CFG to read in ";
        ASSERT_EQ(r.err.rfind("TALLY v.2.01\n" + hint, 0), 0u) << r.err;
        const std::string named = r.err.substr(13 + hint.size());
        EXPECT_EQ(named.substr(named.find(';')),
                  "; run tally in the site's directory, or tlinst there to make one\n"
                  "Please run TLINST before running TALLY2 !\n");
        EXPECT_TRUE(fs::equivalent(named.substr(0, named.find(';')), dir)) << named;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(fs::is_empty(dir));
    }
}

// The kept report, with today's date as the header shows it.
bool isExpectedReport(const std::string& actual, const fs::path& expectedFile,
                      const std::string& before, const std::string& after) {
    std::string expected = readFile(expectedFile);
    auto at = expected.find("MM-DD-YY");
    if (at == std::string::npos) return false;
    std::string withBefore = expected, withAfter = expected;
    withBefore.replace(at, 8, before);
    withAfter.replace(at, 8, after);
    return actual == withBefore || actual == withAfter;
}

// The report with its first header line, the one that names the BBS, left out.
std::string withoutNameLine(const std::string& report) {
    const auto at = report.find("Statistics based on callers to ");
    const auto start = report.rfind('\n', at) + 1;
    return report.substr(0, start) + report.substr(report.find('\n', at) + 1);
}

struct ExampleSite : EndToEnd {
    fs::path data = fs::path(TALLY_TEST_DATA) / "mixed";
    void SetUp() override {
        EndToEnd::SetUp();
        fs::copy_file(data / "CALLERS.LOG", dir / "callers.log");
        fs::copy_file(data / "DOOR.LST", dir / "door.lst");
        writeFile(dir / "tally2.cfg", configRecord("", "REPORT.ANS", "REPORT.TXT"));
    }
};

// A small log with CR LF, CR-only and Ctrl-Z endings gives reports equal to
// the ones kept beside it.
TEST_F(ExampleSite, WholeRunMatchesExpectedReports) {
    if (!tally::builtInBbsName().empty()) GTEST_SKIP() << "the kept reports are for an unnamed BBS";
    const std::string logBefore = readFile(dir / "callers.log");

    std::string before = todayText();
    Result r = run("ignored arguments");
    std::string after = todayText();
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.err, "TALLY v.2.01\nCallers Log Size Is : 470 bytes.\n"
                     "Now Processing CALLERS.LOG...\nDone.\n");
    EXPECT_EQ(r.out, "");

    for (const char* name : {"TXT", "ANS"}) {
        std::string actual = readFile(dir / (std::string("REPORT.") + name));
        EXPECT_TRUE(
            isExpectedReport(actual, data / (std::string("expected.") + name), before, after))
            << name << " report:\n"
            << actual;
    }
    EXPECT_EQ(readFile(dir / "callers.log"), logBefore);
}

// The BBS name that tlinst puts in the site's file heads the reports; they
// are otherwise the kept ones, byte for byte. Two sites, two names, from the
// one program.
TEST_F(ExampleSite, SiteNamesTheBbs) {
    if (!tally::builtInBbsName().empty()) GTEST_SKIP() << "the kept reports are for an unnamed BBS";
    const fs::path second = dir.parent_path() / "second";
    fs::create_directories(second);
    for (const char* name : {"callers.log", "door.lst", "tally2.cfg"})
        fs::copy_file(dir / name, second / name);
    const std::string record = readFile(dir / "tally2.cfg");
    struct Site {
        fs::path dir;
        std::string name;
    } sites[] = {{dir, "HARBOR LIGHTS BBS"}, {second, "THE SECOND BOARD"}};
    for (const auto& site : sites) {
        auto set =
            tally::test::runProgram(site.dir, TLINST_BINARY, "--bbs-name \"" + site.name + "\"");
        ASSERT_EQ(set.exitCode, 0) << set.err;
        EXPECT_EQ(readFile(site.dir / "tally2.cfg"),
                  record + "BBS-NAME" + static_cast<char>(site.name.size()) + site.name +
                      std::string(60 - site.name.size(), '\0'));
    }
    for (const auto& site : sites) {
        std::string before = todayText();
        Result r = tally::test::runProgram(site.dir, TALLY_BINARY);
        std::string after = todayText();
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        for (const char* name : {"TXT", "ANS"}) {
            std::string actual = readFile(site.dir / (std::string("REPORT.") + name));
            EXPECT_NE(actual.find("Statistics based on callers to " + site.name + " from"),
                      std::string::npos)
                << actual;
            std::string expected = readFile(data / (std::string("expected.") + name));
            writeFile(site.dir / "expected", withoutNameLine(expected));
            EXPECT_TRUE(
                isExpectedReport(withoutNameLine(actual), site.dir / "expected", before, after))
                << name << " report:\n"
                << actual;
        }
    }
}

// --help and --version in a site are no runs: no byte of any file changes.
TEST_F(ExampleSite, HelpAndVersionChangeNothing) {
    writeFile(dir / "REPORT.TXT", "yesterday's plain bulletin");
    writeFile(dir / "REPORT.ANS", "yesterday's ANSI bulletin");
    struct Case {
        const char* arguments;
        const char* shown;
    } cases[] = {{"--help", "Usage: tally"}, {"-h", "Usage: tally"}, {"--version", "tally 2.01\n"}};
    for (const auto& c : cases) {
        Result r = run(c.arguments);
        EXPECT_EQ(r.exitCode, 0) << c.arguments;
        EXPECT_EQ(tally::test::withLfLineEnds(r.out).rfind(c.shown, 0), 0u) << r.out;
        EXPECT_EQ(r.err, "") << c.arguments;
        EXPECT_EQ(readFile(dir / "REPORT.TXT"), "yesterday's plain bulletin") << c.arguments;
        EXPECT_EQ(readFile(dir / "REPORT.ANS"), "yesterday's ANSI bulletin") << c.arguments;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 5) << c.arguments;
    }
    Result version = run("--version");
    EXPECT_NE(version.out.find("Licence: MIT"), std::string::npos) << version.out;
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
        // The preview stops where the run does, with the same line.
        Result preview = run("--preview");
        Result r = run();
        EXPECT_EQ(preview.exitCode, r.exitCode) << c.what;
        EXPECT_EQ(preview.out, r.out) << c.what;
        EXPECT_EQ(preview.err, r.err) << c.what;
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

// An input named from the root, or through its directory spelt another way,
// is still an input, whether it is there or not: the run stops with 5 and
// creates nothing.
TEST_F(EndToEnd, ReportOverAnInputSpeltAnotherWay) {
    fs::create_directory(dir / "logs");
    struct Case {
        const char* what;
        std::string config;
        bool makeLog;
    } cases[] = {
        {"the missing door list from the root",
         configRecord("logs/", "R.ANS", (dir / "DOOR.LST").string()), true},
        {"the missing log through logs/.", configRecord("logs/./", "logs/CALLERS.LOG", "R.TXT"),
         false},
        {"the log through logs/.", configRecord("logs/./", "R.ANS", "logs/CALLERS.LOG"), true},
    };
    const bool rootPathFits = (dir / "DOOR.LST").string().size() <= 60;
    for (const auto& c : cases) {
        // The configuration holds at most 60 bytes of a path.
        if (&c == &cases[0] && !rootPathFits) continue;
        writeFile(dir / "TALLY2.CFG", c.config);
        fs::remove(dir / "logs" / "CALLERS.LOG");
        if (c.makeLog) writeFile(dir / "logs" / "CALLERS.LOG", "03-01-93\r\nCALLER #1\r\n");
        Result r = run();
        EXPECT_EQ(r.exitCode, 5) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find("it is one of tally's input files"), std::string::npos)
            << c.what << ": " << r.err;
        EXPECT_FALSE(fs::exists(dir / "DOOR.LST")) << c.what;
        EXPECT_FALSE(fs::exists(dir / "R.ANS")) << c.what;
        EXPECT_FALSE(fs::exists(dir / "R.TXT")) << c.what;
        EXPECT_EQ(fs::exists(dir / "logs" / "CALLERS.LOG"), c.makeLog) << c.what;
        if (c.makeLog) {
            EXPECT_EQ(readFile(dir / "logs" / "CALLERS.LOG"), "03-01-93\r\nCALLER #1\r\n");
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

// A log past 4 GiB is shown at its real size. The lines end at a Ctrl-Z, so
// the sparse rest of the file is never read.
TEST_F(EndToEnd, LogPastFourGibShowsItsSize) {
    writeFile(dir / "TALLY2.CFG", configRecord("", "R.ANS", "R.TXT"));
    writeFile(dir / "CALLERS.LOG", "03-01-93\r\nCALLER #1 at 2400 baud.\r\n\x1a");
    std::error_code grown;
    fs::resize_file(dir / "CALLERS.LOG", 5368713277u, grown);
    if (grown) GTEST_SKIP() << "no room for a sparse 5 GiB file here: " << grown.message();
    Result r = run();
    fs::remove(dir / "CALLERS.LOG");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("\nCallers Log Size Is : 5,368,713,277 bytes.\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(tally::test::shownCount(readFile(dir / "R.TXT"), "NUMBER OF CALLERS  : "), 1);
}

// Only a configuration that is not there is told as missing.
TEST_F(EndToEnd, ConfigurationThatIsADirectory) {
    fs::create_directory(dir / "TALLY2.CFG");
    Result r = run();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "TALLY v.2.01\ntally: cannot read TALLY2.CFG: it is a directory\n"
                     "Please run TLINST before running TALLY2 !\n");
}

TEST_F(EndToEnd, ShortConfiguration) {
    writeFile(dir / "TALLY2.CFG", std::string(100, '\0'));
    Result r = run();
    EXPECT_EQ(r.exitCode, 100);
    EXPECT_EQ(r.out.rfind("Runtime error 100 at ", 0), 0u);
    EXPECT_EQ(r.err, "TALLY v.2.01\ntally: cannot read TALLY2.CFG: the file is too short\n");
}

#ifndef _WIN32
// What tally --preview shows on a pseudo-terminal, under LC_ALL=`locale`.
std::string previewOnATerminal(const fs::path& dir, const std::string& locale, int& status) {
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return {};
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw); // the bytes as tally writes them, CR LF untouched
    ::tcsetattr(slave, TCSANOW, &raw);
    const std::string command = "cd \"" + dir.string() + "\" && LC_ALL=" + locale + " exec \"" +
                                std::string(TALLY_BINARY) + "\" --preview 2>/dev/null";
    const pid_t child = ::fork();
    if (child == 0) {
        tally::test::boundWrites();
        ::setsid();
        ::dup2(slave, STDIN_FILENO);
        ::dup2(slave, STDOUT_FILENO);
        ::close(master);
        ::close(slave);
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(slave);
    std::string shown;
    char block[4096];
    // A report is a few KiB; more is a fault, not to be kept: a run that
    // writes for ever is ended at the bound and fails.
    for (ssize_t n; shown.size() < (1u << 20) && (n = ::read(master, block, sizeof block)) > 0;)
        shown.append(block, static_cast<std::size_t>(n));
    if (shown.size() >= (1u << 20)) ::kill(child, SIGKILL);
    ::close(master);
    ::waitpid(child, &status, 0);
    return shown;
}
#endif

// On a terminal that shows UTF-8 the preview shows the ANSI report's bars as
// the characters they are, and no report file is touched.
TEST_F(ExampleSite, PreviewOnAUtf8Terminal) {
#ifdef _WIN32
    GTEST_SKIP() << "the pseudo-terminal here is POSIX's";
#else
    bool utf8 = false;
    if (locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr))) {
        utf8 = std::string(::nl_langinfo_l(CODESET, locale)) == "UTF-8";
        ::freelocale(locale);
    }
    if (!utf8) GTEST_SKIP() << "no C.UTF-8 locale here";
    writeFile(dir / "REPORT.TXT", "yesterday's plain bulletin");
    writeFile(dir / "REPORT.ANS", "yesterday's ANSI bulletin");
    int status = 0;
    const std::string shown = previewOnATerminal(dir, "C.UTF-8", status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    EXPECT_NE(shown.find("\xE2\x95\x90"), std::string::npos) << shown; // the bar, U+2550
    EXPECT_NE(shown.find("\xE2\x95\xA1"), std::string::npos) << shown; // its end, U+2561
    EXPECT_EQ(shown.find('\xCD'), std::string::npos) << "a code page 437 byte is left";
    EXPECT_EQ(shown.find('\x05'), std::string::npos);
    EXPECT_NE(shown.find("\x1b[1;37m"), std::string::npos) << "the colours stay";
    EXPECT_NE(shown.find("NUMBER OF CALLERS"), std::string::npos);
    EXPECT_EQ(readFile(dir / "REPORT.TXT"), "yesterday's plain bulletin");
    EXPECT_EQ(readFile(dir / "REPORT.ANS"), "yesterday's ANSI bulletin");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 5);
#endif
}

// Outside a UTF-8 locale (cron's empty environment is one) the preview on a
// terminal sends no control byte but CR, LF and the colour sequences, and
// what the locale's encoding lacks in ASCII: the bars as = and +.
TEST_F(ExampleSite, PreviewOnATerminalOutsideUtf8) {
#ifdef _WIN32
    GTEST_SKIP() << "the pseudo-terminal here is POSIX's";
#else
    int status = 0;
    const std::string shown = previewOnATerminal(dir, "C", status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_NE(shown.find("NUMBER OF CALLERS  : \x1b[1;36m==="), std::string::npos) << shown;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto byte = static_cast<unsigned char>(shown[i]);
        EXPECT_LT(byte, 0x80) << "at " << i;
        if (byte == 0x1b) {
            EXPECT_EQ(shown.substr(i + 1, 1), "[") << "at " << i;
        } else if (byte < 32 || byte == 127) {
            EXPECT_TRUE(byte == '\r' || byte == '\n') << "byte " << int(byte) << " at " << i;
        }
    }
    EXPECT_FALSE(fs::exists(dir / "REPORT.ANS"));
#endif
}

// With standard output closed at the start, what would go there fails with
// a line on standard error and a non-zero exit, instead of vanishing.
TEST_F(ExampleSite, ClosedStandardOutputFails) {
#ifdef _WIN32
    GTEST_SKIP() << "the Windows shell cannot start a program with a closed stream";
#else
    writeFile(dir / "REPORT.TXT", "yesterday's plain bulletin");
    struct Case {
        std::string program, arguments, told;
    } cases[] = {
        {TALLY_BINARY, "--version", "tally: cannot write the standard output: "},
        {TALLY_BINARY, "--help", "tally: cannot write the standard output: "},
        {TALLY_BINARY, "--preview", "tally: cannot write the standard output: "},
        {TLINST_BINARY, "--print", "tlinst: cannot write to standard output"},
        {TLINST_BINARY, "--version", "tlinst: cannot write to standard output"},
    };
    for (const auto& c : cases) {
        Result r = tally::test::runProgram(dir, c.program, c.arguments + " >&-");
        EXPECT_NE(r.exitCode, 0) << c.arguments;
        EXPECT_NE(r.err.find(c.told), std::string::npos) << c.arguments << ": " << r.err;
    }
    writeFile(dir / "tally2.cfg", configRecord("", "/dev/stdout", "REPORT.TXT"));
    Result r = run(">&-");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("tally: cannot write /dev/stdout: "), std::string::npos) << r.err;
    EXPECT_EQ(readFile(dir / "REPORT.TXT"), "yesterday's plain bulletin");
#endif
}

// Not on a terminal, the preview is the ANSI report's bytes as the file gets
// them.
TEST_F(ExampleSite, PreviewElsewhereIsTheReportsBytes) {
    ASSERT_EQ(run().exitCode, 0);
    const std::string ansi = readFile(dir / "REPORT.ANS");
    writeFile(dir / "REPORT.ANS", "yesterday's ANSI bulletin");
    Result r = run("--preview");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, ansi);
    EXPECT_EQ(readFile(dir / "REPORT.ANS"), "yesterday's ANSI bulletin");
}

} // namespace
