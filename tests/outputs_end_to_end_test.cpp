// The built programs with every output set, as the README's nightly job runs
// them: tlinst names the outputs, tally writes them, and Debian's tools check
// what it wrote (where they run: not inside wine).
#include "report/html_page.h"
#include "support/python_checks.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <string>

namespace fs = std::filesystem;
using tally::test::readFile;
using tally::test::runProgram;
using tally::test::writeFile;

namespace {

#ifdef TLINST_BINARY

// Every file of the site, by its path inside it.
std::map<std::string, std::string> siteFiles(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), dir).generic_string()] = readFile(entry.path());
    }
    return files;
}

struct NightlySite : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = tally::test::makeTempSite("tally-nightly-");
        const fs::path data = fs::path(TALLY_TEST_DATA) / "mixed";
        fs::copy_file(data / "CALLERS.LOG", dir / "CALLERS.LOG");
        fs::copy_file(data / "DOOR.LST", dir / "DOOR.LST");
        fs::create_directories(dir / "web");
        auto r = runProgram(dir, TLINST_BINARY,
                            "--ansi-report REPORT.ANS --plain-report REPORT.TXT --show all "
                            "--bbs-name \"Harbor Lights\" --json-report COUNTS.JSON "
                            "--html-report web/STATS.HTML");
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    void TearDown() override { tally::test::removeTempSite(dir); }
};

TEST_F(NightlySite, WritesAllFourOutputs) {
    auto r = runProgram(dir, TALLY_BINARY);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    const std::string ansi = readFile(dir / "REPORT.ANS");
    EXPECT_EQ(readFile(dir / "web" / "STATS.HTML"), tally::htmlPage(ansi, "Harbor Lights"));
    const auto counts = nlohmann::json::parse(readFile(dir / "COUNTS.JSON"));
    EXPECT_EQ(counts["bbsName"], "Harbor Lights");
    EXPECT_EQ(counts["logSize"], fs::file_size(dir / "CALLERS.LOG"));
    EXPECT_EQ(siteFiles(dir).size(), 7u) << "no new file is left";

    // --json gives the same counts on standard output and touches no file.
    const auto before = siteFiles(dir);
    auto json = runProgram(dir, TALLY_BINARY, "--json");
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(nlohmann::json::parse(json.out), counts);
    EXPECT_EQ(siteFiles(dir), before);

    if (!tally::test::hostToolsRun())
        GTEST_SKIP() << "python3 and Chromium are the build machine's";
    EXPECT_EQ(tally::test::countsSchemaProblems(dir / "COUNTS.JSON"), "");
    const fs::path work = dir.parent_path() / "browser";
    fs::create_directories(work);
    auto page = tally::test::runSupportScript(dir.parent_path(), "browser_check.py",
                                              {work.string(), (dir / "web" / "STATS.HTML").string(),
                                               "plain:" + (dir / "REPORT.TXT").string(),
                                               "0,15,24,#ffffff,#000000", "3,0,5,#ffffff,#000000",
                                               "3,21,21,#55ffff,#000000"});
    EXPECT_EQ(page.exitCode, 0) << page.out;
}

// tlinst refuses an output on an input or on another output, and changes
// nothing; tally, given such a file all the same, stops before it writes.
TEST_F(NightlySite, RefusedPathsChangeNothing) {
    ASSERT_EQ(runProgram(dir, TALLY_BINARY).exitCode, 0);
    const auto before = siteFiles(dir);
    for (const char* args :
         {"--json-report REPORT.TXT", "--html-report ./callers.log", "--json-report tally2.cfg",
          "--html-report COUNTS.JSON", "--json-report web/../report.ans"}) {
        auto r = runProgram(dir, TLINST_BINARY, args);
        EXPECT_EQ(r.exitCode, 2) << args;
        EXPECT_NE(r.err.find("nothing is written"), std::string::npos) << args << r.err;
        EXPECT_EQ(siteFiles(dir), before) << args;
    }

    // A page whose directory has gone: tally stops before the log is read
    // and every output keeps yesterday's file.
    fs::rename(dir / "web", dir / "gone");
    auto r = runProgram(dir, TALLY_BINARY);
    EXPECT_EQ(r.exitCode, 3) << r.out;
    EXPECT_EQ(r.out, "Runtime error 003 at 0001:0044.\r\n");
    fs::rename(dir / "gone", dir / "web");
    EXPECT_EQ(siteFiles(dir), before);
}

#endif

} // namespace
