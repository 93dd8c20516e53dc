#include "run/run.h"
#include "share/io.h"
#include "support/fake_platform.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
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

// The line before the message says where tally looked, as the message
// itself sends the sysop to set up a site that may well exist elsewhere.
TEST_F(RunTest, NoConfigurationNamesTheDirectoryAndCreatesNothing) {
    fake.files.erase("TALLY2.CFG");
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(fake.consoleText(),
              (Lines{"TALLY v.2.01",
                     "tally: no TALLY2.CFG to read in " + fake.workingDirectory +
                         "; run tally in the site's directory, or tlinst there to make one",
                     "Please run TLINST before running TALLY2 !"}));
    EXPECT_EQ(fake.console[2].attr, fake.startAttr);
    EXPECT_TRUE(fake.created.empty());
    EXPECT_EQ(fake.standardOutputText, "");
}

// A configuration that is there but cannot be read stops the run as a
// missing one does, but the line before says why, in tlinst's words.
TEST_F(RunTest, UnreadableConfigurationSaysWhy) {
    struct Case {
        const char* what;
        std::function<void(FakePlatform&)> arrange;
        std::string told;
    } cases[] = {
        {"a directory",
         [](FakePlatform& f) {
             f.files.erase("TALLY2.CFG");
             f.directories.insert("TALLY2.CFG");
         },
         "tally: cannot read TALLY2.CFG: it is a directory"},
        {"no permission", [](FakePlatform& f) { f.failCall(PlatformCall::Open, 1, 5); },
         "tally: cannot read TALLY2.CFG: access denied (error 5)"},
        {"held exclusively", [](FakePlatform& f) { f.failCall(PlatformCall::Open, 1, 32); },
         "tally: cannot read TALLY2.CFG: sharing violation (error 32)"},
    };
    for (const auto& c : cases) {
        FakePlatform site;
        site.directories = fake.directories;
        site.files = fake.files;
        c.arrange(site);
        EXPECT_EQ(runTally(site), 1) << c.what;
        EXPECT_EQ(site.consoleText(),
                  (Lines{"TALLY v.2.01", c.told, "Please run TLINST before running TALLY2 !"}))
            << c.what;
        EXPECT_TRUE(site.created.empty()) << c.what;
    }
}

TEST_F(RunTest, ConfigurationInSmallLettersIsFound) {
    fake.files["tally2.cfg"] = fake.files["TALLY2.CFG"];
    fake.files.erase("TALLY2.CFG");
    EXPECT_EQ(run(), 0);
}

// The files of the site that are no report: inputs, and the new files that
// a report is written into before it replaces the old one.
std::map<std::string, std::string> otherFiles(const FakePlatform& f) {
    std::map<std::string, std::string> others;
    for (const auto& [name, data] : f.files) {
        if (name.find("R.TXT") == std::string::npos && name.find("R.ANS") == std::string::npos)
            others[name] = data;
    }
    return others;
}

// Failures that end the run with the run-time error stop: a line that says
// what failed, then the run-time error line. Yesterday's reports stay as they
// were, and no new file is left behind.
TEST_F(RunTest, RunTimeErrorStops) {
    struct Case {
        const char* what;
        std::function<void(FakePlatform&)> arrange;
        int code;
        std::string line;
        std::string told;
    } cases[] = {
        {"short config", [](FakePlatform& f) { f.files["TALLY2.CFG"].resize(100); }, 100,
         "Runtime error 100 at 0002:0030.\r\n",
         "tally: cannot read TALLY2.CFG: the file is too short"},
        {"missing log", [](FakePlatform& f) { f.files.erase("bbs/CALLERS.LOG"); }, 2,
         "Runtime error 002 at 0001:0050.\r\n",
         "tally: cannot open bbs/CALLERS.LOG: file not found"},
        {"missing log directory",
         [](FakePlatform& f) {
             f.files.erase("bbs/CALLERS.LOG");
             f.directories.erase("bbs");
         },
         3, "Runtime error 003 at 0001:0050.\r\n",
         "tally: cannot open bbs/CALLERS.LOG: path not found"},
        {"plain report directory missing",
         [](FakePlatform& f) {
             f.files["TALLY2.CFG"] = configRecord("bbs/", "reports/R.ANS", "none/R.TXT");
         },
         3, "Runtime error 003 at 0001:0030.\r\n",
         "tally: cannot create none/R.TXT: path not found"},
        {"ANSI report directory missing",
         [](FakePlatform& f) {
             f.files["TALLY2.CFG"] = configRecord("bbs/", "none/R.ANS", "reports/R.TXT");
         },
         3, "Runtime error 003 at 0001:0040.\r\n",
         "tally: cannot create none/R.ANS: path not found"},
        {"disk full in the plain report",
         [](FakePlatform& f) { f.failCall(PlatformCall::Write, 1, dosError::shortTextWrite); }, 101,
         "Runtime error 101 at 0004:0060.\r\n", "tally: cannot write reports/R.TXT: disk full"},
        {"ANSI report cannot reach the disk",
         [](FakePlatform& f) { f.failCall(PlatformCall::Flush, 1, dosError::writeFault); }, 160,
         "Runtime error 160 at 0001:00A0.\r\n",
         "tally: cannot write reports/R.ANS: device write fault"},
        {"ANSI report cannot replace the old one",
         [](FakePlatform& f) { f.failCall(PlatformCall::Replace, 1, dosError::writeProtected); },
         150, "Runtime error 150 at 0001:00D0.\r\n",
         "tally: cannot replace reports/R.ANS: disk is write-protected"},
    };
    for (const auto& c : cases) {
        FakePlatform f;
        f.directories = fake.directories;
        f.files = fake.files;
        f.files["reports/R.TXT"] = "yesterday's plain report";
        f.files["reports/R.ANS"] = "yesterday's ANSI report";
        c.arrange(f);
        const auto before = f.files;
        EXPECT_EQ(runTally(f), c.code) << c.what;
        EXPECT_EQ(f.standardOutputText, c.line) << c.what;
        ASSERT_FALSE(f.console.empty()) << c.what;
        EXPECT_EQ(f.console.back().text, c.told) << c.what;
        EXPECT_EQ(f.console.back().attr, (ConsoleAttr{7, 1, false})) << c.what;
        EXPECT_EQ(f.files, before) << c.what;
        for (const auto& line : f.consoleText()) {
            EXPECT_NE(line, "Done.") << c.what;
        }
        EXPECT_TRUE(f.consoleClosed) << c.what;
    }
}

// The reports are written into new files beside the old ones and replace
// them, ANSI first, only once complete and on the disk.
TEST_F(RunTest, ReportsReplaceTheOldOnesWhenComplete) {
    fake.files["reports/R.TXT"] = "yesterday's plain report";
    fake.files["reports/R.ANS"] = "yesterday's ANSI report";
    std::vector<std::string> seenAtReplace;
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(fake.created.empty()) << "no report was created over the old one";
    EXPECT_EQ(fake.files.size(), 4u);
    EXPECT_EQ(fake.files["reports/R.TXT"].front(), '\x05');
    EXPECT_EQ(fake.files["reports/R.ANS"].substr(0, 10), "\x1b[1;30m\r\n\x05");
    // The new files' last flush held what became the reports.
    EXPECT_EQ(fake.flushed["reports/~1.TMP"], fake.files["reports/R.TXT"]);
    EXPECT_EQ(fake.flushed["reports/~2.TMP"], fake.files["reports/R.ANS"]);
    auto at = [&](PlatformCall call, int nth) {
        int seen = 0;
        for (std::size_t i = 0; i < fake.calls.size(); ++i) {
            if (fake.calls[i] == call && ++seen == nth) return i;
        }
        return fake.calls.size();
    };
    EXPECT_LT(at(PlatformCall::Flush, 2), at(PlatformCall::Replace, 1));
    EXPECT_LT(at(PlatformCall::Replace, 2), at(PlatformCall::Console, 4)) << "before Done.";
    EXPECT_EQ(fake.consoleText().back(), "Done.");
}

// A keyboard break noticed after the reports were written keeps the old ones.
TEST_F(RunTest, KeyboardBreakKeepsTheOldReports) {
    fake.files["reports/R.TXT"] = "yesterday's plain report";
    const auto before = fake.files;
    fake.beforeRead = [&](Handle, const std::string& name) {
        if (name == "bbs/CALLERS.LOG") fake.breakRequested = true;
    };
    EXPECT_EQ(run(), 255);
    EXPECT_EQ(fake.files, before);
    EXPECT_EQ(fake.consoleText().back(), "^C");
    EXPECT_EQ(fake.standardOutputText, "");
}

// A report that another program holds open so that it cannot be replaced
// is written over in place; a device is written directly, as always.
TEST_F(RunTest, ReportsThatCannotBeReplaced) {
    FakePlatform reference;
    reference.directories = fake.directories;
    reference.files = fake.files;
    ASSERT_EQ(runTally(reference), 0);

    fake.files["reports/R.ANS"] = std::string(5000, 'o');
    fake.heldOpen = {"reports/R.ANS"};
    fake.devices = {"reports/R.TXT"};
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(fake.files["reports/R.ANS"], reference.files["reports/R.ANS"]);
    EXPECT_EQ(fake.files["reports/R.TXT"], reference.files["reports/R.TXT"]);
    EXPECT_EQ(fake.created, (Lines{"reports/R.TXT"})) << "the held report is never emptied";
    EXPECT_EQ(otherFiles(fake), otherFiles(reference));
    EXPECT_EQ(fake.consoleText().back(), "Done.");
}

// A held report is written over without being emptied first: on a disk
// without room for it to grow (the new file beside it takes what there
// was), the run stops at the replace with a full disk and the old report
// keeps every byte. A new report no longer than the old one needs no room.
TEST_F(RunTest, HeldReportOnAFullDiskKeepsItsBytes) {
    FakePlatform reference;
    reference.directories = fake.directories;
    reference.files = fake.files;
    ASSERT_EQ(runTally(reference), 0);
    const std::size_t newLength = reference.files["reports/R.ANS"].size();
    auto used = [](const FakePlatform& p) {
        std::size_t bytes = 0;
        for (const auto& file : p.files)
            bytes += file.second.size();
        return bytes;
    };
    struct Case {
        std::size_t oldLength;
        int exitCode;
    } cases[] = {{newLength / 2, 101}, {newLength + 100, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.oldLength);
        FakePlatform site;
        site.directories = fake.directories;
        site.files = fake.files;
        const std::string old(c.oldLength, 'o');
        site.files["reports/R.ANS"] = old;
        site.heldOpen = {"reports/R.ANS"};
        // Room for both new files and nothing more.
        site.diskSize = used(site) + newLength + reference.files["reports/R.TXT"].size();
        EXPECT_EQ(runTally(site), c.exitCode);
        if (c.exitCode != 0) {
            EXPECT_EQ(site.files["reports/R.ANS"], old);
            EXPECT_EQ(site.standardOutputText, "Runtime error 101 at 0001:00D0.\r\n");
            EXPECT_EQ(site.consoleText().back().rfind("tally: cannot replace reports/R.ANS: ", 0),
                      0u)
                << site.consoleText().back();
        } else {
            EXPECT_EQ(site.files["reports/R.ANS"], reference.files["reports/R.ANS"]);
        }
        EXPECT_EQ(otherFiles(site), otherFiles(reference));
    }
}

// Where no new file can be made beside a report, the report is made among
// the temporary files and written over the old one only once the run has
// gone through: a run that fails before keeps yesterday's report whole, and
// a full disk fails at the reserve, before any old byte changes.
TEST_F(RunTest, ReportWithoutRoomForANewFileIsWrittenOverAtTheEnd) {
    FakePlatform reference;
    reference.directories = fake.directories;
    reference.files = fake.files;
    ASSERT_EQ(runTally(reference), 0);
    const std::string newPlain = reference.files["reports/R.TXT"];
    const std::string yesterday(50000, 'y'); // longer than the new report

    struct Case {
        const char* what;
        std::function<void(FakePlatform&)> arrange;
        int code;
    } cases[] = {
        {"the run goes through", [](FakePlatform&) {}, 0},
        {"the log is missing", [](FakePlatform& f) { f.files.erase("bbs/CALLERS.LOG"); }, 2},
        {"the disk is full",
         [](FakePlatform& f) { f.failCall(PlatformCall::Reserve, 1, dosError::shortTextWrite); },
         101},
    };
    for (const auto& c : cases) {
        FakePlatform f;
        f.directories = fake.directories;
        f.files = fake.files;
        f.files["reports/R.TXT"] = yesterday;
        f.failCall(PlatformCall::CreateBeside, 1, dosError::accessDenied);
        c.arrange(f);
        EXPECT_EQ(runTally(f), c.code) << c.what;
        EXPECT_EQ(f.files["reports/R.TXT"], c.code == 0 ? newPlain : yesterday) << c.what;
        EXPECT_TRUE(f.created.empty()) << c.what << ": the old report was emptied";
        for (const auto& [name, data] : f.files)
            EXPECT_NE(name.rfind("TEMP/", 0), 0u) << c.what << ": " << name << " is left";
        if (c.code == 0) {
            EXPECT_EQ(f.reserved,
                      (std::vector<std::uint32_t>{static_cast<std::uint32_t>(newPlain.size())}));
        }
    }
}

// A report that could be put in place only by a write this run may not make
// stops the run before the log is read, while both old reports are as they
// were: never after the other report was replaced.
TEST_F(RunTest, ReportThatCannotBePutInPlaceStopsFirst) {
    struct Case {
        const char* what;
        std::function<void(FakePlatform&)> arrange;
        std::string told;
        const char* place;
    } cases[] = {
        {"a read-only plain report", [](FakePlatform& f) { f.readOnly = {"reports/R.TXT"}; },
         "tally: cannot replace reports/R.TXT: access denied", "0001:0030"},
        {"a read-only ANSI report with other names",
         [](FakePlatform& f) {
             f.readOnly = {"reports/R.ANS"};
             f.links = {{"reports/R.ANS", "files/BULLETIN.ANS"}};
             f.directories.insert("files");
         },
         "tally: cannot replace reports/R.ANS: access denied", "0001:0040"},
        {"no report yet where none may be made",
         [](FakePlatform& f) {
             f.files.erase("reports/R.TXT");
             f.files.erase("reports/R.ANS");
             f.readOnly = {"reports"};
         },
         "tally: cannot create reports/R.TXT: access denied", "0001:0030"},
    };
    for (const auto& c : cases) {
        FakePlatform f;
        f.directories = fake.directories;
        f.files = fake.files;
        f.files["reports/R.TXT"] = "yesterday's plain";
        f.files["reports/R.ANS"] = "yesterday's ANSI";
        c.arrange(f);
        const auto before = f.files;
        EXPECT_EQ(runTally(f), 5) << c.what;
        EXPECT_EQ(f.standardOutputText, "Runtime error 005 at " + std::string(c.place) + ".\r\n")
            << c.what;
        EXPECT_EQ(f.consoleText(), (Lines{"TALLY v.2.01", c.told})) << c.what;
        EXPECT_EQ(f.files, before) << c.what;
        EXPECT_EQ(f.openHandleCount(), 0u) << c.what;
    }
    // Where the old report may be written, it is written over at the end.
    FakePlatform f;
    f.directories = fake.directories;
    f.files = fake.files;
    f.files["reports/R.TXT"] = "yesterday's plain";
    f.files["reports/R.ANS"] = "yesterday's ANSI";
    f.readOnly = {"reports"};
    EXPECT_EQ(runTally(f), 0);
    EXPECT_EQ(f.files["reports/R.TXT"].front(), '\x05');
    EXPECT_EQ(f.files["reports/R.ANS"].substr(0, 7), "\x1b[1;30m");
}

// A report with other names (a bulletin hard-linked into a file area) is
// written over in place, so that every name shows the new report.
TEST_F(RunTest, HardLinkedReportIsWrittenOverInPlace) {
    fake.files["reports/R.TXT"] = "yesterday's plain report";
    fake.links = {{"reports/R.TXT", "files/BULLETIN.TXT"}};
    fake.directories.insert("files");
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(fake.files["reports/R.TXT"].front(), '\x05');
    EXPECT_EQ(fake.replacesUnheld, 1) << "only the ANSI report is replaced";
    EXPECT_EQ(fake.files.count("files/BULLETIN.TXT"), 0u) << "the other name is no file of its own";
}

// A report path that the platform refuses to write at all (a named pipe, a
// link that another user could have planted) stops the run before anything
// is written, with the platform's reason.
TEST_F(RunTest, RefusedReportPathStops) {
    fake.files["reports/R.TXT"] = "kept";
    fake.refused["reports/R.TXT"] = "reports/R.TXT is a named pipe";
    EXPECT_EQ(run(), 5);
    EXPECT_EQ(fake.standardOutputText, "Runtime error 005 at 0001:0030.\r\n");
    EXPECT_EQ(fake.consoleText().back(),
              "tally: cannot create reports/R.TXT: reports/R.TXT is a named pipe");
    EXPECT_EQ(fake.files["reports/R.TXT"], "kept");
}

// A report whose name is the one the new file beside it would get (as the
// fake names them, ~1.TMP first) still ends up under that name; the new file
// is never the report itself.
TEST_F(RunTest, ReportNamedLikeItsNewFile) {
    fake.files["TALLY2.CFG"] = configRecord("bbs/", "~2.TMP", "~1.TMP");
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(fake.files["~1.TMP"].front(), '\x05');
    EXPECT_EQ(fake.files["~2.TMP"].substr(0, 10), "\x1b[1;30m\r\n\x05");
    EXPECT_EQ(fake.files.size(), 4u);
}

// A report named like an input in the input's directory, in any letter
// case, is refused whether the input is there in another case or not at
// all: the next run would read the report as that input.
TEST_F(RunTest, ReportNamedLikeAnInputInAnyCaseIsRefused) {
    struct Case {
        const char* what;
        std::string ansi, plain;
        std::map<std::string, std::string> inputs; // replacing the fixture's
        std::string line;
    } cases[] = {
        {"configuration there in small letters",
         "reports/R.ANS",
         "TALLY2.CFG",
         {{"tally2.cfg", ""}},
         "Runtime error 005 at 0001:0030.\r\n"},
        {"log there in small letters",
         "bbs/CALLERS.LOG",
         "reports/R.TXT",
         {{"bbs/callers.log", "**** 03-01-93 start\r\n"}},
         "Runtime error 005 at 0001:0040.\r\n"},
        {"log not there",
         "reports/R.ANS",
         "bbs/Callers.Log",
         {},
         "Runtime error 005 at 0001:0030.\r\n"},
        {"door list not there",
         "reports/R.ANS",
         "door.lst",
         {},
         "Runtime error 005 at 0001:0030.\r\n"},
        {"door list in other letters",
         "Door.Lst",
         "reports/R.TXT",
         {{"DOOR.LST", "Chess\r\n"}},
         "Runtime error 005 at 0001:0040.\r\n"},
    };
    for (const auto& c : cases) {
        FakePlatform f;
        f.directories = fake.directories;
        f.files = c.inputs;
        std::string config = configRecord("bbs/", c.ansi, c.plain);
        f.files[f.files.count("tally2.cfg") ? "tally2.cfg" : "TALLY2.CFG"] = config;
        if (!f.files.count("bbs/callers.log") && std::string(c.what) != "log not there")
            f.files["bbs/CALLERS.LOG"] = "**** 03-01-93 start\r\n";
        const auto before = f.files;
        runTally(f);
        EXPECT_EQ(f.standardOutputText, c.line) << c.what;
        EXPECT_EQ(f.files, before) << c.what;
        if (c.line.find(" 005 ") != std::string::npos) {
            EXPECT_NE(f.consoleText().back().find("it is one of tally's input files"),
                      std::string::npos)
                << c.what << ": " << f.consoleText().back();
        }
    }
}

// A report over the running program's file is refused too.
TEST_F(RunTest, ReportOverTheProgramIsRefused) {
    fake.files["bin/tally"] = "program";
    fake.directories.insert("bin");
    fake.files["TALLY2.CFG"] = configRecord("bbs/", "reports/R.ANS", "bin/tally");
    EXPECT_EQ(runTally(fake, {}, "bin/tally"), 5);
    EXPECT_EQ(fake.files["bin/tally"], "program");
    EXPECT_EQ(fake.consoleText().back(),
              "tally: cannot create bin/tally: it is the running program");
}

// A door list or caller log that is no regular file is refused before it is
// read: a device may never end.
TEST_F(RunTest, InputThatIsNoRegularFileIsRefused) {
    for (const char* input : {"DOOR.LST", "bbs/CALLERS.LOG"}) {
        FakePlatform f;
        f.directories = fake.directories;
        f.files = fake.files;
        f.files[input] = "";
        f.devices = {input};
        EXPECT_EQ(runTally(f), 5) << input;
        EXPECT_EQ(f.standardOutputText, std::string("Runtime error 005 at 0001:00") +
                                            (input[0] == 'D' ? "24" : "28") + ".\r\n");
        EXPECT_EQ(f.consoleText().back(),
                  std::string("tally: cannot read ") + input +
                      ": it is not a regular file (a device, a pipe or a directory)");
        EXPECT_EQ(f.files.count("reports/R.TXT"), 0u) << input;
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

// A request to end the process ends the run as a keyboard break does, with
// the exit code of its signal.
TEST_F(RunTest, RequestToEndEndsLikeABreak) {
    fake.files["reports/R.TXT"] = "yesterday's plain report";
    const auto before = fake.files;
    fake.breakExitCode = 143;
    fake.beforeRead = [&](Handle, const std::string& name) {
        if (name == "bbs/CALLERS.LOG") fake.breakRequested = true;
    };
    EXPECT_EQ(run(), 143);
    EXPECT_EQ(fake.files, before);
}

// Once the first report has taken its place a break no longer ends the
// run: it finishes both and says "Done.".
TEST_F(RunTest, BreakDuringTheReplaceIsHeldOff) {
    fake.files["reports/R.TXT"] = "yesterday's plain report";
    fake.files["reports/R.ANS"] = "yesterday's ANSI report";
    struct BreakAtReplace : FakePlatform {
        std::uint16_t replace(const char* from, const char* target) override {
            breakRequested = true;
            return FakePlatform::replace(from, target);
        }
    } f;
    f.directories = fake.directories;
    f.files = fake.files;
    EXPECT_EQ(runTally(f), 0);
    EXPECT_EQ(f.consoleText().back(), "Done.");
    EXPECT_EQ(f.files["reports/R.TXT"].front(), '\x05');
    EXPECT_EQ(f.files["reports/R.ANS"].substr(0, 10), "\x1b[1;30m\r\n\x05");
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

// --- Arguments -------------------------------------------------------------

// Help and version touch no file at all, in a site or anywhere else.
TEST_F(RunTest, HelpAndVersionOpenNothing) {
    struct Case {
        std::vector<std::string> args;
        std::string shown;
    } cases[] = {
        {{"--help"}, "Usage: tally [--preview | --json]\n"},
        {{"-h"}, "Usage: tally [--preview | --json]\n"},
        {{"--preview", "x", "--help"}, "Usage: tally [--preview | --json]\n"},
        {{"--version"}, "tally 2.01\nLicence: MIT\n"},
    };
    for (const auto& c : cases) {
        FakePlatform site;
        site.files = fake.files;
        EXPECT_EQ(runTally(site, c.args), 0) << c.args[0];
        EXPECT_EQ(site.standardOutputText.rfind(c.shown, 0), 0u) << site.standardOutputText;
        EXPECT_TRUE(site.console.empty()) << c.args[0];
        EXPECT_EQ(site.files, fake.files) << c.args[0];
        EXPECT_TRUE(std::all_of(site.calls.begin(), site.calls.end(), [](PlatformCall call) {
            return call == PlatformCall::Write;
        })) << c.args[0];
    }
    FakePlatform help;
    runTally(help, {"--help"});
#ifdef _WIN32
    const char* manual = "tally-manual.html";
#else
    const char* manual = "man tally";
#endif
    for (const char* told : {"TALLY2.CFG", "current", "--preview", "ignored", manual})
        EXPECT_NE(help.standardOutputText.find(told), std::string::npos) << told;
}

// Arguments that are no option are ignored, as a BBS event may pass some (a
// node number, a DOS switch).
TEST_F(RunTest, OtherArgumentsChangeNothing) {
    ASSERT_EQ(run(), 0);
    const auto reports = fake.files;
    FakePlatform again;
    again.directories = fake.directories;
    again.files = fake.files;
    EXPECT_EQ(runTally(again, {"NODE1", "/B", "/preview"}), 0);
    EXPECT_EQ(again.files, reports);
    EXPECT_EQ(again.consoleText(), fake.consoleText());
}

// A mistyped option stops before anything is opened, whatever else is given.
TEST_F(RunTest, UnknownOptionIsRefused) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--previwe"},
                                                 {"--helpp"},
                                                 {"-V"},
                                                 {"NODE1", "-"},
                                                 {"--preview", "--preview=yes"},
                                                 {"--version", "--verbose"}}) {
        FakePlatform site;
        site.directories = fake.directories;
        site.files = fake.files;
        EXPECT_EQ(runTally(site, args), 2) << args.back();
        EXPECT_EQ(site.consoleText(),
                  (Lines{"tally: unknown option '" + args.back() + "'", "Usage: tally [--preview]",
                         "Try 'tally --help' for more information."}));
        EXPECT_EQ(site.standardOutputText, "");
        EXPECT_EQ(site.files, fake.files) << args.back();
        EXPECT_TRUE(std::all_of(site.calls.begin(), site.calls.end(), [](PlatformCall call) {
            return call == PlatformCall::Console;
        })) << args.back();
    }
}

// The preview makes the run, but only the ANSI report appears, on standard
// output: as the file holds it where that is no terminal; for a terminal
// without the control bytes meant for the BBS (an ENQ makes a terminal
// answer), converted to its encoding, here UTF-8 or, in the C locale, ASCII.
TEST_F(RunTest, PreviewShowsTheAnsiReportAndTouchesNoReport) {
    fake.files["reports/R.ANS"] = "yesterday's ANSI";
    fake.files["reports/R.TXT"] = "yesterday's plain";
    FakePlatform real;
    real.directories = fake.directories;
    real.files = fake.files;
    ASSERT_EQ(runTally(real), 0);
    const std::string ansi = real.files["reports/R.ANS"];
#ifndef _WIN32
    const char* before = std::getenv("LC_ALL");
    const std::string saved = before ? before : "";
    ::setenv("LC_ALL", "C", 1);
#endif

    enum class Shown { Raw, Utf8, OtherEncoding };
    for (Shown kind : {Shown::Raw, Shown::Utf8, Shown::OtherEncoding}) {
        FakePlatform preview;
        preview.directories = fake.directories;
        preview.files = fake.files;
        preview.utf8Terminal = kind == Shown::Utf8;
        preview.standardOutputIsDevice = kind != Shown::Raw;
        const int what = static_cast<int>(kind);
        EXPECT_EQ(runTally(preview, {"--preview"}), 0) << what;
        EXPECT_EQ(preview.files, fake.files) << what;
        EXPECT_TRUE(preview.created.empty()) << what;
        EXPECT_EQ(preview.consoleText(), real.consoleText()) << what;
        const std::string& shown = preview.standardOutputText;
        if (kind == Shown::Raw) {
            EXPECT_EQ(shown, ansi);
            continue;
        }
        EXPECT_EQ(shown.rfind("\x1b[1;30m\r\n\x1b[1;37m", 0), 0u) << shown;
        EXPECT_EQ(shown.substr(shown.size() - 8), "\x1b[0m\r\n\r\n");
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const auto byte = static_cast<unsigned char>(shown[i]);
            if (byte == 0x1b) {
                EXPECT_EQ(shown[i + 1], '[') << what << " at " << i;
            } else if (byte < 32 || byte == 127) {
                EXPECT_TRUE(byte == '\r' || byte == '\n') << what << ": byte " << int(byte);
            }
        }
        if (kind == Shown::Utf8) {
            EXPECT_EQ(shown.find('\xCD'), std::string::npos) << "a bar byte left as it was";
            EXPECT_NE(shown.find("\xE2\x95\xA1"), std::string::npos) << "the bar's end as \u2561";
        }
#ifndef _WIN32
        if (kind == Shown::OtherEncoding) {
            EXPECT_TRUE(std::all_of(shown.begin(), shown.end(), [](char c) {
                return static_cast<unsigned char>(c) < 0x80;
            })) << shown;
            EXPECT_NE(shown.find("NUMBER OF CALLERS  : \x1b[1;36m" + std::string(24, '=') + "+"),
                      std::string::npos)
                << shown;
        }
#endif
    }
#ifndef _WIN32
    if (before)
        ::setenv("LC_ALL", saved.c_str(), 1);
    else
        ::unsetenv("LC_ALL");
#endif
}

// A failure ends the preview as it ends a run.
TEST_F(RunTest, FailedPreviewStopsAsARunDoes) {
    fake.files.erase("bbs/CALLERS.LOG");
    EXPECT_EQ(runTally(fake, {"--preview"}), 2);
    EXPECT_EQ(fake.standardOutputText.rfind("Runtime error 002 at 0001:0050.", 0), 0u)
        << fake.standardOutputText;
    FakePlatform full;
    full.directories = fake.directories;
    full.files = fake.files;
    full.files["bbs/CALLERS.LOG"] = "";
    full.failCall(PlatformCall::Write, 1, 101);
    EXPECT_EQ(runTally(full, {"--preview"}), 101);
    EXPECT_EQ(full.standardOutputText.rfind("Runtime error 101 at 0001:00F0.", 0), 0u)
        << full.standardOutputText;
}

// Every setting the run refuses, the preview refuses too, at the same place
// and with the same exit code, touching no file.
TEST_F(RunTest, PreviewRefusesWhatTheRunRefuses) {
    struct Case {
        const char* what;
        std::function<void(FakePlatform&)> arrange;
    } cases[] = {
        {"a report over the caller log",
         [](FakePlatform& f) {
             f.files["TALLY2.CFG"] = configRecord("bbs/", "reports/R.ANS", "bbs/CALLERS.LOG");
         }},
        {"a report over the door list",
         [](FakePlatform& f) {
             f.files["TALLY2.CFG"] = configRecord("bbs/", "door.lst", "reports/R.TXT");
         }},
        {"a report over the program",
         [](FakePlatform& f) {
             f.files["TALLY2.CFG"] = configRecord("bbs/", "reports/R.ANS", "TALLY");
             f.files["TALLY"] = "the program";
         }},
        {"no directory for the plain report",
         [](FakePlatform& f) {
             f.files["TALLY2.CFG"] = configRecord("bbs/", "reports/R.ANS", "none/R.TXT");
         }},
        {"no directory for the ANSI report",
         [](FakePlatform& f) {
             f.files["TALLY2.CFG"] = configRecord("bbs/", "none/R.ANS", "reports/R.TXT");
         }},
        {"a report that is a directory",
         [](FakePlatform& f) {
             f.files["TALLY2.CFG"] = configRecord("bbs/", "reports", "reports/R.TXT");
         }},
        {"a named pipe",
         [](FakePlatform& f) { f.refused["reports/R.ANS"] = "reports/R.ANS is a named pipe"; }},
        {"a read-only report",
         [](FakePlatform& f) {
             f.files["reports/R.TXT"] = "yesterday's plain";
             f.readOnly = {"reports/R.TXT"};
         }},
    };
    for (const auto& c : cases) {
        FakePlatform real;
        real.directories = fake.directories;
        real.files = fake.files;
        c.arrange(real);
        FakePlatform preview;
        preview.directories = real.directories;
        preview.files = real.files;
        preview.refused = real.refused;
        preview.readOnly = real.readOnly;
        const auto before = real.files;
        const int code = runTally(real, {}, "TALLY");
        ASSERT_NE(code, 0) << c.what;
        EXPECT_EQ(runTally(preview, {"--preview"}, "TALLY"), code) << c.what;
        EXPECT_EQ(preview.standardOutputText, real.standardOutputText) << c.what;
        // The system's words for a directory come only from writing it.
        if (std::string(c.what) != "a report that is a directory") {
            EXPECT_EQ(preview.consoleText(), real.consoleText()) << c.what;
        } else {
            EXPECT_EQ(preview.consoleText().back(),
                      "tally: cannot create reports: it is a directory");
        }
        EXPECT_EQ(preview.files, before) << c.what;
        EXPECT_TRUE(preview.created.empty()) << c.what;
        EXPECT_EQ(preview.openHandleCount(), 0u) << c.what;
    }
}

} // namespace

namespace {

// A counter of 0 keeps its line (a site where no caller came at 2400 still
// shows "2400 BAUD CONNECTS"), and door Z, the last letter, can be the
// most used.
TEST_F(RunTest, ZeroCountsAndTheLastDoorAreReported) {
    fake.files["bbs/CALLERS.LOG"] = "**** 03-01-93 start\r\nCALLER #1 at 9600 baud.\r\n"
                                    "Executed door Z\r\nExecuted door A\r\nExecuted door Z\r\n";
    std::string doors;
    for (char c = 'A'; c <= 'Z'; ++c)
        doors += std::string("Door ") + c + "\r\n";
    fake.files["DOOR.LST"] = doors;
    EXPECT_EQ(run(), 0);
    const std::string& plain = fake.files["reports/R.TXT"];
    EXPECT_NE(plain.find("\r\n2400 BAUD CONNECTS : \xb5 0 (0%)\r\n"), std::string::npos) << plain;
    EXPECT_NE(plain.find("\r\nMOST USED DOOR     : DOOR \"Z\" @ 2 times. (Door Z)\r\n"),
              std::string::npos)
        << plain;
}

} // namespace
