#include "fake_platform.h"
#include "run/run.h"
#include "share/io.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace tally;
using tally::test::configRecord;

namespace {

using Lines = std::vector<std::string>;

const ConsoleAttr brightWhiteOnBlack{15, 0, false};

struct RunTest : ::testing::Test {
    FakePlatform fake;

    void SetUp() override {
        fake.directories = {"bbs", "reports"};
        fake.files["TALLY2.CFG"] = configRecord("bbs/", "reports/R.ANS", "reports/R.TXT");
        fake.files["bbs/CALLERS.LOG"] = "**** 03-01-93 start\r\nCALLER #1 at 2400 baud.\r\n";
    }
    int run() { return runTally(fake); }
};

TEST_F(RunTest, SuccessfulRunShowsFourLines) {
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(fake.consoleText(), (Lines{"TALLY v.2.01", "Callers Log Size Is : 46 bytes.",
                                         "Now Processing bbs/CALLERS.LOG...", "Done."}));
    EXPECT_EQ(fake.console[0].attr, fake.startAttr);
    for (std::size_t i = 1; i < fake.console.size(); ++i)
        EXPECT_EQ(fake.console[i].attr, brightWhiteOnBlack) << i;
    EXPECT_TRUE(fake.consoleClosed);
    EXPECT_EQ(fake.standardOutputText, "");
    EXPECT_EQ(fake.openHandleCount(), 0u);
    EXPECT_EQ(fake.files["reports/R.TXT"].front(), '\x05');
    EXPECT_EQ(fake.files["reports/R.ANS"].substr(0, 10), "\x1b[1;30m\r\n\x05");
}

TEST_F(RunTest, StartAttributeLosesItsBlink) {
    fake.startAttr = {14, 1, true};
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(fake.console[0].attr, (ConsoleAttr{14, 1, false}));
}

TEST_F(RunTest, NoConfigurationShowsTwoLinesAndCreatesNothing) {
    fake.files.erase("TALLY2.CFG");
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(fake.consoleText(),
              (Lines{"TALLY v.2.01", "Please run TLINST before running TALLY2 !"}));
    EXPECT_EQ(fake.console[1].attr, fake.startAttr);
    EXPECT_TRUE(fake.created.empty());
    EXPECT_EQ(fake.standardOutputText, "");
}

TEST_F(RunTest, ConfigurationThatIsADirectoryCountsAsMissing) {
    fake.files.erase("TALLY2.CFG");
    fake.directories.insert("TALLY2.CFG");
    EXPECT_EQ(run(), 1);
}

TEST_F(RunTest, ConfigurationInSmallLettersIsFound) {
    fake.files["tally2.cfg"] = fake.files["TALLY2.CFG"];
    fake.files.erase("TALLY2.CFG");
    EXPECT_EQ(run(), 0);
}

// Failures that end the run with the run-time error stop.
TEST_F(RunTest, RunTimeErrorStops) {
    struct Case {
        const char* what;
        std::function<void(FakePlatform&)> arrange;
        int code;
        std::string line;
        Lines created;
    } cases[] = {
        {"short config",
         [](FakePlatform& f) { f.files["TALLY2.CFG"].resize(100); },
         100,
         "Runtime error 100 at 0002:0030.\r\n",
         {}},
        {"missing log",
         [](FakePlatform& f) { f.files.erase("bbs/CALLERS.LOG"); },
         2,
         "Runtime error 002 at 0001:0050.\r\n",
         {"reports/R.TXT", "reports/R.ANS"}},
        {"missing log directory",
         [](FakePlatform& f) {
             f.files.erase("bbs/CALLERS.LOG");
             f.directories.erase("bbs");
         },
         3,
         "Runtime error 003 at 0001:0050.\r\n",
         {"reports/R.TXT", "reports/R.ANS"}},
        {"plain report directory missing",
         [](FakePlatform& f) {
             f.files["TALLY2.CFG"] = configRecord("bbs/", "reports/R.ANS", "none/R.TXT");
         },
         3,
         "Runtime error 003 at 0001:0030.\r\n",
         {"none/R.TXT"}},
        {"ANSI report directory missing",
         [](FakePlatform& f) {
             f.files["TALLY2.CFG"] = configRecord("bbs/", "none/R.ANS", "reports/R.TXT");
         },
         3,
         "Runtime error 003 at 0001:0040.\r\n",
         {"reports/R.TXT", "none/R.ANS"}},
    };
    for (const auto& c : cases) {
        FakePlatform f;
        f.directories = fake.directories;
        f.files = fake.files;
        c.arrange(f);
        EXPECT_EQ(runTally(f), c.code) << c.what;
        EXPECT_EQ(f.standardOutputText, c.line) << c.what;
        EXPECT_EQ(f.created, c.created) << c.what;
        for (const auto& name : f.created) {
            if (f.files.count(name)) {
                EXPECT_EQ(f.files[name], "") << c.what << " " << name;
            }
        }
        for (const auto& line : f.consoleText()) {
            EXPECT_EQ(line.find("Callers Log Size"), std::string::npos) << c.what;
            EXPECT_NE(line, "Done.") << c.what;
        }
        EXPECT_TRUE(f.consoleClosed) << c.what;
    }
}

TEST_F(RunTest, EmptyLogDirectoryNamesTheCurrentDirectory) {
    fake.files["TALLY2.CFG"] = configRecord("", "R.ANS", "R.TXT");
    fake.files["CALLERS.LOG"] = "";
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(fake.consoleText()[1], "Callers Log Size Is : 0 bytes.");
    EXPECT_EQ(fake.consoleText()[2], "Now Processing CALLERS.LOG...");
}

TEST_F(RunTest, LogDirectoryIsJoinedWithoutSeparator) {
    fake.files["TALLY2.CFG"] = configRecord("bbs", "R.ANS", "R.TXT");
    fake.files["bbsCALLERS.LOG"] = "x\r\n";
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(fake.consoleText()[2], "Now Processing bbsCALLERS.LOG...");
}

TEST_F(RunTest, EmptyReportPathWritesToStandardOutput) {
    fake.files["TALLY2.CFG"] = configRecord("bbs/", "reports/R.ANS", "");
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(fake.standardOutputText.front(), '\x05');
    EXPECT_NE(fake.standardOutputText.find("NUMBER OF CALLERS  : "), std::string::npos);
    EXPECT_EQ(fake.standardOutputText.substr(fake.standardOutputText.size() - 4), "\x05\x10\r\n");
}

TEST_F(RunTest, LogSizeIsGrouped) {
    fake.files["bbs/CALLERS.LOG"] = std::string(1234567, 'x');
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(fake.consoleText()[1], "Callers Log Size Is : 1,234,567 bytes.");
}

// A report path that names one of the program's inputs must not empty it.
TEST_F(RunTest, ReportOverAnInputIsRefused) {
    struct Case {
        const char* what;
        std::string ansi, plain;
        int code;
        std::string line;
    } cases[] = {
        {"plain over the log", "reports/R.ANS", "bbs/CALLERS.LOG", 5,
         "Runtime error 005 at 0001:0030.\r\n"},
        {"ANSI over the configuration", "TALLY2.CFG", "reports/R.TXT", 5,
         "Runtime error 005 at 0001:0040.\r\n"},
        {"plain over the door list, by another name", "reports/R.ANS", "reports/link", 5,
         "Runtime error 005 at 0001:0030.\r\n"},
    };
    for (const auto& c : cases) {
        FakePlatform f;
        f.directories = fake.directories;
        f.files = fake.files;
        f.files["DOOR.LST"] = "Chess\r\n";
        f.links = {{"DOOR.LST", "reports/link"}};
        f.files["TALLY2.CFG"] = configRecord("bbs/", c.ansi, c.plain);
        auto before = f.files;
        EXPECT_EQ(runTally(f), c.code) << c.what;
        EXPECT_EQ(f.standardOutputText, c.line) << c.what;
        for (const auto& [name, data] : before) {
            if (name != "reports/R.TXT") {
                EXPECT_EQ(f.files[name], data) << c.what << " " << name;
            }
        }
    }
}

TEST_F(RunTest, KeyboardBreakEndsWith255) {
    fake.breakRequested = true;
    EXPECT_EQ(run(), 255);
    EXPECT_EQ(fake.consoleText(), (Lines{"^C"}));
    EXPECT_EQ(fake.standardOutputText, "");
}

TEST_F(RunTest, ConsoleFailureIsARunTimeError) {
    fake.failCall(PlatformCall::Console, 4, dosError::generalFailure);
    EXPECT_EQ(run(), 162);
    EXPECT_EQ(fake.standardOutputText, "Runtime error 162 at 0001:00C0.\r\n");
}

TEST_F(RunTest, MissingDoorListLeavesNamesEmpty) {
    fake.files["bbs/CALLERS.LOG"] = "03-01-93\r\nExecuted door C\r\n";
    EXPECT_EQ(run(), 0);
    EXPECT_NE(fake.files["reports/R.TXT"].find("DOOR \"C\" @ 1 times. ()"), std::string::npos);
    fake.files["DOOR.LST"] = "a\r\nb\r\nChess\r\n";
    EXPECT_EQ(runTally(fake), 0);
    EXPECT_NE(fake.files["reports/R.TXT"].find("DOOR \"C\" @ 1 times. (Chess)"), std::string::npos);
}

} // namespace
