#include "share/io.h"
#include "share/record_file.h"
#include "share/text_file.h"
#include "support/fake_platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace tally;

namespace {

struct ShareTest : ::testing::Test {
    FakePlatform fake;
    Io io{fake};

    // Every line of a file as readLine yields it, until atEnd.
    std::vector<std::string> linesOf(const std::string& data) {
        fake.files["f"] = data;
        TextFile file(io);
        assignShared(file, "f");
        openForReading(file);
        EXPECT_EQ(io.pendingError, 0);
        std::vector<std::string> lines;
        while (!atEnd(file)) {
            LineText line;
            readLine(file, line);
            lines.emplace_back(line.view());
            if (lines.size() > 1000) break;
        }
        closeFile(file);
        EXPECT_EQ(io.pendingError, 0);
        return lines;
    }
};

using Lines = std::vector<std::string>;

TEST_F(ShareTest, LineRules) {
    const std::string x127(127, 'x');
    const std::string y300(300, 'y');
    const std::string z255(255, 'z');
    struct Case {
        std::string data;
        Lines lines;
    } cases[] = {
        {"", {}},
        {"abc\r\ndef", {"abc", "def"}},
        {"abc\r\n", {"abc"}},
        {x127 + "\r\nnext\r\n", {x127, "next"}}, // CR is byte 128, LF byte 129
        {y300 + "\r\nx", {std::string(255, 'y'), "x"}},
        {z255 + "\r\nnext", {z255, "next"}},
        {"ab\x1a"
         "cd\r\nef",
         {"ab"}},
        {"a\nb\r\n", {"a\nb"}},
        {"a\rb", {"a", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"\x1a"
         "abc",
         {}},
        {std::string("n\0\t\x80\xff", 5) + "\r\n", {std::string("n\0\t\x80\xff", 5)}},
        {std::string(1000, 'w') + "\r" + "\n" + "after", {std::string(255, 'w'), "after"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(linesOf(c.data), c.lines) << "data of " << c.data.size() << " bytes";
    }
}

TEST_F(ShareTest, AfterCtrlZEveryReadIsEmpty) {
    fake.files["f"] = "ab\x1a"
                      "cd\r\nef\r\n";
    TextFile file(io);
    assignShared(file, "f");
    openForReading(file);
    LineText line;
    readLine(file, line);
    EXPECT_EQ(line.view(), "ab");
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(atEnd(file));
        readLine(file, line);
        EXPECT_EQ(line.view(), "");
    }
    EXPECT_EQ(io.pendingError, 0);
}

TEST_F(ShareTest, ReadingAtTheEndYieldsEmptyTextWithoutError) {
    fake.files["f"] = "";
    TextFile file(io);
    assignShared(file, "f");
    openForReading(file);
    EXPECT_TRUE(atEnd(file));
    LineText line;
    line.assign("stale");
    readLine(file, line);
    EXPECT_EQ(line.view(), "");
    EXPECT_EQ(io.pendingError, 0);
}

TEST_F(ShareTest, ReadsIn128ByteBlocksAndSeesAppendedBytes) {
    fake.files["f"] = "first\r\n";
    TextFile file(io);
    assignShared(file, "f");
    openForReading(file);
    LineText line;
    readLine(file, line);
    EXPECT_EQ(line.view(), "first");
    fake.files["f"] += "second\r\n"; // the BBS appends while we read
    ASSERT_FALSE(atEnd(file));
    readLine(file, line);
    EXPECT_EQ(line.view(), "second");
    EXPECT_TRUE(atEnd(file));
}

TEST_F(ShareTest, SharedOpenUsesDenyNoneAndLeavesCompatMode) {
    fake.files["f"] = "x";
    TextFile file(io);
    assignShared(file, "f");
    openForReading(file);
    EXPECT_EQ(fake.openModes.back(), 0x40);
    EXPECT_EQ(io.openMode, 2);
    closeFile(file);
    EXPECT_EQ(io.openMode, 2);

    TextFile missing(io);
    assignShared(missing, "nope");
    io.openMode = 0x40;
    openForReading(missing);
    EXPECT_EQ(io.takeError(), dosError::fileNotFound);
    EXPECT_EQ(missing.mode, FileMode::Closed);
    EXPECT_EQ(io.openMode, 2);
}

TEST_F(ShareTest, FailedReadBecomesThePendingError) {
    fake.files["f"] = std::string(300, 'a');
    fake.failCall(PlatformCall::Read, 2, dosError::readFault);
    TextFile file(io);
    assignShared(file, "f");
    openForReading(file);
    LineText line;
    readLine(file, line);
    EXPECT_EQ(io.pendingError, dosError::readFault);
    EXPECT_TRUE(atEnd(file)); // nothing more is taken while the error waits
    EXPECT_THROW(io.check({1, 2}), RunTimeError);
}

TEST_F(ShareTest, OpenModeTable) {
    struct Case {
        std::uint8_t kind;
        std::uint8_t dos2;
        std::uint8_t dos5;
    } cases[] = {
        {ReadDenyWrite, 0, 0x20}, {WriteExclusive, 1, 0x11}, {ReadWriteCompat, 2, 2},
        {ReadDenyNone, 0, 0x40},  {WriteDenyNone, 1, 0x41},
    };
    EXPECT_EQ(io.openMode, 2);
    for (const auto& c : cases) {
        fake.version = 2;
        setOpenMode(io, c.kind);
        EXPECT_EQ(io.openMode, c.dos2) << int(c.kind);
        fake.version = 5;
        setOpenMode(io, c.kind);
        EXPECT_EQ(io.openMode, c.dos5) << int(c.kind);
    }
    for (std::uint8_t undefined : {std::uint8_t{5}, std::uint8_t{255}}) {
        io.openMode = 0x40;
        setOpenMode(io, undefined);
        EXPECT_EQ(io.openMode, 0x40);
    }
}

// Where an append open starts writing, for files of given contents.
TEST_F(ShareTest, AppendPoint) {
    std::string z300(300, 'a');
    z300[270] = z300[280] = '\x1a';
    std::string early(300, 'a');
    early[10] = '\x1a';
    std::string first128(128, 'b');
    first128[0] = '\x1a';
    struct Case {
        const char* what;
        bool exists;
        std::string data;
        std::string expected; // after writing "NEW"
    } cases[] = {
        {"missing file", false, "", "NEW"},
        {"empty file", true, "", "NEW"},
        {"Ctrl-Z in the last block", true, z300, z300.substr(0, 270) + "NEW" + z300.substr(273)},
        {"256 bytes, no Ctrl-Z", true, std::string(256, 'c'), std::string(256, 'c') + "NEW"},
        {"Ctrl-Z only in an earlier block", true, early, early + "NEW"},
        {"Ctrl-Z first of 128", true, first128, "NEW" + first128.substr(3)},
    };
    for (const auto& c : cases) {
        fake.files.erase("f");
        if (c.exists) fake.files["f"] = c.data;
        TextFile file(io);
        assignShared(file, "f");
        openForAppending(file);
        writeText(file, "NEW");
        closeFile(file);
        EXPECT_EQ(io.takeError(), 0) << c.what;
        EXPECT_EQ(fake.files["f"], c.expected) << c.what;
        EXPECT_EQ(io.openMode, 2) << c.what;
    }
}

TEST_F(ShareTest, SharedWritesGoOutABufferAtATime) {
    TextFile file(io);
    assignShared(file, "out");
    openForWriting(file);
    writeText(file, std::string(130, 'q'));
    endWrite(file);
    EXPECT_EQ(fake.files["out"].size(), 128u);
    closeFile(file);
    EXPECT_EQ(fake.files["out"], std::string(130, 'q'));
}

TEST_F(ShareTest, StandardFileWithEmptyNameIsStandardOutput) {
    TextFile file(io);
    assignStandard(file, "");
    openForWriting(file);
    writeText(file, "to the screen");
    endWrite(file); // a device gets each write at once
    EXPECT_EQ(fake.standardOutputText, "to the screen");
    closeFile(file);
    EXPECT_EQ(io.pendingError, 0);
    EXPECT_EQ(fake.openHandleCount(), 0u);
}

TEST_F(ShareTest, WriteErrors) {
    struct Case {
        const char* what;
        std::uint16_t error;
        std::uint16_t expected;
    } cases[] = {{"disk full", dosError::shortTextWrite, 101}, {"write fault", 160, 160}};
    for (const auto& c : cases) {
        FakePlatform local;
        Io localIo(local);
        local.failCall(PlatformCall::Write, 1, c.error);
        TextFile file(localIo);
        assignStandard(file, "report");
        openForWriting(file);
        writeText(file, std::string(200, 'r'));
        writeText(file, "later items do nothing");
        EXPECT_EQ(localIo.takeError(), c.expected) << c.what;
    }
}

TEST_F(ShareTest, ClosingAClosedFileIsAnError) {
    TextFile file(io);
    assignStandard(file, "x");
    closeFile(file);
    EXPECT_EQ(io.takeError(), dosError::fileNotOpen);
}

TEST_F(ShareTest, NamesAreCarriedUpTo79Characters) {
    std::string longName(71, 'd');
    fake.files[longName] = "x\r\n";
    TextFile file(io);
    assignShared(file, longName);
    openForReading(file);
    EXPECT_EQ(io.pendingError, 0);
    EXPECT_EQ(std::string(file.name), longName);

    TextFile tooLong(io);
    assignStandard(tooLong, std::string(100, 'e'));
    EXPECT_EQ(std::string(tooLong.name), std::string(79, 'e'));
}

TEST_F(ShareTest, RecordFileReadsWholeRecordsOnly) {
    fake.files["r"] = std::string(10, 'k');
    RecordFile file(io);
    assignRecords(file, "r", 4);
    openRecords(file);
    EXPECT_EQ(recordCount(file), 2u);
    char record[4];
    seekRecord(file, 2);
    readRecord(file, record);
    EXPECT_EQ(io.takeError(), dosError::shortRecordRead);
    closeRecords(file);
    EXPECT_EQ(io.takeError(), 0);
}

} // namespace

namespace {

// The system platform reads ahead in large blocks; lines that the BBS appends
// after that block was taken must still be read.
TEST(SharedFileOnTheSystem, SeesLinesAppendedDuringTheRead) {
    namespace fs = std::filesystem;
    System system = systemPlatform();
    Io io(*system.files);
    fs::path log =
        fs::temp_directory_path() / ("tally-share-" + std::to_string(std::random_device{}()));
    std::string first;
    for (int i = 0; i < 100; ++i)
        first += "CALLER #" + std::to_string(i) + "\r\n";
    std::ofstream(log, std::ios::binary) << first;

    TextFile file(io);
    assignShared(file, log.string());
    openForReading(file);
    ASSERT_EQ(io.pendingError, 0);
    int lines = 0;
    LineText line;
    readLine(file, line);
    ++lines;
    std::ofstream(log, std::ios::binary | std::ios::app) << "appended 1\r\nappended 2\r\n";
    std::string last;
    while (!atEnd(file)) {
        readLine(file, line);
        last.assign(line.view());
        ++lines;
    }
    EXPECT_EQ(io.pendingError, 0);
    EXPECT_EQ(lines, 102);
    EXPECT_EQ(last, "appended 2");
    closeFile(file);
    fs::remove(log);
}

} // namespace
