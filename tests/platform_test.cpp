// The system platform on real files.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;
using namespace tally;

namespace {

struct SystemPlatform : ::testing::Test {
    std::unique_ptr<Platform> platform = systemPlatform();
    fs::path dir;

    void SetUp() override {
        std::random_device random;
        dir = fs::temp_directory_path() / ("tally-platform-" + std::to_string(random()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) { return (dir / name).string(); }
    void put(const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    void append(const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary | std::ios::app) << bytes;
    }
};

TEST_F(SystemPlatform, OpenErrorsInDosTerms) {
    fs::create_directory(dir / "sub");
    put("file", "x");
    struct Case {
        std::string name;
        std::uint16_t error;
    } cases[] = {
        {path("missing"), dosError::fileNotFound},
        {path("nodir/missing"), dosError::pathNotFound},
        {path("file/below"), dosError::pathNotFound},
        {path("sub"), dosError::accessDenied}, // a directory is no file
    };
    for (const auto& c : cases) {
        Handle h = 0;
        EXPECT_EQ(platform->open(c.name.c_str(), 0x40, h), c.error) << c.name;
        EXPECT_EQ(h, noHandle) << c.name;
    }
    Handle h = noHandle;
    EXPECT_EQ(platform->create(path("nodir/new").c_str(), h), dosError::pathNotFound);
}

// Reads are served from a large block, yet bytes appended after the block
// was taken are still seen once it is used up.
TEST_F(SystemPlatform, ReadAheadSeesAppendedBytes) {
    put("log", std::string(1000, 'a'));
    Handle h = noHandle;
    ASSERT_EQ(platform->open(path("log").c_str(), 0x40, h), 0);
    char buffer[128];
    std::uint16_t got = 0;
    std::string seen;
    ASSERT_EQ(platform->read(h, buffer, sizeof buffer, got), 0);
    seen.append(buffer, got);
    append("log", std::string(500, 'b'));
    do {
        ASSERT_EQ(platform->read(h, buffer, sizeof buffer, got), 0);
        seen.append(buffer, got);
    } while (got > 0);
    EXPECT_EQ(seen, std::string(1000, 'a') + std::string(500, 'b'));
    append("log", "late\r\n");
    ASSERT_EQ(platform->read(h, buffer, sizeof buffer, got), 0);
    EXPECT_EQ(std::string(buffer, got), "late\r\n");
    EXPECT_EQ(platform->close(h), 0);
}

TEST_F(SystemPlatform, SeekAndWriteRespectWhatWasRead) {
    put("f", "0123456789");
    Handle h = noHandle;
    ASSERT_EQ(platform->open(path("f").c_str(), 2, h), 0);
    char buffer[4];
    std::uint16_t got = 0;
    ASSERT_EQ(platform->read(h, buffer, 3, got), 0);
    std::uint32_t at = 0;
    ASSERT_EQ(platform->seek(h, 0, SeekOrigin::Current, at), 0);
    EXPECT_EQ(at, 3u);
    std::uint16_t written = 0;
    ASSERT_EQ(platform->write(h, "xy", 2, written), 0);
    EXPECT_EQ(written, 2);
    ASSERT_EQ(platform->seek(h, 0, SeekOrigin::End, at), 0);
    EXPECT_EQ(at, 10u);
    EXPECT_EQ(platform->close(h), 0);
    std::ifstream in(dir / "f", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "012xy56789");
}

TEST_F(SystemPlatform, LetterCaseAndSameFile) {
    put("Callers.Log", "x");
    put("CALLERS.log", "y");
    EXPECT_EQ(platform->matchLetterCase(path("Callers.Log")), path("Callers.Log"));
    std::string found = platform->matchLetterCase(path("CALLERS.LOG"));
    // On a file system that ignores case the exact name is there already.
    if (found != path("CALLERS.LOG")) {
        EXPECT_EQ(found, path("CALLERS.log"));
    }
    EXPECT_EQ(platform->matchLetterCase(path("none.txt")), path("none.txt"));
    EXPECT_TRUE(platform->sameFile(path("Callers.Log").c_str(), path("Callers.Log").c_str()));
    EXPECT_FALSE(platform->sameFile(path("Callers.Log").c_str(), path("none.txt").c_str()));
}

} // namespace
