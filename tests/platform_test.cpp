// The system platform on real files.
#include "platform/platform.h"
#include "run/run.h"
#include "support/child.h"
#include "support/fake_platform.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>

namespace fs = std::filesystem;
using namespace tally;

namespace {

struct SystemPlatform : ::testing::Test {
    System system = systemPlatform();
    Files* platform = system.files.get();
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
    std::string contents(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Writes bytes through a new file beside the target and puts it in place.
    std::uint16_t replaceWith(const std::string& target, const std::string& bytes,
                              std::string* created = nullptr) {
        std::string name;
        Handle h = noHandle;
        if (auto e = platform->createBeside(target.c_str(), name, h)) return e;
        if (created) *created = name;
        std::uint16_t written = 0;
        EXPECT_EQ(
            platform->write(h, bytes.data(), static_cast<std::uint16_t>(bytes.size()), written), 0);
        EXPECT_EQ(platform->flush(h), 0);
        EXPECT_EQ(platform->close(h), 0);
        return platform->replace(name.c_str(), target.c_str());
    }
};

// A read that the system fails is an error, not the end of the data.
TEST_F(SystemPlatform, ReadErrorIsAnError) {
    // The process's own memory read from address 0, which nothing maps.
    Handle h = noHandle;
    if (!fs::exists("/proc/self/mem") || platform->open("/proc/self/mem", 0x40, h) != 0)
        GTEST_SKIP() << "no file here that fails to read";
    char buffer[128];
    std::uint16_t got = 1;
    // A read fault here; a system reading it through another layer may call
    // it something else, but never "no data".
    EXPECT_NE(platform->read(h, buffer, sizeof buffer, got), 0);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(platform->close(h), 0);
}

TEST_F(SystemPlatform, DevicesAreTold) {
    put("file", "x");
    Handle h = noHandle;
    ASSERT_EQ(platform->open(path("file").c_str(), 0, h), 0);
    EXPECT_FALSE(platform->isDevice(h));
    EXPECT_EQ(platform->close(h), 0);
    const char* device = fs::exists("/dev/null") ? "/dev/null" : "NUL";
    ASSERT_EQ(platform->open(device, 2, h), 0) << device;
    EXPECT_TRUE(platform->isDevice(h));
    EXPECT_EQ(platform->close(h), 0);
}

// Ctrl-C is noted, not the end of the process, and is acted on at the next
// console line: the run ends with 255.
TEST_F(SystemPlatform, KeyboardBreakEndsTheRunWith255) {
    if (fs::temp_directory_path().has_root_name())
        GTEST_SKIP() << "there a break comes from the console, not from a signal";
    ClockAndBreak& clock = *system.clock;
    EXPECT_FALSE(clock.takeBreak());
    std::raise(SIGINT);
    EXPECT_TRUE(clock.takeBreak());
    EXPECT_FALSE(clock.takeBreak()) << "a break is taken once";
    std::raise(SIGINT);
    fs::path before = fs::current_path();
    fs::current_path(dir);
    EXPECT_EQ(runTally(system.platform()), 255);
    fs::current_path(before);
    EXPECT_FALSE(clock.takeBreak());
    EXPECT_TRUE(fs::is_empty(dir));
}

// Devices are no files to replace.
TEST_F(SystemPlatform, DevicesAreOtherKinds) {
    const char* device = fs::temp_directory_path().has_root_name() ? "NUL" : "/dev/null";
    EXPECT_EQ(platform->fileKind(device), Files::FileKind::Other) << device;
}

// The replaced file keeps the old one's permission bits.
TEST_F(SystemPlatform, ReplaceKeepsThePermissions) {
    put("report", "old bytes");
    fs::permissions(dir / "report",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const auto mode = fs::status(dir / "report").permissions();
    ASSERT_EQ(replaceWith(path("report"), "new"), 0);
    EXPECT_EQ(contents(dir / "report"), "new");
    EXPECT_EQ(fs::status(dir / "report").permissions(), mode);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// Where the process may write anything, a read-only file shows nothing.
TEST_F(SystemPlatform, ReadOnlyTargetIsRefused) {
    std::string name;
    Handle h = noHandle;
    put("locked", "kept");
    fs::permissions(dir / "locked", fs::perms::owner_read);
    if (!std::ofstream(dir / "locked", std::ios::app)) {
        EXPECT_EQ(platform->createBeside(path("locked").c_str(), name, h), dosError::accessDenied);
        EXPECT_EQ(contents(dir / "locked"), "kept");
    }
    fs::permissions(dir / "locked", fs::perms::owner_all);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// A report path that is a symbolic link: the file it names is replaced, in
// its own directory, and the link stays a link.
TEST_F(SystemPlatform, ReplaceThroughASymbolicLink) {
    fs::create_directory(dir / "real");
    put("real/report", "old");
    std::error_code made;
    fs::create_symlink(fs::path("real") / "report", dir / "link", made);
    if (made) GTEST_SKIP() << "no symbolic links here";
    std::string created;
    ASSERT_EQ(replaceWith(path("link"), "new", &created), 0);
    EXPECT_EQ(fs::path(created).parent_path(), dir / "real");
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(contents(dir / "real/report"), "new");
    // A link to a file not there yet makes that file.
    fs::create_symlink(fs::path("real") / "later", dir / "dangling");
    ASSERT_EQ(replaceWith(path("dangling"), "now"), 0);
    EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
    EXPECT_EQ(contents(dir / "real/later"), "now");
}

// Owner and group stay the old file's where the process may set them.
TEST_F(SystemPlatform, ReplaceKeepsTheOwner) {
#ifdef _WIN32
    GTEST_SKIP() << "a file's owner and group are POSIX's";
#endif
    put("report", "old");
    std::string chown = "chown 4321:4322 \"" + path("report") + "\" 2>/dev/null";
    if (tally::test::shell(chown) != 0) GTEST_SKIP() << "this process may not give files away";
    ASSERT_EQ(replaceWith(path("report"), "new"), 0);
    std::string owner = "test \"$(stat -c %u:%g \"" + path("report") + "\")\" = 4321:4322";
    EXPECT_EQ(tally::test::shell(owner), 0);
}

// The fake can fail each call, refuses to remove or replace an open file,
// and keeps a file held by another program from being replaced.
TEST(FakeReplace, ActsAsWindowsDoes) {
    FakePlatform fake;
    fake.directories = {"d"};
    fake.files["d/report"] = "old";
    std::string name;
    Handle h = noHandle;
    ASSERT_EQ(fake.createBeside("d/report", name, h), 0);
    EXPECT_EQ(directoryOf(name), "d");
    std::uint16_t written = 0;
    ASSERT_EQ(fake.write(h, "new", 3, written), 0);
    EXPECT_EQ(fake.remove(name.c_str()), dosError::sharingViolation);
    EXPECT_EQ(fake.replace(name.c_str(), "d/report"), dosError::sharingViolation);
    ASSERT_EQ(fake.flush(h), 0);
    EXPECT_EQ(fake.flushed[name], "new");
    ASSERT_EQ(fake.close(h), 0);
    fake.heldOpen = {"d/report"};
    EXPECT_EQ(fake.replace(name.c_str(), "d/report"), dosError::sharingViolation);
    fake.heldOpen.clear();
    ASSERT_EQ(fake.replace(name.c_str(), "d/report"), 0);
    EXPECT_EQ(fake.files, (std::map<std::string, std::string>{{"d/report", "new"}}));
    EXPECT_EQ(fake.createBeside("none/report", name, h), dosError::pathNotFound);

    for (PlatformCall call : {PlatformCall::CreateBeside, PlatformCall::Flush,
                              PlatformCall::Replace, PlatformCall::Remove}) {
        FakePlatform f;
        f.failCall(call, 1, dosError::writeFault);
        f.files["report"] = "old";
        std::uint16_t e = 0;
        Handle handle = noHandle;
        std::string created = "x";
        if (call == PlatformCall::CreateBeside) e = f.createBeside("report", created, handle);
        if (call == PlatformCall::Flush) e = f.flush(standardOutput);
        if (call == PlatformCall::Replace) e = f.replace("report", "other");
        if (call == PlatformCall::Remove) e = f.remove("report");
        EXPECT_EQ(e, dosError::writeFault) << int(call);
        EXPECT_EQ(f.files.size(), 1u) << int(call);
    }
}

} // namespace
