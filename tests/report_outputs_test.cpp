// The outputs beyond the two reports, as the report module makes them: the
// JSON counts (checked against their published schema) and the HTML page of
// the ANSI report (checked in a real browser).
#include "analysis/tallies.h"
#include "report/counts_json.h"
#include "report/html_page.h"
#include "report/layout.h"
#include "settings/config.h"
#include "settings/doors.h"
#include "settings/statistic_names.h"
#include "share/text_file.h"
#include "support/fake_platform.h"
#include "support/python_checks.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

using namespace tally;
namespace fs = std::filesystem;

namespace {

const std::string esc = "\x1b[";

// The worked example of the report tests: some statistics on, some hits,
// a door with a name.
struct Site : ::testing::Test {
    FakePlatform fake;
    Io io{fake};
    ReportConfig config;
    CallTallies tallies;
    DoorNames doors;
    fs::path dir;

    void SetUp() override {
        dir = test::makeTempSite("tally-outputs-");
        resetTallies(tallies);
        tallies.firstLogDate.assign("03-01-93");
        for (Statistic s :
             {Statistic::DoorsUsage, Statistic::FilesDownloaded, Statistic::Connects9600,
              Statistic::MostReadBulletin, Statistic::MostUsedDoor})
            config.switches[static_cast<std::size_t>(s)] = 1;
        tallies.callers = 40;
        tallies.doorsUsed = 52;
        tallies.filesDownloaded = 31;
        tallies.filesUploaded = 9; // counted, but not shown
        tallies.connects9600 = 20;
        tallies.connects14400 = 3;
        tallies.bulletinsRead = 18;
        tallies.bulletinHits[3] = 7;
        tallies.bulletinHits[5] = 2;
        tallies.doorHits['C' - 'A'] = 30;
        tallies.doorHits['A' - 'A'] = 4;
        pickMostReadBulletin(tallies);
        pickMostUsedDoor(tallies);
        doors.names['C' - 'A'].assign("Ch\x82ss <&>");
        doors.names['Q' - 'A'].assign("Quiet");
    }
    void TearDown() override { test::removeTempSite(dir); }

    ReportInput input(std::string_view bbsName) {
        return {config, tallies, doors, bbsName, fake.today()};
    }

    // Both reports as the run writes them.
    std::pair<std::string, std::string> reports(std::string_view bbsName) {
        TextFile plain(io), ansi(io);
        assignStandard(plain, "plain");
        assignStandard(ansi, "ansi");
        openForWriting(plain);
        openForWriting(ansi);
        writeAnsiOpening(ansi);
        writeReports({plain, ansi}, input(bbsName));
        closeFile(ansi);
        closeFile(plain);
        EXPECT_EQ(io.pendingError, 0);
        return {fake.files["plain"], fake.files["ansi"]};
    }
};

TEST_F(Site, CountsJsonHoldsEveryCounterAndIsValid) {
    const std::string text = countsJson(input("HARBOR \x90X"), 123456);
    const fs::path file = dir / "COUNTS.JSON";
    test::writeFile(file, text);
    if (test::hostToolsRun()) {
        EXPECT_EQ(test::countsSchemaProblems(file), "");
    }

    ASSERT_EQ(text.back(), '\n');
    const auto counts = nlohmann::json::parse(text);
    EXPECT_EQ(counts["schemaVersion"], 1);
    EXPECT_EQ(counts["program"]["name"], "tally");
    EXPECT_EQ("TALLY v." + counts["program"]["version"].get<std::string>(), programBanner());
    EXPECT_EQ(counts["bbsName"], "HARBOR \u00c9X") << "converted from code page 437";
    EXPECT_EQ(counts["logStart"], "03-01-93");
    const CalendarDate today = fake.today();
    char iso[32];
    std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", today.year, today.month, today.day);
    EXPECT_EQ(counts["runDate"], iso);
    EXPECT_EQ(counts["logSize"], 123456);

    // Every switch's name is a counter; the faster speeds have their own.
    const auto& counters = counts["counters"];
    for (const auto& entry : statisticNames) {
        if (entry.statistic == Statistic::MostReadBulletin ||
            entry.statistic == Statistic::MostUsedDoor)
            continue;
        EXPECT_TRUE(counters.contains(std::string(entry.name))) << entry.name;
    }
    EXPECT_EQ(counters.size(), 22u);
    struct Expected {
        const char* name;
        int count;
        bool shown;
    } expected[] = {
        {"callers", 40, true},        {"doors-usage", 52, true}, {"files-downloaded", 31, true},
        {"files-uploaded", 9, false}, {"9600", 20, true},        {"14400", 3, true},
        {"19200", 0, false},          {"1200", 0, false},
    };
    for (const auto& e : expected) {
        EXPECT_EQ(counters[e.name]["count"], e.count) << e.name;
        EXPECT_EQ(counters[e.name]["shown"], e.shown) << e.name;
    }

    EXPECT_EQ(counts["bulletins"], nlohmann::json::parse(R"([{"number":3,"hits":7},
                                                             {"number":5,"hits":2}])"));
    EXPECT_EQ(counts["doors"], nlohmann::json::parse(R"([{"letter":"A","name":"","hits":4},
                                        {"letter":"C","name":"Ch\u00e9ss <&>","hits":30},
                                        {"letter":"Q","name":"Quiet","hits":0}])"));
    EXPECT_EQ(counts["mostReadBulletin"],
              nlohmann::json::parse(R"({"shown":true,"bulletin":{"number":3,"hits":7,
                                        "percentOfBulletinsRead":39}})"));
    EXPECT_EQ(counts["mostUsedDoor"]["door"]["letter"], "C");
    EXPECT_EQ(counts["mostUsedDoor"]["door"]["hits"], 30);
}

// An empty log: no winners, no bulletins, every count 0; still valid.
TEST_F(Site, CountsJsonOfAnEmptyLog) {
    resetTallies(tallies);
    tallies.firstLogDate.assign("");
    doors = {};
    config.switches = {};
    const std::string text = countsJson(input(""), 0);
    test::writeFile(dir / "EMPTY.JSON", text);
    if (test::hostToolsRun()) {
        EXPECT_EQ(test::countsSchemaProblems(dir / "EMPTY.JSON"), "");
    }
    const auto counts = nlohmann::json::parse(text);
    EXPECT_TRUE(counts["mostReadBulletin"]["bulletin"].is_null());
    EXPECT_EQ(counts["mostReadBulletin"]["shown"], false);
    EXPECT_TRUE(counts["mostUsedDoor"]["door"].is_null());
    EXPECT_TRUE(counts["bulletins"].empty());
    EXPECT_TRUE(counts["doors"].empty());
    EXPECT_EQ(counts["counters"]["callers"]["count"], 0);
}

// The schema is no rubber stamp: files that break it are refused.
TEST_F(Site, TheSchemaRefusesWhatBreaksIt) {
    if (!test::hostToolsRun()) GTEST_SKIP() << "python3 is the build machine's";
    const auto good = nlohmann::json::parse(countsJson(input("X"), 1));
    struct Case {
        const char* what;
        nlohmann::json counts;
    } cases[] = {{"a counter missing", good},
                 {"a negative count", good},
                 {"a run date not ISO", good},
                 {"an unknown member", good}};
    cases[0].counts["counters"].erase("9600");
    cases[1].counts["counters"]["callers"]["count"] = -1;
    cases[2].counts["runDate"] = "12-26-26";
    cases[3].counts["extra"] = 1;
    for (const auto& c : cases) {
        test::writeFile(dir / "BAD.JSON", c.counts.dump());
        EXPECT_NE(test::countsSchemaProblems(dir / "BAD.JSON"), "") << c.what;
    }
    test::writeFile(dir / "BAD.JSON", "\xff{}");
    EXPECT_NE(test::countsSchemaProblems(dir / "BAD.JSON"), "") << "not UTF-8";
}

// The page's frame: the title escaped, a policy that allows no script and
// nothing from outside, and every colour the report's sequences name.
TEST(HtmlPage, FrameAndEscapes) {
    const std::string page = htmlPage(esc + "1;30m\r\n\x05" + esc + "1;37mA<b>&\"c\"\r\n" + esc +
                                          "0m\x01\x7f\r\n\x05\x10\r\n",
                                      "<Harbor & \x90>");
    EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
    EXPECT_NE(page.find("<title>&lt;Harbor &amp; \u00c9&gt;</title>"), std::string::npos);
    EXPECT_NE(page.find("content=\"default-src 'none'; style-src 'unsafe-inline'; script-src "
                        "'none';"),
              std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("http"), page.find("http-equiv")) << "nothing from outside";
    EXPECT_NE(page.find("<pre>\n<span class=\"f15\">A&lt;b&gt;&amp;&quot;c&quot;</span>\n"
                        "\u2401\u2421\n\n</pre>"),
              std::string::npos)
        << page;
}

TEST(HtmlPage, EverySgrAttribute) {
    struct Case {
        std::string sgr;
        const char* classes;
    } cases[] = {
        {"1;30", "f8"},   {"0;35", "f5"},     {"1;36", "f14"},   {"2;31", "d1"},
        {"1;2;31", "d9"}, {"44;33", "f3 b4"}, {"7;32", "f0 b2"}, {"95;102", "f13 b10"},
        {"4;5", "u k"},   {"1;37;22", ""},    {"31;39", ""},     {"8", "h"},
        {"45;49", ""},    {"", ""},           {"1;", ""},
    };
    for (const auto& c : cases) {
        const std::string page = htmlPage("\r\n" + esc + c.sgr + "mX\r\n", "");
        const std::string want = *c.classes ? "<span class=\"" + std::string(c.classes) + "\">X"
                                            : std::string("<pre>\nX\n");
        EXPECT_NE(page.find(want), std::string::npos) << c.sgr << ": " << page;
    }
}

// The checks in Chromium: the text it renders is the plain report's,
// converted from code page 437, and the cells show the ANSI report's colours.
std::string browserProblems(const fs::path& dir, const std::string& page,
                            const std::string& expectedText,
                            const std::vector<std::string>& cells) {
    const fs::path work = dir / "browser";
    fs::create_directories(work);
    test::writeFile(dir / "STATS.HTML", page);
    test::writeFile(dir / "expected.txt", expectedText);
    std::vector<std::string> args = {work.string(), (dir / "STATS.HTML").string(),
                                     (dir / "expected.txt").string()};
    args.insert(args.end(), cells.begin(), cells.end());
    test::CheckRun run = test::runSupportScript(dir, "browser_check.py", args);
    return run.exitCode == 0 ? std::string()
                             : "exit " + std::to_string(run.exitCode) + ": " + run.out;
}

TEST_F(Site, PageShowsTheReportInChromium) {
    if (!test::hostToolsRun()) GTEST_SKIP() << "no python3 and Chromium of the build machine";
    auto [plain, ansi] = reports("EXAMPLE <BBS>");
    // The plain report's text as a web page shows it: without the marks for
    // the BBS at its ends, in Unicode, with LF line ends.
    ASSERT_EQ(plain.substr(0, 1), "\x05");
    ASSERT_EQ(plain.substr(plain.size() - 4), "\x05\x10\r\n");
    std::string text = plain.substr(1, plain.size() - 5) + "\r\n";
    std::string unicode;
    for (char c : text) {
        if (c == '\r') continue;
        const auto byte = static_cast<unsigned char>(c);
        // The few characters of code page 437 beyond ASCII that the example has.
        if (byte == 130)
            unicode += "\u00e9";
        else if (byte == 181)
            unicode += "\u2561";
        else if (byte == 205)
            unicode += "\u2550";
        else if (byte < 128)
            unicode += c;
        else
            ADD_FAILURE() << "a byte the example does not have: " << int(byte);
    }
    // Rows and columns of the plain report, the colours its ANSI twin gives
    // them: 1;37 white, 1;36 bright cyan, 1;34 bright blue, 1;33 yellow, 0;35
    // purple, 1;30 dark grey, all on black.
    const std::vector<std::string> cells = {
        "0,15,24,#ffffff,#000000",  // "Statistics"
        "3,0,5,#ffffff,#000000",    // "NUMBER"
        "3,21,45,#55ffff,#000000",  // the bar and its end
        "3,47,48,#5555ff,#000000",  // "40"
        "3,50,50,#ff55ff,#000000",  // "("
        "3,51,53,#ffff55,#000000",  // "100"
        "3,54,55,#aa00aa,#000000",  // "%)"
        "8,21,28,#55ffff,#000000",  // "BULLETIN"
        "11,33,37,#555555,#000000", // "TALLY" of the banner
    };
    EXPECT_EQ(browserProblems(dir, htmlPage(ansi, "EXAMPLE <BBS>"), unicode, cells), "");
}

// Backgrounds, dim, reverse and the bright colours of 90 to 107, which the
// report itself does not use, shown by the browser as a PC's screen would.
TEST_F(Site, PageShowsEveryAttributeInChromium) {
    if (!test::hostToolsRun()) GTEST_SKIP() << "no python3 and Chromium of the build machine";
    const std::string ansi = "\r\n" + esc + "0;44;33mAB" + esc + "2;31mCD" + esc + "0;7;32mEF" +
                             esc + "1;95;102mGH" + esc + "0;1;41;30mIJ" + esc + "0m\r\n";
    const std::vector<std::string> cells = {
        "0,0,1,#aa5500,#0000aa", "0,2,3,#550000,#0000aa", "0,4,5,#000000,#00aa00",
        "0,6,7,#ff55ff,#55ff55", "0,8,9,#555555,#aa0000",
    };
    EXPECT_EQ(browserProblems(dir, htmlPage(ansi, "T"), "ABCDEFGHIJ\n", cells), "");
}

} // namespace
