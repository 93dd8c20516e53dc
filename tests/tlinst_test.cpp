// The setup program: its argument parsing, its file handling on the fake
// platform, and the built program on real files in temporary directories.
#include "settings/statistic_names.h"
#include "support/fake_platform.h"
#include "test_support.h"
#include "tlinst/tlinst.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using tally::test::configRecord;
using tally::test::readFile;
using tally::test::writeFile;

namespace {

using Args = std::vector<std::string>;

using tally::test::ansiReportAt;
using tally::test::logDirectoryAt;
using tally::test::switchAt;
using tally::test::TextRest;

// The record's text field at an offset, as a fresh write leaves it.
void putText(std::string& record, std::size_t at, std::string_view text) {
    tally::test::putText(record, at, text, TextRest::Cleared);
}

// Bytes that no write of tlinst would produce, so that any byte it should
// have kept and did not shows.
std::string patterned(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    return bytes;
}

// --- Parsing -----------------------------------------------------------------

tally::ReportConfig applied(const Args& args) {
    tally::ParsedArguments parsed = tally::parseArguments(args);
    EXPECT_EQ(parsed.error, "");
    tally::ReportConfig config;
    tally::applyChanges(parsed.plan.changes, config);
    return config;
}

TEST(TlinstArguments, LogDirectoryGetsItsSeparator) {
    struct Case {
        std::string given;
        std::string stored;
    } cases[] = {
        {"", ""},
        {"bbs", "bbs/"},
        {"/var/bbs/", "/var/bbs/"},
        {"C:\\BBS\\", "C:\\BBS\\"},
        {"C:\\BBS", "C:\\BBS/"},
        {std::string(59, 'd'), std::string(59, 'd') + "/"},
        {std::string(59, 'd') + "\\", std::string(59, 'd') + "\\"},
    };
    for (const auto& c : cases) {
        for (const Args& args : {Args{"--log-dir", c.given}, Args{"--log-dir=" + c.given}}) {
            EXPECT_EQ(applied(args).logDirectory.view(), c.stored) << args[0];
        }
    }
}

TEST(TlinstArguments, OptionsApplyInOrder) {
    tally::ReportConfig config = applied({"--show", "all", "--hide", "1200,most-used-door",
                                          "--ansi-report", "A", "--ansi-report=B"});
    for (const auto& entry : tally::statisticNames) {
        bool hidden = entry.statistic == tally::Statistic::Connects1200 ||
                      entry.statistic == tally::Statistic::MostUsedDoor;
        EXPECT_EQ(config.switches[static_cast<std::size_t>(entry.statistic)], hidden ? 0 : 1)
            << entry.name;
    }
    EXPECT_EQ(config.ansiReportPath.view(), "B");

    config = applied({"--hide", "all", "--show", "9600", "--show", "9600,new-users"});
    for (const auto& entry : tally::statisticNames) {
        bool shown = entry.statistic == tally::Statistic::Connects9600 ||
                     entry.statistic == tally::Statistic::NewUsers;
        EXPECT_EQ(config.shows(entry.statistic), shown) << entry.name;
    }
}

TEST(TlinstArguments, FileHelpAndPrintMakeNoChange) {
    tally::ParsedArguments parsed = tally::parseArguments({"--file", "x/T.CFG", "--print"});
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.plan.file, "x/T.CFG");
    EXPECT_TRUE(parsed.plan.print);
    EXPECT_TRUE(parsed.plan.changes.empty());
    EXPECT_EQ(tally::parseArguments({}).plan.file, "TALLY2.CFG");
    EXPECT_TRUE(tally::parseArguments({"--show", "all", "-h"}).plan.help);
}

// --- File handling on the fake platform ----------------------------------------

struct TlinstOnFake : ::testing::Test {
    tally::FakePlatform platform;
    std::ostringstream out, err;

    int run(const Args& args) { return tally::runTlinst(platform, args, out, err); }
};

// A failure anywhere on the way leaves the old file, or none, and no
// temporary file behind.
TEST_F(TlinstOnFake, FailedWriteKeepsTheOldFile) {
    struct Case {
        tally::PlatformCall call;
        int nth;
        std::uint16_t error;
        std::string reason;
    } cases[] = {
        {tally::PlatformCall::Create, 1, 5, "access denied (error 5)"},
        {tally::PlatformCall::Write, 1, 101, "disk full (error 101)"},
        {tally::PlatformCall::Close, 2, 150, "write-protected (error 150)"},
    };
    for (bool existed : {true, false}) {
        for (const auto& c : cases) {
            tally::FakePlatform fake;
            std::ostringstream fakeErr;
            if (existed) fake.files["TALLY2.CFG"] = patterned(300);
            auto before = fake.files;
            // Without an old file to read and close, the temporary's close is the first.
            bool firstClose = c.call == tally::PlatformCall::Close && !existed;
            fake.failCall(c.call, firstClose ? 1 : c.nth, c.error);
            EXPECT_EQ(tally::runTlinst(fake, {"--show", "all"}, out, fakeErr), 1) << c.reason;
            EXPECT_NE(fakeErr.str().find(c.reason), std::string::npos) << fakeErr.str();
            EXPECT_EQ(fake.files, before) << c.reason;
        }
    }
}

TEST_F(TlinstOnFake, UnreadableFileIsNotReplaced) {
    platform.files["TALLY2.CFG"] = patterned(263);
    platform.failCall(tally::PlatformCall::Read, 1, 5);
    EXPECT_EQ(run({"--show", "all"}), 1);
    EXPECT_NE(err.str().find("cannot read TALLY2.CFG: access denied"), std::string::npos);
    EXPECT_EQ(platform.files["TALLY2.CFG"], patterned(263));
    EXPECT_EQ(platform.created.size(), 0u);
}

TEST_F(TlinstOnFake, WritesThroughATemporaryFileBesideIt) {
    platform.directories.insert("site");
    platform.files["site/CALLERS.LOG"] = "";
    ASSERT_EQ(run({"--file", "site/TALLY2.CFG", "--log-dir", ""}), 0) << err.str();
    EXPECT_EQ(platform.created, std::vector<std::string>{"site/TALLY2.$$$"});
    EXPECT_EQ(platform.files.count("site/TALLY2.$$$"), 0u);
    EXPECT_EQ(platform.files["site/TALLY2.CFG"], std::string(263, '\0'));
    // The log lies beside the configuration, where tally runs.
    EXPECT_EQ(err.str(), "");
}

// --- The built program -----------------------------------------------------------

struct Outcome {
    int exitCode;
    std::string out;
    std::string err;
};

struct Tlinst : ::testing::Test {
    fs::path dir;

    void SetUp() override { dir = tally::test::makeTempSite("tlinst-test-"); }
    void TearDown() override { tally::test::removeTempSite(dir); }

    fs::path cfg() const { return dir / "TALLY2.CFG"; }

    // The program runs in `dir`.
    Outcome runIn(const char* binary, const Args& args) {
        std::string arguments;
        for (const auto& arg : args) {
            // Inside double quotes these would mean something to the shell.
            EXPECT_EQ(arg.find_first_of("\"\\$`%"), std::string::npos) << arg;
            arguments += " \"" + arg + "\"";
        }
        auto r = tally::test::runProgram(dir, binary, arguments);
        return {r.exitCode, tally::test::withLfLineEnds(r.out), r.err};
    }
    Outcome tlinst(const Args& args) { return runIn(TLINST_BINARY, args); }
};

TEST_F(Tlinst, CreatesTheRecord) {
    const std::string report60(60, 'r');
    struct Case {
        Args args;
        std::string expected;
    } cases[] = {
        // As the example site's build makes it.
        {{"--log-dir", "", "--ansi-report", "REPORT.ANS", "--plain-report", "REPORT.TXT", "--show",
          "all"},
         configRecord("", "REPORT.ANS", "REPORT.TXT")},
        {{"--log-dir", "/var/bbs", "--plain-report", report60, "--show",
          "doors-usage,9600,most-used-door"},
         [&] {
             std::string r = configRecord("/var/bbs/", "", report60, false);
             r[switchAt(tally::Statistic::DoorsUsage)] = 1;
             r[switchAt(tally::Statistic::Connects9600)] = 1;
             r[switchAt(tally::Statistic::MostUsedDoor)] = 1;
             return r;
         }()},
        {{"--hide", "all"}, std::string(263, '\0')},
    };
    for (const auto& c : cases) {
        fs::remove(cfg());
        Outcome r = tlinst(c.args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(readFile(cfg()), c.expected) << c.args[0];
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"TALLY2.CFG"});
}

TEST_F(Tlinst, UpdateKeepsEveryByteItDoesNotName) {
    std::string old = patterned(300);
    putText(old, logDirectoryAt, "OLD/");
    old.replace(logDirectoryAt + 5, 4, "JUNK"); // stale bytes behind a shorter text
    old[switchAt(tally::Statistic::Connects9600)] = char(255);
    old[switchAt(tally::Statistic::LocalLogOns)] = char(255);
    writeFile(cfg(), old);

    Outcome r = tlinst({"--ansi-report", "NEW.ANS", "--hide", "1200", "--show", "2400,9600"});
    EXPECT_EQ(r.exitCode, 0) << r.err;

    std::string expected = old;
    putText(expected, ansiReportAt, "NEW.ANS");
    expected[switchAt(tally::Statistic::Connects1200)] = 0;
    expected[switchAt(tally::Statistic::Connects2400)] = 1;
    expected[switchAt(tally::Statistic::Connects9600)] = 1;
    EXPECT_EQ(readFile(cfg()), expected);
}

TEST_F(Tlinst, ShortFileIsFilledWithZeros) {
    writeFile(cfg(), patterned(100));
    Outcome r = tlinst({"--show", "1200"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.err.find("warning: TALLY2.CFG is 100 bytes long"), std::string::npos) << r.err;
    std::string expected = patterned(100) + std::string(163, '\0');
    expected[switchAt(tally::Statistic::Connects1200)] = 1;
    EXPECT_EQ(readFile(cfg()), expected);
}

TEST_F(Tlinst, RefusesBadArguments) {
    const std::string long61(61, 'p'), dir60(60, 'd');
    struct Case {
        Args args;
        std::vector<std::string> told; // what the message must name
    } cases[] = {
        {{"--ansi-report", long61}, {"--ansi-report", "61 bytes"}},
        {{"--plain-report", long61}, {"--plain-report", "61 bytes"}},
        {{"--log-dir", dir60}, {"--log-dir", "61 bytes", "'/' added"}},
        {{"--show", "doors-usage,bogus"}, {"'bogus'", "doors-usage", "most-used-door", "all"}},
        {{"--show", "Doors-Usage"}, {"'Doors-Usage'"}},
        {{"--hide", ""}, {"--hide", "unknown statistic ''"}},
        {{"--show", "all,"}, {"unknown statistic ''"}},
        {{"--log-dir"}, {"--log-dir needs a value"}},
        {{"--plain-report", "--show", "all"}, {"--plain-report needs a value"}},
        {{"--file"}, {"--file needs a value"}},
        {{"--file", ""}, {"--file needs a file name"}},
        {{"--file", "A.CFG", "--file", "B.CFG", "--show", "all"}, {"more than once"}},
        {{"--bogus"}, {"unknown option '--bogus'"}},
        {{"-x"}, {"unknown option '-x'"}},
        {{"--show", "all", "stray"}, {"unexpected argument 'stray'"}},
        {{"--print=yes"}, {"--print takes no value"}},
        // An earlier valid option is not applied either.
        {{"--hide", "all", "--ansi-report", long61}, {"61 bytes"}},
    };
    const std::string old = patterned(300);
    for (bool existed : {true, false}) {
        for (const auto& c : cases) {
            fs::remove_all(dir);
            fs::create_directories(dir);
            if (existed) writeFile(cfg(), old);
            Outcome r = tlinst(c.args);
            std::string label = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
            EXPECT_EQ(r.exitCode, 2) << label;
            EXPECT_EQ(r.out, "") << label;
            for (const auto& fragment : c.told) {
                EXPECT_NE(r.err.find(fragment), std::string::npos)
                    << label << ": " << fragment << " not in: " << r.err;
            }
            std::vector<fs::path> files;
            for (const auto& entry : fs::directory_iterator(dir))
                files.push_back(entry.path());
            if (existed) {
                EXPECT_EQ(files, std::vector<fs::path>{cfg()}) << label;
                EXPECT_EQ(readFile(cfg()), old) << label;
            } else {
                EXPECT_TRUE(files.empty()) << label;
            }
        }
    }
}

TEST_F(Tlinst, PrintsTheSettings) {
    Outcome r = tlinst({"--log-dir", "logs", "--ansi-report", "R.ANS", "--show", "all", "--hide",
                        "ansi-selected,2400", "--print"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "log-dir=logs/\n"
                     "ansi-report=R.ANS\n"
                     "plain-report=\n"
                     "doors-usage=on\n"
                     "files-downloaded=on\n"
                     "files-uploaded=on\n"
                     "messages-deleted=on\n"
                     "ansi-selected=off\n"
                     "error-correction=on\n"
                     "bulletins-read=on\n"
                     "comments-to-sysop=on\n"
                     "chats-requested=on\n"
                     "non-public-messages=on\n"
                     "1200=on\n"
                     "2400=off\n"
                     "9600=on\n"
                     "local-log-ons=on\n"
                     "password-failures=on\n"
                     "new-users=on\n"
                     "dropped-carriers=on\n"
                     "most-read-bulletin=on\n"
                     "most-used-door=on\n");

    // Printing alone changes nothing; any non-zero byte prints as on.
    std::string stored = readFile(cfg());
    stored[switchAt(tally::Statistic::DoorsUsage)] = char(200);
    writeFile(cfg(), stored);
    Outcome again = tlinst({"--print"});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.out, r.out);
    EXPECT_EQ(readFile(cfg()), stored);
}

TEST_F(Tlinst, ShowsTheSettingsReadably) {
    fs::create_directories(dir / "logs");
    writeFile(dir / "logs" / "CALLERS.LOG", "");
    ASSERT_EQ(tlinst({"--log-dir", "logs", "--ansi-report", "R.ANS", "--show", "9600"}).exitCode,
              0);
    for (const Args& args : {Args{}, Args{"--file", "TALLY2.CFG"}}) {
        Outcome r = tlinst(args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");
        for (const char* line :
             {"Log directory: logs/\n", "Caller log:    logs/CALLERS.LOG (exists)\n",
              "ANSI report:   R.ANS\n", "Plain report:  (empty: standard output)\n", "  on   9600 ",
              "  off  1200 ", "  off  most-used-door "}) {
            EXPECT_NE(r.out.find(line), std::string::npos) << line << " not in:\n" << r.out;
        }
    }
    fs::remove(dir / "logs" / "CALLERS.LOG");
    EXPECT_NE(tlinst({}).out.find("logs/CALLERS.LOG (does not exist)"), std::string::npos);
}

TEST_F(Tlinst, NothingToShowWithoutAFile) {
    for (const Args& args : {Args{}, Args{"--print"}, Args{"--file", "OTHER.CFG"}}) {
        Outcome r = tlinst(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(args.empty() || args[0] == "--print" ? "TALLY2.CFG" : "OTHER.CFG"),
                  std::string::npos)
            << r.err;
        EXPECT_TRUE(fs::is_empty(dir));
    }
}

TEST_F(Tlinst, HelpAndVersionWriteNothing) {
    Outcome help = tlinst({"--show", "all", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const auto& entry : tally::statisticNames) {
        EXPECT_NE(help.out.find(std::string(entry.name) + " "), std::string::npos) << entry.name;
    }
    Outcome version = tlinst({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("tlinst ", 0), 0u);
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(Tlinst, WarnsWhenTheCallerLogIsMissing) {
    Outcome missing = tlinst({"--log-dir", ""});
    EXPECT_EQ(missing.exitCode, 0);
    EXPECT_NE(missing.err.find("warning: the caller log CALLERS.LOG does not exist"),
              std::string::npos)
        << missing.err;
    EXPECT_TRUE(fs::exists(cfg()));

    // tally runs beside its configuration, so that is where the log is sought.
    fs::create_directories(dir / "other");
    writeFile(dir / "other" / "CALLERS.LOG", "");
    Outcome found = tlinst({"--file", "other/TALLY2.CFG", "--log-dir", ""});
    EXPECT_EQ(found.exitCode, 0);
    EXPECT_EQ(found.err, "");
}

TEST_F(Tlinst, FindsTheFileWhateverItsLetterCase) {
    writeFile(dir / "tally2.cfg", std::string(263, '\0'));
    if (fs::exists(dir / "TALLY2.CFG")) GTEST_SKIP() << "names here do not depend on letter case";
    writeFile(dir / "CALLERS.LOG", "");
    EXPECT_EQ(tlinst({"--show", "new-users"}).exitCode, 0);
    std::string expected(263, '\0');
    expected[switchAt(tally::Statistic::NewUsers)] = 1;
    EXPECT_EQ(readFile(dir / "tally2.cfg"), expected);
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"CALLERS.LOG", "tally2.cfg"}));
}

TEST_F(Tlinst, FailureToWriteIsReported) {
    Outcome r = tlinst({"--file", "nowhere/TALLY2.CFG", "--show", "all"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("path not found"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(Tlinst, TallyReadsWhatItWrote) {
    writeFile(dir / "CALLERS.LOG", "");
    for (const char* choice : {"--show", "--hide"}) {
        Outcome setup = tlinst({"--log-dir", "", "--ansi-report", "REPORT.ANS", "--plain-report",
                                "REPORT.TXT", choice, "all"});
        ASSERT_EQ(setup.exitCode, 0) << setup.err;
        Outcome run = runIn(TALLY_BINARY, {});
        EXPECT_EQ(run.exitCode, 0) << choice << ": " << run.out;
        EXPECT_NE(run.err.find("Done."), std::string::npos) << run.err;
        ASSERT_TRUE(fs::exists(dir / "REPORT.ANS"));
        std::string plain = readFile(dir / "REPORT.TXT");
        EXPECT_NE(plain.find("NUMBER OF CALLERS"), std::string::npos) << choice;
        EXPECT_EQ(plain.find("DOORS USAGE") != std::string::npos, choice == std::string("--show"))
            << choice;
    }
}

} // namespace
