// The run's outputs as a list: the two reports, the JSON counts and the HTML
// page are made, guarded, written, put in place and cleaned up alike.
#include "report/counts_json.h"
#include "report/html_page.h"
#include "run/run.h"
#include "settings/bbs_name.h"
#include "settings/tagged_settings.h"
#include "support/fake_platform.h"
#include "support/python_checks.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace tally;
using tally::test::configRecord;

namespace {

const std::string yesterday = "yesterday's ";

std::string siteConfig(std::string_view ansi, std::string_view plain, std::string_view json,
                       std::string_view html) {
    std::string cfg = configRecord("bbs/", ansi, plain) + encodeTrailer("HARBOR");
    if (!json.empty()) cfg += encodeSetting(jsonReportTag, json);
    if (!html.empty()) cfg += encodeSetting(htmlReportTag, html);
    return cfg;
}

struct RunOutputs : ::testing::Test {
    FakePlatform fake;

    void SetUp() override {
        fake.directories = {"bbs", "reports", "web"};
        fake.files["TALLY2.CFG"] =
            siteConfig("reports/R.ANS", "reports/R.TXT", "reports/COUNTS.JSON", "web/STATS.HTML");
        fake.files["bbs/CALLERS.LOG"] =
            "**** 03-01-93 start\r\nCALLER #1 at 2400 baud.\r\n"
            "CALLER #2 at 9600 baud.\r\n  07:33 Read Bulletin No. 4 of 24\r\n";
        for (const char* name :
             {"reports/R.ANS", "reports/R.TXT", "reports/COUNTS.JSON", "web/STATS.HTML"})
            fake.files[name] = yesterday + name;
    }
};

// All four are written beside the old ones and put in place once complete:
// the newer outputs first, then the ANSI report and the plain one, as
// always. The reports are the bytes a site without the new outputs gets.
TEST_F(RunOutputs, AllFourReplaceTheOldOnesWhenComplete) {
    FakePlatform without;
    without.directories = fake.directories;
    without.files = fake.files;
    without.files["TALLY2.CFG"] = siteConfig("reports/R.ANS", "reports/R.TXT", "", "");
    ASSERT_EQ(runTally(without), 0);

    EXPECT_EQ(runTally(fake), 0);
    EXPECT_EQ(fake.consoleText(), without.consoleText());
    EXPECT_TRUE(fake.created.empty()) << "nothing was emptied in place";
    EXPECT_EQ(fake.files.size(), 6u) << "no new file is left";
    EXPECT_EQ(fake.files["reports/R.TXT"], without.files["reports/R.TXT"]);
    EXPECT_EQ(fake.files["reports/R.ANS"], without.files["reports/R.ANS"]);
    EXPECT_EQ(fake.files["web/STATS.HTML"], htmlPage(fake.files["reports/R.ANS"], "HARBOR"));

    const auto counts = nlohmann::json::parse(fake.files["reports/COUNTS.JSON"]);
    EXPECT_EQ(counts["bbsName"], "HARBOR");
    EXPECT_EQ(counts["logSize"], fake.files["bbs/CALLERS.LOG"].size());
    EXPECT_EQ(counts["counters"]["callers"]["count"], 2);
    EXPECT_EQ(counts["bulletins"][0]["number"], 4);
    if (test::hostToolsRun()) {
        const auto dir = test::makeTempSite("tally-run-outputs-");
        test::writeFile(dir / "COUNTS.JSON", fake.files["reports/COUNTS.JSON"]);
        EXPECT_EQ(test::countsSchemaProblems(dir / "COUNTS.JSON"), "");
        test::removeTempSite(dir);
    }

    // Every new file reached the disk before the first one took its place.
    std::size_t lastFlush = 0, firstReplace = fake.calls.size(), replaces = 0;
    for (std::size_t i = 0; i < fake.calls.size(); ++i) {
        if (fake.calls[i] == PlatformCall::Flush) lastFlush = i;
        if (fake.calls[i] == PlatformCall::Replace && replaces++ == 0) firstReplace = i;
    }
    EXPECT_LT(lastFlush, firstReplace);
    EXPECT_EQ(replaces, 4u);
}

// --json makes the run as configured and writes only the counts, to the
// standard output; no file is touched.
TEST_F(RunOutputs, JsonOptionTouchesNoFile) {
    FakePlatform real;
    real.directories = fake.directories;
    real.files = fake.files;
    ASSERT_EQ(runTally(real), 0);

    const auto before = fake.files;
    EXPECT_EQ(runTally(fake, {"--json"}), 0);
    EXPECT_EQ(fake.files, before);
    EXPECT_TRUE(fake.created.empty());
    EXPECT_EQ(fake.consoleText(), real.consoleText());
    EXPECT_EQ(fake.standardOutputText, real.files["reports/COUNTS.JSON"]);

    // What the run would refuse, --json and --preview refuse alike.
    for (const char* option : {"--json", "--preview"}) {
        FakePlatform refused;
        refused.directories = fake.directories;
        refused.files = before;
        refused.files["TALLY2.CFG"] =
            siteConfig("reports/R.ANS", "reports/R.TXT", "reports/r.txt", "");
        const auto files = refused.files;
        EXPECT_EQ(runTally(refused, {option}), 5) << option;
        EXPECT_EQ(refused.standardOutputText, "Runtime error 005 at 0001:0042.\r\n") << option;
        EXPECT_EQ(refused.files, files) << option;
    }

    // A site without the JSON output gets the same counts.
    fake.files["TALLY2.CFG"] = siteConfig("reports/R.ANS", "reports/R.TXT", "", "");
    fake.standardOutputText.clear();
    EXPECT_EQ(runTally(fake, {"--json"}), 0);
    EXPECT_EQ(fake.standardOutputText, real.files["reports/COUNTS.JSON"]);
}

// An output on an input, on another output's file or under a name that
// the next run would read as an input, in any spelling, is refused before
// anything is written: every old file stays, and no new one is left.
TEST_F(RunOutputs, OutputsAreGuardedAgainstInputsAndEachOther) {
    struct Case {
        const char* what;
        std::string ansi, plain, json, html;
        std::string line;
        std::string told;
    } cases[] = {
        {"the JSON on the plain report", "reports/R.ANS", "reports/R.TXT", "reports/R.TXT",
         "web/STATS.HTML", "Runtime error 005 at 0001:0042.\r\n",
         "it is also the file of the plain report"},
        {"the page on the ANSI report in small letters", "reports/R.ANS", "reports/R.TXT",
         "reports/COUNTS.JSON", "reports/r.ans", "Runtime error 005 at 0001:0044.\r\n",
         "it is also the file of the ANSI report"},
        {"the page on the JSON by another path", "reports/R.ANS", "reports/R.TXT",
         "reports/COUNTS.JSON", "web/../reports/COUNTS.JSON", "Runtime error 005 at 0001:0044.\r\n",
         "it is also the file of the JSON counts"},
        {"the ANSI report on the plain one", "reports/R.TXT", "reports/R.TXT", "", "",
         "Runtime error 005 at 0001:0040.\r\n", "it is also the file of the plain report"},
        {"the JSON on the configuration", "reports/R.ANS", "reports/R.TXT", "tally2.cfg", "",
         "Runtime error 005 at 0001:0042.\r\n", "it is one of tally's input files"},
        {"the page on the log", "reports/R.ANS", "reports/R.TXT", "", "bbs/Callers.Log",
         "Runtime error 005 at 0001:0044.\r\n", "it is one of tally's input files"},
        {"the JSON as the door list", "reports/R.ANS", "reports/R.TXT", "DOOR.LST", "",
         "Runtime error 005 at 0001:0042.\r\n", "it is one of tally's input files"},
    };
    for (const auto& c : cases) {
        FakePlatform f;
        f.directories = fake.directories;
        f.files = fake.files;
        f.links = {{"reports/COUNTS.JSON", "web/../reports/COUNTS.JSON"}};
        f.files["TALLY2.CFG"] = siteConfig(c.ansi, c.plain, c.json, c.html);
        const auto before = f.files;
        runTally(f);
        EXPECT_EQ(f.standardOutputText, c.line) << c.what;
        EXPECT_EQ(f.files, before) << c.what;
        EXPECT_NE(f.consoleText().back().find(c.told), std::string::npos)
            << c.what << ": " << f.consoleText().back();
    }
}

// Outputs may share a device, as two reports to /dev/null always could.
TEST_F(RunOutputs, OutputsMayShareADevice) {
    fake.devices = {"NUL"};
    fake.files["TALLY2.CFG"] = siteConfig("NUL", "reports/R.TXT", "NUL", "NUL");
    EXPECT_EQ(runTally(fake), 0);
    EXPECT_EQ(fake.consoleText().back(), "Done.");
}

// A failure at any stage of any output keeps yesterday's files of every
// output not yet put in place, and leaves no new file behind.
TEST_F(RunOutputs, FailuresKeepYesterdaysFiles) {
    FakePlatform good;
    good.directories = fake.directories;
    good.files = fake.files;
    ASSERT_EQ(runTally(good), 0);
    std::size_t onDisk = 0;
    for (const auto& [name, bytes] : fake.files)
        onDisk += bytes.size();
    struct Case {
        const char* what;
        std::function<void(FakePlatform&)> arrange;
        std::string line;
        std::vector<std::string> replaced; // already today's
    } cases[] = {
        {"no new file for the page, here or among the temporary files",
         [](FakePlatform& f) {
             f.failCall(PlatformCall::CreateBeside, 4, 5);
             f.temporaryDirectory.clear();
         },
         "Runtime error 005 at 0001:0044.\r\n",
         {}},
        {"the disk fills up as the page, closed first, is written",
         [&](FakePlatform& f) {
             f.diskSize = onDisk + good.files["reports/R.TXT"].size() +
                          good.files["reports/R.ANS"].size() + 100;
         },
         "Runtime error 101 at 0001:00AC.\r\n",
         {}},
        {"a keyboard break while the log is read",
         [](FakePlatform& f) {
             f.beforeRead = [&f](Handle, const std::string& name) {
                 if (name == "bbs/CALLERS.LOG") f.breakRequested = true;
             };
         },
         "",
         {}},
        {"the page cannot replace the old one",
         [](FakePlatform& f) { f.failCall(PlatformCall::Replace, 1, 29); },
         "Runtime error 029 at 0001:00DC.\r\n",
         {}},
        {"the ANSI report cannot replace the old one",
         [](FakePlatform& f) { f.failCall(PlatformCall::Replace, 3, 29); },
         "Runtime error 029 at 0001:00D0.\r\n",
         {"web/STATS.HTML", "reports/COUNTS.JSON"}},
    };
    for (const auto& c : cases) {
        FakePlatform f;
        f.directories = fake.directories;
        f.files = fake.files;
        c.arrange(f);
        runTally(f);
        EXPECT_EQ(f.standardOutputText, c.line) << c.what;
        for (const auto& [name, bytes] : fake.files) {
            const bool today =
                std::find(c.replaced.begin(), c.replaced.end(), name) != c.replaced.end();
            EXPECT_EQ(f.files[name], today ? good.files[name] : bytes) << c.what << ": " << name;
        }
        EXPECT_EQ(f.files.size(), fake.files.size()) << c.what << ": a new file is left";
        EXPECT_EQ(f.openHandleCount(), 0u) << c.what;
    }
}

} // namespace
