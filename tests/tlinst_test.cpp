// The setup program: its argument parsing, its file handling on the fake
// platform, and the built program on real files in temporary directories.
#include "platform/text_encoding.h"
#include "settings/bbs_name.h"
#include "settings/statistic_names.h"
#include "settings/tagged_settings.h"
#include "support/fake_platform.h"
#include "test_support.h"
#include "tlinst/tlinst.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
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
using tally::test::switchesAt;
using tally::test::TextRest;

bool onWindows() {
    return fs::path(TALLY_BINARY).extension() == ".exe";
}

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

TEST(TlinstArguments, RefusesWhatCannotBeStored) {
    struct Case {
        Args args;
        std::string told;
    } cases[] = {
        // A quoted Windows path ending in a backslash arrives with a quote.
        {{"--log-dir", "C:\\My BBS\""}, "no quotes around it"},
        {{"--plain-report", "C:\\BULL\" STATS.TXT"}, "holds a '\"'"},
        {{"--bbs-name", std::string(61, 'n')}, "61 characters long; at most 60"},
        // A control character would go raw into the reports and onto terminals.
        {{"--bbs-name", "HARBOR\x1b[2J BBS"}, "control character 1B"},
        {{"--bbs-name", "TWO\nLINES"}, "control character 0A"},
        {{"--bbs-name", "END\x1a"}, "control character 1A"},
        {{"--bbs-name", std::string("NUL\0", 4)}, "control character 00"},
        {{"--bbs-name", "\x1f"}, "control character 1F"},
        {{"--bbs-name", "DEL\x7f"}, "control character 7F"},
        // A ':' past a drive letter names a stream of a file, for every path.
        {{"--file", "TALLY2.CFG:x"}, "holds a ':' after the drive letter"},
        {{"--log-dir", "C:\\BBS:x\\"}, "holds a ':' after the drive letter"},
        {{"--ansi-report", "CALLERS.LOG:x"}, "holds a ':' after the drive letter"},
        {{"--plain-report", "x:y:z.txt"}, "holds a ':' after the drive letter"},
        {{"--plain-report", "NOTADRIVE:R.TXT"}, "holds a ':' after the drive letter"},
    };
    for (const auto& c : cases) {
        tally::ParsedArguments parsed = tally::parseArguments(c.args);
        EXPECT_NE(parsed.error.find(c.told), std::string::npos)
            << c.args[0] << ": " << parsed.error;
    }
    // A drive letter with or without a root is a path of its own.
    for (const char* path : {"C:\\BBS\\R.TXT", "x:y.txt", "D:"}) {
        for (const char* option : {"--file", "--log-dir", "--ansi-report", "--plain-report"})
            EXPECT_EQ(tally::parseArguments({option, path}).error, "") << option << " " << path;
    }
    EXPECT_EQ(tally::parseArguments({"--bbs-name", " ~ "}).error, "");
    tally::Plan plan =
        tally::parseArguments({"--bbs-name", std::string(60, 'n'), "--break-links"}).plan;
    EXPECT_EQ(plan.bbsName, std::string(60, 'n'));
    EXPECT_TRUE(plan.breakLinks);
}

// The name as the sysop types it: in the locale's encoding, here UTF-8,
// stored in code page 437, and refused naming a character it lacks.
TEST(TlinstArguments, BbsNameInCodePage437) {
#ifdef _WIN32
    GTEST_SKIP() << "arguments arrive in the ANSI code page there";
#else
    const char* before = std::getenv("LC_ALL");
    const std::string saved = before ? before : "";
    ::setenv("LC_ALL", "C.UTF-8", 1);
    // An emulated system may lack the locale's files, or read them wrongly.
    bool utf8 = false;
    if (locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
        utf8 = std::string(::nl_langinfo_l(CODESET, locale)) == "UTF-8";
        ::freelocale(locale);
    }
    struct Case {
        std::string typed;
        std::string stored; // empty: refused
        std::string told;
    } cases[] = {
        {"CAF\xC3\x89 BBS", "CAF\x90 BBS", ""},
        {"HARBOR LIGHTS", "HARBOR LIGHTS", ""},
        {"\xE2\x95\x90\xC3\xA9\xCF\x80", "\xCD\x82\xE3", ""},
        // 60 characters, 120 bytes as typed.
        {[] {
             std::string e;
             for (int i = 0; i < 60; ++i)
                 e += "\xC3\xA9";
             return e;
         }(),
         std::string(60, '\x82'), ""},
        {"EURO \xE2\x82\xAC BBS", "", "'\xE2\x82\xAC' (U+20AC) is not in code page 437"},
        {"BAD \xFF", "", "the bytes FF are not text in UTF-8"},
    };
    for (const auto& c : cases) {
        const bool ascii = std::all_of(c.typed.begin(), c.typed.end(), [](char ch) {
            return static_cast<unsigned char>(ch) < 0x80;
        });
        if (!utf8 && !ascii) continue;
        tally::ParsedArguments parsed = tally::parseArguments({"--bbs-name", c.typed});
        if (c.stored.empty()) {
            EXPECT_NE(parsed.error.find(c.told), std::string::npos)
                << c.typed << ": " << parsed.error;
        } else {
            EXPECT_EQ(parsed.error, "") << c.typed;
            EXPECT_EQ(parsed.plan.bbsName, c.stored) << c.typed;
        }
    }
    // Shown back as typed.
    if (utf8) {
        EXPECT_EQ(tally::systemFromCodePage437("CAF\x90 \xCD"), "CAF\xC3\x89 \xE2\x95\x90");
    }
    if (before)
        ::setenv("LC_ALL", saved.c_str(), 1);
    else
        ::unsetenv("LC_ALL");
    if (!utf8) GTEST_SKIP() << "no C.UTF-8 locale here; only the ASCII names were tried";
#endif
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
        {tally::PlatformCall::CreateBeside, 1, 5, "access denied (error 5)"},
        {tally::PlatformCall::Write, 1, 101, "disk full (error 101)"},
        {tally::PlatformCall::Close, 2, 150,
         "cannot write ~1.TMP: disk is write-protected (error 150)"},
        {tally::PlatformCall::Flush, 1, 160, "write fault (error 160)"},
        {tally::PlatformCall::Replace, 1, 150,
         "cannot replace TALLY2.CFG by ~1.TMP: disk is write-protected (error 150)"},
    };
    for (bool existed : {true, false}) {
        for (const auto& c : cases) {
            tally::FakePlatform fake;
            std::ostringstream fakeErr;
            if (existed) fake.files["TALLY2.CFG"] = patterned(300);
            auto before = fake.files;
            // Without an old file to read and close, the new file's close is the first.
            bool firstClose = c.call == tally::PlatformCall::Close && !existed;
            fake.failCall(c.call, firstClose ? 1 : c.nth, c.error);
            EXPECT_EQ(tally::runTlinst(fake, {"--show", "all"}, out, fakeErr), 1) << c.reason;
            EXPECT_NE(fakeErr.str().find(c.reason), std::string::npos) << fakeErr.str();
            EXPECT_EQ(fake.files, before) << c.reason;
        }
        // A disk that takes no byte of a write but says nothing is full too.
        tally::FakePlatform full;
        std::ostringstream fullErr;
        if (existed) full.files["TALLY2.CFG"] = patterned(300);
        full.diskSize = existed ? 300 : 0;
        const auto before = full.files;
        EXPECT_EQ(tally::runTlinst(full, {"--show", "all"}, out, fullErr), 1);
        EXPECT_NE(fullErr.str().find("cannot write ~1.TMP: disk full (error 101)"),
                  std::string::npos)
            << fullErr.str();
        EXPECT_EQ(full.files, before);
        EXPECT_EQ(full.openHandleCount(), 0u);
    }
}

// A file that is gone between the look at it and its open is one that is
// not there.
TEST_F(TlinstOnFake, FileGoneBeforeItsOpenIsNone) {
    platform.files["TALLY2.CFG"] = patterned(300);
    platform.failCall(tally::PlatformCall::Open, 1, 2);
    EXPECT_EQ(run({}), 1);
    EXPECT_EQ(err.str(), "tlinst: there is no TALLY2.CFG; give options to create it (see tlinst "
                         "--help)\n");
    EXPECT_EQ(platform.openHandleCount(), 0u);
}

// The temporary file is closed before it is removed: a file still open
// cannot be removed on Windows, and the fake refuses it likewise.
TEST_F(TlinstOnFake, FailedRemoveIsNotHidden) {
    platform.files["TALLY2.CFG"] = patterned(300);
    platform.failCall(tally::PlatformCall::Write, 1, 101);
    EXPECT_EQ(run({"--show", "all"}), 1);
    EXPECT_EQ(platform.files, (std::map<std::string, std::string>{{"TALLY2.CFG", patterned(300)}}));
    EXPECT_EQ(platform.openHandleCount(), 0u);

    // Should the removal fail all the same, the message does not hide it.
    platform.failCall(tally::PlatformCall::Replace, 1, 150);
    platform.failCall(tally::PlatformCall::Remove, 2, 5);
    EXPECT_EQ(run({"--show", "all"}), 1);
    EXPECT_NE(
        err.str().find(
            "by ~2.TMP (~2.TMP is left behind): disk is write-protected (error 150); TALLY2.CFG is "
            "unchanged"),
        std::string::npos)
        << err.str();
}

// On Windows a reader that holds the file for a moment keeps it from being
// replaced; the platform's replace waits for it (tested under wine). A
// refusal that reaches tlinst is not waited out again: the file is written
// over at once.
TEST_F(TlinstOnFake, ARefusedReplaceIsWrittenOverAtOnce) {
    platform.files["TALLY2.CFG"] = std::string(263, '\0');
    platform.failCall(tally::PlatformCall::Replace, 1, 32);
    EXPECT_EQ(run({"--show", "all"}), 0) << err.str();
    EXPECT_EQ(
        std::count(platform.calls.begin(), platform.calls.end(), tally::PlatformCall::Replace), 1);
    EXPECT_EQ(platform.files["TALLY2.CFG"].substr(switchesAt), std::string(19, '\1'));
    EXPECT_EQ(platform.files.size(), 1u);
}

TEST_F(TlinstOnFake, ReplacesUnderTheLockWithTheBreakHeld) {
    platform.files["TALLY2.CFG"] = patterned(300);
    ASSERT_EQ(run({"--show", "all"}), 0) << err.str();
    EXPECT_EQ(platform.locked, std::vector<std::string>{"TALLY2.CFG"});
    EXPECT_EQ(platform.replacesHeld, 1);
    EXPECT_EQ(platform.replacesUnheld, 0);
    EXPECT_FALSE(platform.breakHeld);
    EXPECT_EQ(platform.openHandleCount(), 0u);
    // Nothing to change: the file is not written again, and says so truly.
    platform.calls.clear();
    ASSERT_EQ(run({"--show", "all"}), 0) << err.str();
    EXPECT_EQ(
        std::count(platform.calls.begin(), platform.calls.end(), tally::PlatformCall::CreateBeside),
        0);
}

TEST_F(TlinstOnFake, RefusesWhatIsNotAConfigurationFile) {
    struct Case {
        std::string name;
        std::function<void(tally::FakePlatform&)> make;
        Args extra;
        std::string told;
    } cases[] = {
        {"directory",
         [](tally::FakePlatform& f) { f.directories.insert("TALLY2.CFG"); },
         {},
         "TALLY2.CFG is a directory"},
        {"device",
         [](tally::FakePlatform& f) { f.otherFiles.insert("TALLY2.CFG"); },
         {},
         "not a regular file"},
        {"too large",
         [](tally::FakePlatform& f) { f.files["TALLY2.CFG"] = std::string(64 * 1024 + 1, 'x'); },
         {},
         "65537 bytes long, more than the 64 KiB"},
        {"hard links",
         [](tally::FakePlatform& f) {
             f.files["TALLY2.CFG"] = patterned(263);
             f.links = {{"TALLY2.CFG", "NODE2.CFG"}};
         },
         {},
         "has 2 hard links"},
    };
    for (const auto& c : cases) {
        tally::FakePlatform fake;
        c.make(fake);
        auto before = fake.files;
        std::ostringstream fakeOut, fakeErr;
        Args args{"--show", "all"};
        EXPECT_EQ(tally::runTlinst(fake, args, fakeOut, fakeErr), 1) << c.name;
        EXPECT_NE(fakeErr.str().find(c.told), std::string::npos) << c.name << ": " << fakeErr.str();
        EXPECT_EQ(fake.files, before) << c.name;
        EXPECT_EQ(
            std::count(fake.calls.begin(), fake.calls.end(), tally::PlatformCall::CreateBeside), 0)
            << c.name;
    }
}

// Settings that every run would stumble on are warned about; those it is sure
// to refuse are refused, with nothing written, each in a sentence that names
// the file.
TEST_F(TlinstOnFake, WarnsAboutAndRefusesReportsTallyWouldStumbleOn) {
    struct Case {
        Args args;
        int exitCode;
        std::string told; // empty: nothing at all
    } cases[] = {
        {{"--plain-report", "R.TXT", "--ansi-report", "bull/R.ANS"}, 0, ""},
        {{"--plain-report", "gone/R.TXT"},
         0,
         "warning: the directory of the plain report, site/gone/, does not exist\n"},
        // No two outputs on one file, in any spelling: the later one would
        // take the earlier one's place.
        {{"--plain-report", "R.TXT", "--ansi-report", "./R.TXT"},
         2,
         "tlinst: the ANSI report ./R.TXT is the file of the plain report R.TXT, and tally "
         "writes each output to a file of its own; nothing is written\n"},
        {{"--plain-report", "bull//R.TXT", "--ansi-report", "BULL/x/../r.txt"},
         2,
         "the ANSI report BULL/x/../r.txt is the file of the plain report bull//R.TXT"},
        {{"--plain-report", "R.TXT", "--ansi-report", "R.TXT"},
         2,
         "the ANSI report R.TXT is the file of the plain report, and"},
        // The same file under a name that no normalising can see through.
        {{"--plain-report", "LINKED.TXT", "--ansi-report", "R.ANS"},
         2,
         "the ANSI report R.ANS is the file of the plain report LINKED.TXT"},
        {{"--json-report", "a.txt"},
         2,
         "the JSON counts a.txt is the file of the plain report A.TXT"},
        {{"--json-report", "C.JSON", "--html-report", "./c.json"},
         2,
         "the HTML page ./c.json is the file of the JSON counts C.JSON"},
        {{"--html-report", "Callers.Log"}, 2, "the HTML page Callers.Log is the caller log"},
        {{"--json-report", "TALLY2.CFG"}, 2, "the JSON counts TALLY2.CFG is the configuration"},
        {{"--json-report", "C.JSON", "--html-report", "bull/S.HTML"}, 0, ""},
        {{"--json-report", "NUL", "--html-report", "NUL"}, 0, ""},
        {{"--plain-report", "", "--ansi-report", ""},
         0,
         "warning: both reports go to standard output, where their lines mix"},
        // An input in any letter case or spelling, or tally itself.
        {{"--ansi-report", "CALLERS.LOG"},
         2,
         "tlinst: the ANSI report CALLERS.LOG is the caller log, site/CALLERS.LOG, which tally "
         "refuses to write over; nothing is written\n"},
        {{"--ansi-report", "bull/../callers.log"}, 2, "is the caller log, site/CALLERS.LOG"},
        {{"--plain-report", "./tally2.cfg"},
         2,
         "the plain report ./tally2.cfg is the configuration, site/TALLY2.CFG"},
        {{"--plain-report", "door.lst"}, 2, "the plain report door.lst is the door list"},
        // From the root, as the current directory (/srv/bbs here) spells it.
        {{"--plain-report", "/srv/bbs/site/DOOR.LST"},
         2,
         "the plain report /srv/bbs/site/DOOR.LST is the door list, site/DOOR.LST"},
        {{"--ansi-report", "/srv/bbs/site/./callers.log"},
         2,
         "the ANSI report /srv/bbs/site/./callers.log is the caller log, site/CALLERS.LOG"},
        {{"--plain-report", "../bin/tally"},
         2,
         "the plain report ../bin/tally is the tally program, bin/tally"},
        {{"--plain-report", "bull"},
         2,
         "tlinst: the plain report bull is a directory, which tally cannot write; nothing is "
         "written\n"},
    };
    for (const auto& c : cases) {
        tally::FakePlatform fake;
        fake.directories = {"site", "site/bull", "site/BULL", "bin"};
        fake.files["site/CALLERS.LOG"] = "";
        fake.files["site/R.ANS"] = "";
        fake.files["bin/tally"] = "a program";
        fake.links = {{"site/R.ANS", "site/LINKED.TXT"}};
        fake.devices = {"site/NUL"};
        fake.files["site/TALLY2.CFG"] = configRecord("", "A.ANS", "A.TXT");
        const auto before = fake.files;
        std::ostringstream fakeOut, fakeErr;
        Args args{"--file", "site/TALLY2.CFG"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(tally::runTlinst(fake, args, fakeOut, fakeErr, "bin/tally"), c.exitCode)
            << c.args[1];
        if (c.told.empty())
            EXPECT_EQ(fakeErr.str(), "") << c.args[1];
        else
            EXPECT_NE(fakeErr.str().find(c.told), std::string::npos)
                << c.args[1] << ": " << fakeErr.str();
        if (c.exitCode == 2) {
            EXPECT_EQ(fake.files, before) << c.args[1];
            EXPECT_EQ(fake.openHandleCount(), 0u) << c.args[1];
        }
    }
    // A file that holds such a path already is shown with the warning.
    platform.files["TALLY2.CFG"] = configRecord("", "CALLERS.LOG", "R.TXT");
    platform.files["CALLERS.LOG"] = "";
    EXPECT_EQ(run({"--print"}), 0);
    EXPECT_NE(err.str().find("tlinst: warning: the ANSI report CALLERS.LOG is the caller log, "
                             "CALLERS.LOG, which tally refuses to write over; tally stops on it\n"),
              std::string::npos)
        << err.str();
}

// The name goes into the trailer after the record, whatever stands there;
// every other byte stays, and an empty name takes the trailer out again.
TEST_F(TlinstOnFake, StoresTheBbsNameAfterTheRecord) {
    const std::string old = patterned(300);
    platform.files["TALLY2.CFG"] = old;
    const std::string trailer =
        std::string("BBS-NAME\x0C") + "THE TEST BBS" + std::string(48, '\0');

    ASSERT_EQ(run({"--bbs-name", "THE TEST BBS"}), 0) << err.str();
    EXPECT_EQ(platform.files["TALLY2.CFG"], old.substr(0, 263) + trailer + old.substr(263));
    ASSERT_EQ(run({"--show", "1200"}), 0) << err.str();
    std::string shown = old;
    shown[switchAt(tally::Statistic::Connects1200)] = 1;
    EXPECT_EQ(platform.files["TALLY2.CFG"], shown.substr(0, 263) + trailer + old.substr(263));

    out.str("");
    ASSERT_EQ(run({}), 0);
    EXPECT_NE(out.str().find("  BBS name:      THE TEST BBS\n"), std::string::npos) << out.str();
    out.str("");
    ASSERT_EQ(run({"--print"}), 0);
    EXPECT_NE(out.str().find("\nbbs-name=THE TEST BBS\n"), std::string::npos) << out.str();

    ASSERT_EQ(run({"--bbs-name", "A"}), 0) << err.str();
    EXPECT_EQ(platform.files["TALLY2.CFG"], shown.substr(0, 263) +
                                                "BBS-NAME\x01"
                                                "A" +
                                                std::string(59, '\0') + old.substr(263));
    ASSERT_EQ(run({"--bbs-name", ""}), 0) << err.str();
    EXPECT_EQ(platform.files["TALLY2.CFG"], shown);

    // A new file, and one shorter than the record, get the whole record first.
    for (std::size_t size : {0u, 100u}) {
        tally::FakePlatform fake;
        if (size) fake.files["TALLY2.CFG"] = patterned(size);
        std::ostringstream fakeOut, fakeErr;
        ASSERT_EQ(tally::runTlinst(fake, {"--bbs-name", "THE TEST BBS"}, fakeOut, fakeErr), 0);
        std::string expected = patterned(size) + std::string(263 - size, '\0') + trailer;
        EXPECT_EQ(fake.files["TALLY2.CFG"], expected) << size;
    }
}

TEST_F(TlinstOnFake, WarnsOfAHeaderWiderThan80Columns) {
    platform.files["TALLY2.CFG"] = configRecord("", "R.ANS", "R.TXT");
    platform.files["CALLERS.LOG"] = "";
    ASSERT_EQ(run({"--bbs-name", std::string(42, 'N')}), 0);
    EXPECT_EQ(err.str(), "");
    ASSERT_EQ(run({"--bbs-name", std::string(43, 'N')}), 0);
    EXPECT_EQ(err.str(), "tlinst: warning: the BBS name is 43 characters long; with more than "
                         "42 the report's header line is wider than 80 columns\n");
    EXPECT_EQ(tally::trailerName(std::string_view(platform.files["TALLY2.CFG"]).substr(263)),
              std::string(43, 'N'));
}

// tally runs beside its configuration: a relative log directory starts
// there; one from the root, or with a drive letter (on Windows checked
// against that drive's own directory), stands as it is.
TEST_F(TlinstOnFake, SeeksTheCallerLogWhereTallyWill) {
    struct Case {
        std::string logDirectory;
        std::string seen;
    } cases[] = {
        {"logs/", "site/logs/CALLERS.LOG"},
        {"/abs/logs/", "/abs/logs/CALLERS.LOG"},
        {"C:logs\\", "C:logs\\CALLERS.LOG"},
        {"D:\\BBS\\", "D:\\BBS\\CALLERS.LOG"},
    };
    for (const auto& c : cases) {
        tally::FakePlatform fake;
        fake.directories = {"site"};
        std::ostringstream fakeOut, fakeErr;
        ASSERT_EQ(tally::runTlinst(fake,
                                   {"--file", "site/TALLY2.CFG", "--log-dir", c.logDirectory,
                                    "--plain-report", "R.TXT"},
                                   fakeOut, fakeErr),
                  0);
        EXPECT_EQ(fakeErr.str(), "tlinst: warning: the caller log " + c.seen + " does not exist\n");
        fake.files[c.seen] = "";
        fakeOut.str("");
        ASSERT_EQ(tally::runTlinst(fake, {"--file", "site/TALLY2.CFG"}, fakeOut, fakeErr), 0);
        EXPECT_NE(fakeOut.str().find("Caller log:    " + c.seen + " (exists)"), std::string::npos)
            << fakeOut.str();
    }
}

TEST_F(TlinstOnFake, UnreadableFileIsNotReplaced) {
    platform.files["TALLY2.CFG"] = patterned(263);
    platform.failCall(tally::PlatformCall::Read, 1, 5);
    EXPECT_EQ(run({"--show", "all"}), 1);
    EXPECT_NE(err.str().find("cannot read TALLY2.CFG: access denied"), std::string::npos);
    EXPECT_EQ(platform.files["TALLY2.CFG"], patterned(263));
    EXPECT_EQ(
        std::count(platform.calls.begin(), platform.calls.end(), tally::PlatformCall::CreateBeside),
        0);
}

TEST_F(TlinstOnFake, WritesThroughATemporaryFileBesideIt) {
    platform.directories.insert("site");
    platform.files["site/CALLERS.LOG"] = "";
    ASSERT_EQ(run({"--file", "site/TALLY2.CFG", "--log-dir", "", "--ansi-report", "R"}), 0)
        << err.str();
    std::string expected = configRecord("", "R", "", false);
    EXPECT_EQ(platform.files.count("site/~1.TMP"), 0u);
    EXPECT_EQ(platform.flushed["site/~1.TMP"], expected);
    EXPECT_EQ(platform.files["site/TALLY2.CFG"], expected);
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
                     "bbs-name=\n"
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

    // The outputs beyond the reports are printed once they are set.
    Outcome outputs = tlinst({"--json-report", "C.JSON", "--html-report", "web/S.HTML", "--print"});
    EXPECT_EQ(outputs.exitCode, 0);
    EXPECT_NE(outputs.out.find("bbs-name=\njson-report=C.JSON\nhtml-report=web/S.HTML\n"),
              std::string::npos)
        << outputs.out;
}

// The paths of the outputs beyond the reports are entries after the record:
// set, changed and removed without a byte of the record or of other entries
// changing, and "" takes the output away.
TEST_F(Tlinst, KeepsTheEntriesAfterTheRecord) {
    ASSERT_EQ(tlinst({"--ansi-report", "R.ANS", "--bbs-name", "HARBOR"}).exitCode, 0);
    std::string stored = readFile(cfg());
    const std::string unknown = std::string("FUTURE-1") + '\x03' + "abc";
    stored += unknown;
    writeFile(cfg(), stored);
    ASSERT_EQ(tlinst({"--json-report", "C.JSON", "--html-report", "S.HTML"}).exitCode, 0);
    EXPECT_EQ(readFile(cfg()), stored + tally::encodeSetting(tally::jsonReportTag, "C.JSON") +
                                   tally::encodeSetting(tally::htmlReportTag, "S.HTML"));
    ASSERT_EQ(tlinst({"--json-report", "", "--bbs-name", "OTHER"}).exitCode, 0);
    EXPECT_EQ(readFile(cfg()), stored.substr(0, tally::configRecordSize) +
                                   tally::encodeTrailer("OTHER") + unknown +
                                   tally::encodeSetting(tally::htmlReportTag, "S.HTML"));
    Outcome tooLong = tlinst({"--html-report", std::string(61, 'x')});
    EXPECT_EQ(tooLong.exitCode, 2);
    EXPECT_NE(tooLong.err.find("at most 60 fit"), std::string::npos) << tooLong.err;
}

// Outside a UTF-8 locale (LANG=C, cron's empty environment) a name typed in
// UTF-8 is refused with the way to type it, and --print gives a name the
// locale cannot hold in UTF-8, saying so, instead of losing letters.
TEST_F(Tlinst, BbsNameOutsideAUtf8Locale) {
#ifdef _WIN32
    GTEST_SKIP() << "the locale is set through the shell here";
#else
    auto in = [&](const std::string& locale, const std::string& arguments) {
        return tally::test::runProgram(dir, TLINST_BINARY, arguments, "LC_ALL=" + locale);
    };
    auto refused = in("C", "--log-dir . --bbs-name \"CAF\xC3\x89 BBS\"");
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("type the name in a UTF-8 locale, such as LC_ALL=C.UTF-8"),
              std::string::npos)
        << refused.err;
    EXPECT_FALSE(fs::exists(cfg()));

    // Stored in code page 437, as a UTF-8 locale would have stored it.
    writeFile(cfg(),
              configRecord("", "R.ANS", "R.TXT") + tally::encodeTrailer("CAF\x90 HARBOR BBS"));
    auto printed = in("C", "--print");
    EXPECT_EQ(printed.exitCode, 0) << printed.err;
    EXPECT_NE(printed.out.find("\nbbs-name=CAF\xC3\x89 HARBOR BBS\nbbs-name-encoding=UTF-8\n"),
              std::string::npos)
        << printed.out;
    // An ASCII name is printed as it stands.
    writeFile(cfg(), configRecord("", "R.ANS", "R.TXT") + tally::encodeTrailer("PLAIN BBS"));
    printed = in("C", "--print");
    EXPECT_NE(printed.out.find("\nbbs-name=PLAIN BBS\ndoors-usage="), std::string::npos)
        << printed.out;
#endif
}

// An ASCII name needs no converter: it is taken under a locale whose encoding
// the system cannot convert from (one made here, with a name no converter
// has); a name that is not ASCII is refused there, saying why.
TEST_F(Tlinst, AsciiNameNeedsNoConverter) {
#ifdef _WIN32
    GTEST_SKIP() << "the locale is set through the shell here";
#else
    const fs::path charmaps = "/usr/share/i18n/charmaps/ANSI_X3.4-1968.gz";
    if (!fs::exists(charmaps) || !fs::exists("/usr/share/i18n/locales/POSIX"))
        GTEST_SKIP() << "no locale sources here to make a locale from";
    const fs::path locales = dir.parent_path() / "locales";
    fs::create_directories(locales);
    const std::string made =
        "zcat " + charmaps.string() +
        " | sed 's/^<code_set_name> .*/<code_set_name> TALLY-NO-CONVERTER/' >\"" +
        (locales / "charmap").string() + "\" && localedef -c -f \"" +
        (locales / "charmap").string() + "\" -i POSIX \"" + (locales / "xx").string() +
        "\" >/dev/null 2>&1";
    // localedef ends with 1 after its warnings (no LC_MEASUREMENT, say).
    [[maybe_unused]] const int warned = tally::test::shell(made);
    if (!fs::exists(locales / "xx" / "LC_CTYPE"))
        GTEST_SKIP() << "localedef could not make the locale";
    const std::string launcher = "LOCPATH=\"" + locales.string() + "\" LC_ALL=xx";
    auto r = tally::test::runProgram(dir, TLINST_BINARY, "--bbs-name \"PLAIN BBS\"", launcher);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(tally::trailerName(readFile(cfg()).substr(tally::configRecordSize)),
              std::string("PLAIN BBS"));
    // The C library's failed converter open keeps a few bytes for good, which
    // the leak checker of a sanitizer build would count against tlinst.
    r = tally::test::runProgram(dir, TLINST_BINARY, "--bbs-name \"CAF\xC3\x89 BBS\"",
                                "ASAN_OPTIONS=detect_leaks=0 " + launcher);
    // localedef writes the locale in this machine's byte order: under the
    // emulator of a cross build for another one, the program cannot take it.
    if (!std::string(PROGRAM_LAUNCHER).empty() && r.err.find("ANSI_X3.4-1968") != std::string::npos)
        GTEST_SKIP() << "the emulated program cannot take a locale made on this machine";
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("cannot convert from TALLY-NO-CONVERTER"), std::string::npos) << r.err;
#endif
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
              "ANSI report:   R.ANS\n", "Plain report:  (empty: standard output)\n", "  on  9600\n",
              "  off 1200 ", "  off most-used-door\n", "  off doors-usage "}) {
            EXPECT_NE(r.out.find(line), std::string::npos) << line << " not in:\n" << r.out;
        }
        const std::string noName = std::string("  BBS name:      (none: the header reads ") +
                                   "\"callers to  from\"); set one with\n" +
                                   "                 tlinst --bbs-name \"YOUR BBS\"\n";
        EXPECT_NE(r.out.find(noName), std::string::npos) << r.out;
        // It fits a terminal of 24 rows and 80 columns, the prompt after it.
        EXPECT_LE(std::count(r.out.begin(), r.out.end(), '\n'), 23) << r.out;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);)
            EXPECT_LT(line.size(), 80u) << line;
        // Every statistic is there, once.
        for (const auto& entry : tally::statisticNames) {
            const std::string name(entry.name);
            const auto at = r.out.find(" " + name + " ") != std::string::npos
                                ? r.out.find(" " + name + " ")
                                : r.out.find(" " + name + "\n");
            EXPECT_NE(at, std::string::npos) << name;
        }
    }
    ASSERT_EQ(tlinst({"--bbs-name", "HARBOR LIGHTS"}).exitCode, 0);
    EXPECT_NE(tlinst({}).out.find("\n  BBS name:      HARBOR LIGHTS\nStatistics"),
              std::string::npos);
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
    Outcome found =
        tlinst({"--file", "other/TALLY2.CFG", "--log-dir", "", "--plain-report", "R.TXT"});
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

namespace {

TEST_F(Tlinst, ShowsAnAbsoluteLogDirectoryAsItStands) {
    fs::create_directories(dir / "sub");
    fs::create_directories(dir / "logs");
    writeFile(dir / "logs" / "CALLERS.LOG", "");
    std::string logs = fs::absolute(dir / "logs").generic_string() + "/";
    Outcome set = tlinst({"--file", "sub/TALLY2.CFG", "--log-dir", logs, "--ansi-report", "R"});
    EXPECT_EQ(set.exitCode, 0);
    EXPECT_EQ(set.err, "");
    Outcome shown = tlinst({"--file", "sub/TALLY2.CFG"});
    EXPECT_NE(shown.out.find("Caller log:    " + logs + "CALLERS.LOG (exists)"), std::string::npos)
        << shown.out;
}

TEST_F(Tlinst, RefusesSpecialAndHugeFiles) {
    fs::create_directories(dir / "DIR.CFG");
    // Sparse where the file system allows: nothing is read or written of it.
    { std::ofstream(dir / "HUGE.CFG").close(); }
    fs::resize_file(dir / "HUGE.CFG", std::uintmax_t(3) << 30);
    // A device of the site's own, a node like /dev/zero, where this process
    // may make one: a faulty build must not get at the system's.
    bool device = false;
#ifndef _WIN32
    device = ::mknod((dir / "ZERO.CFG").c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0;
#endif
    struct Case {
        std::string file;
        std::string told;
    } cases[] = {
        {"DIR.CFG", "DIR.CFG is a directory"},
        {"HUGE.CFG", "HUGE.CFG is 3221225472 bytes long"},
        {"ZERO.CFG", "ZERO.CFG is not a regular file"},
    };
    for (const auto& c : cases) {
        if (c.file == "ZERO.CFG" && !device) continue;
        for (const Args& extra : {Args{}, Args{"--show", "all"}}) {
            Args args{"--file", c.file};
            args.insert(args.end(), extra.begin(), extra.end());
            Outcome r = tlinst(args);
            EXPECT_EQ(r.exitCode, 1) << c.file;
            EXPECT_NE(r.err.find(c.told), std::string::npos) << r.err;
        }
    }
    EXPECT_EQ(fs::file_size(dir / "HUGE.CFG"), std::uintmax_t(3) << 30);
    EXPECT_TRUE(fs::is_directory(dir / "DIR.CFG"));
    if (device) {
        EXPECT_TRUE(fs::is_character_file(dir / "ZERO.CFG"));
    }
}

TEST_F(Tlinst, KeepsHardLinksUnlessToldToBreakThem) {
    const std::string old = patterned(263);
    writeFile(cfg(), old);
    std::error_code linked;
    fs::create_hard_link(cfg(), dir / "NODE2.CFG", linked);
    if (linked) GTEST_SKIP() << "no hard links here";
    Outcome refused = tlinst({"--show", "all"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("TALLY2.CFG has 2 hard links"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--break-links"), std::string::npos);
    EXPECT_EQ(readFile(cfg()), old);

    Outcome broken = tlinst({"--show", "all", "--break-links"});
    EXPECT_EQ(broken.exitCode, 0) << broken.err;
    EXPECT_EQ(readFile(cfg()).substr(switchesAt), std::string(19, '\1'));
    EXPECT_EQ(readFile(dir / "NODE2.CFG"), old);
}

// Runs at once, each switching on one statistic of its own, while the file
// is read over and over: every change arrives, and no read finds the file
// short, or, once it is there, missing.
TEST_F(Tlinst, RunsAtOnceApplyOneAfterTheOther) {
    // The first runs on a file that is not there yet wait for each other too.
    for (bool existing : {true, false}) {
        fs::remove(cfg());
        if (existing) writeFile(cfg(), std::string(263, '\0'));
        const std::string file = fs::absolute(cfg()).string();
        const auto& names = tally::statisticNames;
        const std::size_t runs = 12;
        std::atomic<bool> done{false};
        std::atomic<int> shortReads{0}, failedOpens{0}, reads{0};
        // Not inherited ("N", Windows): a child started while it is open would
        // hold the file open for its whole life, and there an open file cannot
        // be replaced.
        const char* readMode = onWindows() ? "rbN" : "rb";
        std::thread reader([&] {
            while (!done) {
                ++reads;
                std::FILE* in = std::fopen(file.c_str(), readMode);
                if (!in) {
                    ++failedOpens;
                    continue;
                }
                char bytes[512];
                if (std::fread(bytes, 1, sizeof bytes, in) < 263) ++shortReads;
                std::fclose(in);
            }
        });
        std::vector<std::thread> writers;
        std::vector<int> codes(runs, -1);
        for (std::size_t i = 0; i < runs; ++i) {
            writers.emplace_back([&, i] {
                fs::path out = dir.parent_path() / ("out" + std::to_string(i));
                std::string command = ">\"" + out.string() + "\" \"" TLINST_BINARY "\" --file \"" +
                                      file + "\" --show " + std::string(names[i].name) + " 2>&1";
                codes[i] = tally::test::shell(command);
            });
        }
        for (auto& writer : writers)
            writer.join();
        done = true;
        reader.join();
        std::string stored = readFile(cfg());
        ASSERT_EQ(stored.size(), 263u);
        for (std::size_t i = 0; i < runs; ++i) {
            EXPECT_EQ(codes[i], 0)
                << existing << readFile(dir.parent_path() / ("out" + std::to_string(i)));
            EXPECT_EQ(stored[switchAt(names[i].statistic)], 1) << names[i].name;
        }
        EXPECT_EQ(shortReads, 0) << "of " << reads << " reads";
        // The rename of POSIX swaps the names in one step; the replace of Windows
        // may refuse an open for the moment it takes.
        if (existing && !onWindows()) {
            EXPECT_EQ(failedOpens, 0) << "of " << reads << " reads";
        }
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(dir))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"TALLY2.CFG"});
    }
}

// Ctrl-C in tlinst keeps the system's meaning; tally's handler, which would
// let tlinst run on with interrupted writes, is not put in.
TEST(TlinstPlatform, LeavesTheBreakKeyAlone) {
    auto before = std::signal(SIGINT, SIG_DFL);
    auto platform = tally::systemPlatform(tally::BreakHandling::SystemDefault);
    EXPECT_EQ(std::signal(SIGINT, before), SIG_DFL);
}

} // namespace

namespace {

// One configuration shared by two nodes through a symbolic link, edited
// under another umask (and, where the test may, as another owner): the link
// stays, the shared file changes, and it keeps its mode, owner and group.
TEST_F(Tlinst, KeepsTheFilesIdentity) {
    if (onWindows()) GTEST_SKIP() << "modes and links are the POSIX shell's here";
    fs::create_directories(dir / "shared");
    writeFile(dir / "shared" / "TALLY2.CFG", std::string(263, '\0'));
    fs::create_symlink(fs::path("shared") / "TALLY2.CFG", cfg());
    fs::permissions(dir / "shared" / "TALLY2.CFG", fs::perms::owner_read | fs::perms::owner_write |
                                                       fs::perms::group_read |
                                                       fs::perms::others_read);
    std::string shared = (dir / "shared" / "TALLY2.CFG").string();
    bool chowned = tally::test::shell("chown 4321:4321 \"" + shared + "\" 2>/dev/null") == 0;

    std::string command = "umask 077 && cd \"" + dir.string() +
                          "\" && \"" TLINST_BINARY "\" --show all >/dev/null 2>&1";
    ASSERT_EQ(tally::test::shell(command), 0);

    EXPECT_TRUE(fs::is_symlink(cfg()));
    EXPECT_EQ(readFile(dir / "shared" / "TALLY2.CFG").substr(switchesAt), std::string(19, '\1'));
    EXPECT_EQ(fs::status(shared).permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                    fs::perms::group_read | fs::perms::others_read);
    if (chowned) {
        fs::path owner = dir.parent_path() / "owner";
        tally::test::shell("stat -c %u:%g \"" + shared + "\" >\"" + owner.string() + "\"");
        EXPECT_EQ(readFile(owner), "4321:4321\n");
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir / "shared"))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"TALLY2.CFG"});
}

} // namespace
