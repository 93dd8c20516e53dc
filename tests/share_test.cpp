/*
 * Pins down the reading and writing of text and record files over Io: where lines end, what Ctrl-Z
 * does, how files are opened and how errors are held. A test assigns a name to a file, opens it,
 * reads or writes, then closes it. Failures do not throw at once but wait in io.pendingError,
 * which tests inspect directly or collect with takeError. Two helpers read a whole file, one
 * through the text buffer and one in place from a read-ahead block, so that their lines can be
 * compared. All but the last test run on the fake platform; that one uses real files in a
 * temporary directory.
 */
#include "share/io.h"
#include "share/record_file.h"
#include "share/text_file.h"
#include "support/fake_platform.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace tally;

namespace {

struct ShareTest : ::testing::Test {
    FakePlatform fake;
    // Takes fake by reference at construction, hence the order of the two members.
    Io io{fake};

    // Every line of a file as readLine yields it, until atEnd.
    std::vector<std::string> linesOf(const std::string& data) {
        // Relies on fake.readAheadSize being 0, which linesInPlace restores, so that this pass
        // goes through the text buffer alone.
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
            // Keeps a reader that never reports its end from looping forever; the overlong list
            // then fails the caller's comparison.
            if (lines.size() > 1000) break;
        }
        // Closed before the error is looked at again, so that a failing read or a failing close
        // both show.
        closeFile(file);
        EXPECT_EQ(io.pendingError, 0);
        return lines;
    }

    // The same as the scan reads them, taken in place where the fake's
    // read-ahead block (aheadSize bytes a fill, 0 for none) holds them whole.
    std::vector<std::string> linesInPlace(const std::string& data, std::size_t aheadSize) {
        // Set before the file is opened, so that the first fill already has the wanted size.
        fake.readAheadSize = aheadSize;
        fake.files["f"] = data;
        TextFile file(io);
        assignShared(file, "f");
        openForReading(file);
        EXPECT_EQ(io.pendingError, 0);
        std::vector<std::string> lines;
        LineText spare;
        while (!atEnd(file)) {
            // Copied into a string of its own at once, because the next call gets the same spare
            // buffer and may refill the block.
            lines.emplace_back(readLineInPlace(file, spare));
            if (lines.size() > 5000) break;
        }
        closeFile(file);
        EXPECT_EQ(io.pendingError, 0);
        // Back to no read-ahead, or a later linesOf in the same test would no longer be an
        // independent reference.
        fake.readAheadSize = 0;
        return lines;
    }
};

// Fill sizes of the read-ahead block that put line ends, CR LF pairs,
// 255-character cuts and Ctrl-Z on and around its edges.
constexpr std::size_t aheadSizes[] = {1, 2, 3, 7, 127, 128, 129, 254, 255, 256, 257, 1000, 65536};

using Lines = std::vector<std::string>;

TEST_F(ShareTest, LineRules) {
    // With 128-byte blocks the CR is the last byte of one block and its LF the first of the next.
    // The LF must still be dropped, or "next" would begin with it.
    const std::string x127(127, 'x');
    // The 45 characters beyond 255 are dropped; they do not become a line of their own.
    const std::string y300(300, 'y');
    // Fills the line exactly. The CR LF after it must still be consumed, or an empty line would
    // appear before "next".
    const std::string z255(255, 'z');
    // A CR ends a line with or without an LF after it, so "a\r\r\nb" holds an empty line between
    // its two CRs. Ctrl-Z ends the file wherever it stands, and what precedes it on its line is
    // kept. The text with a zero byte is built with an explicit length of 5, since a plain literal
    // would stop at the zero.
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
        {"a\nb\r\n", {"a", "b"}},
        {"a\r\nb\nc\r\n", {"a", "b\nc"}},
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

// A file whose first line end is a lone LF is read with LF line ends, where a
// CR, a CR LF pair and a lone LF each end a line (a file converted to LF to
// which CR LF lines were appended); a file whose first line ends at a CR is
// read as ever, a lone LF inside a line included.
TEST_F(ShareTest, LineFeedLineEnds) {
    // The LF lies beyond the 255 characters kept, so the search for the first line end has to go
    // on through the dropped ones.
    const std::string longLf = std::string(300, 'x') + "\nnext\n";
    // Here the LF is byte 255, the last place where it still falls among the first 255 characters.
    const std::string lfAt254 = std::string(254, 'y') + "\n" + std::string(10, 'z') + "\n";
    // Once LF ends lines, CR LF is one end but LF CR is two: in "d\n\re" the LF ends "d" and the
    // CR ends an empty line. In a file that starts with CR LF even a final LF is text, which is
    // why "d\n" keeps it. A Ctrl-Z before any line end finishes the file before the question
    // arises.
    struct Case {
        std::string data;
        Lines lines;
    } cases[] = {
        {"a\nb\nc\n", {"a", "b", "c"}},
        {"a\nb\nc", {"a", "b", "c"}},
        {"a\nb\r\nc", {"a", "b", "c"}},
        {"a\nb\nc\r\nd\n", {"a", "b", "c", "d"}},
        {"a\nb\rc\r\rd\n\re", {"a", "b", "c", "", "d", "", "e"}},
        {"a\r\nb\nc\r\nd\n", {"a", "b\nc", "d\n"}},
        {"\x1a\nb\nc", {}},
        {"a\x1a\nb\nc", {"a"}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"a\nb\x1a\r\nc\n", {"a", "b"}},
        {"\nx\n", {"", "x"}},
        {lfAt254, {std::string(254, 'y'), std::string(10, 'z')}},
        // A first line of 255 characters or more: its LF still decides.
        {longLf, {std::string(255, 'x'), "next"}},
        {std::string(300, 'x') + "\nnext\r\nlast\n", {std::string(255, 'x'), "next", "last"}},
        {std::string(300, 'x') + "\r\nnext\nlast\n", {std::string(255, 'x'), "next\nlast\n"}},
        {"no line end at all", {"no line end at all"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(linesOf(c.data), c.lines) << "data of " << c.data.size() << " bytes";
        // Each case is read in place once for every block size, with the same lines expected as
        // through the text buffer.
        for (std::size_t size : aheadSizes)
            EXPECT_EQ(linesInPlace(c.data, size), c.lines)
                << "data of " << c.data.size() << " bytes, read ahead by " << size;
    }
}

// The line ends are decided on the first line: an LF-only file is read once,
// with no seek back to its start and no byte read twice.
TEST_F(ShareTest, AnLfFileIsReadOnce) {
    std::string data;
    for (int i = 0; i < 400; ++i)
        data += "line " + std::to_string(i) + "\n";
    for (std::size_t size : {std::size_t{0}, std::size_t{7}, std::size_t{65536}}) {
        // Forgets the calls of the pass before, so the count below covers this one alone.
        fake.calls.clear();
        const Lines lines = size ? linesInPlace(data, size) : linesOf(data);
        EXPECT_EQ(lines.size(), 400u);
        EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), PlatformCall::Seek), 0)
            << "read ahead by " << size;
    }
}

// Lines taken in place from the read-ahead block are those the text buffer
// gives, whatever the block's edges cut.
TEST_F(ShareTest, LinesInPlaceAreThoseOfTheTextBuffer) {
    // A fixed seed gives the same logs on every run, so a failure can be repeated from the log
    // number and block size in its message.
    std::mt19937 random(1993);
    // CR and LF are listed twice, so four picks in nine are line ends and CR LF, doubled ends and
    // empty lines turn up often.
    const char alphabet[] = {'a', 'b', ' ', '\r', '\n', '\r', '\n', 'x', 'y'};
    for (int log = 0; log < 60; ++log) {
        std::string data;
        // Every third log has its CRs turned into LFs, so it is read under the LF rules.
        const bool lfOnly = log % 3 == 0;
        while (data.size() < 3000) {
            auto pick = random() % 100;
            // 3 picks in 100 add 200 to 399 characters at once, so some of these runs stay below
            // the limit of 255 and others pass it.
            if (pick < 3) { // a long line, beyond the 255 characters kept
                data.append(200 + random() % 200, 'L');
            } else if (pick < 4 && log % 5 == 1) {
                // Only one log in five may hold a Ctrl-Z, as everything after it goes unread and
                // would weaken the comparison.
                data += '\x1a';
            } else {
                char c = alphabet[random() % sizeof alphabet];
                data += lfOnly && c == '\r' ? '\n' : c;
            }
        }
        const Lines expected = linesOf(data);
        for (std::size_t size : aheadSizes)
            ASSERT_EQ(linesInPlace(data, size), expected)
                << "log " << log << ", read ahead by " << size;
    }
}

TEST_F(ShareTest, LinesInPlaceSeeBytesAppendedMeanwhile) {
    // 5 ends a block right after "first", before its CR LF. With 64 and 65536 the 15 bytes fit
    // into the first fill, so "third" is found only if the reader asks for more once the block is
    // used up.
    for (std::size_t size : {std::size_t{5}, std::size_t{64}, std::size_t{65536}}) {
        fake.readAheadSize = size;
        fake.files["f"] = "first\r\nsecond\r\n";
        TextFile file(io);
        assignShared(file, "f");
        openForReading(file);
        LineText spare;
        EXPECT_EQ(readLineInPlace(file, spare), "first");
        fake.files["f"] += "third\r\n"; // the BBS appends while we read
        Lines rest;
        while (!atEnd(file))
            rest.emplace_back(readLineInPlace(file, spare));
        EXPECT_EQ(rest, (Lines{"second", "third"})) << "read ahead by " << size;
        closeFile(file);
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
    // Repeated to show that the end holds: neither atEnd nor readLine steps past the Ctrl-Z to the
    // bytes behind it.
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
    // Old text has to be cleared by the read, or a caller would take it for a line.
    line.assign("stale");
    readLine(file, line);
    EXPECT_EQ(line.view(), "");
    EXPECT_EQ(io.pendingError, 0);
}

TEST_F(ShareTest, ReadsIn128ByteBlocksAndSeesAppendedBytes) {
    // Seven bytes, far less than one block, so the first read comes back short. That must not be
    // remembered as the end of the file.
    fake.files["f"] = "first\r\n";
    TextFile file(io);
    assignShared(file, "f");
    openForReading(file);
    LineText line;
    readLine(file, line);
    EXPECT_EQ(line.view(), "first");
    fake.files["f"] += "second\r\n"; // the BBS appends while we read
    // atEnd has to try another read here, since the buffer holds nothing more. If it answered
    // true, the appended line would be lost.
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
    // The shared mode applies to the open alone; afterwards 2 is back, so later opens do not
    // inherit it.
    EXPECT_EQ(io.openMode, 2);
    closeFile(file);
    EXPECT_EQ(io.openMode, 2);

    TextFile missing(io);
    assignShared(missing, "nope");
    // Set to something other than 2 so that the check below proves a reset: a failed open leaves 2
    // as well, not the mode found before it.
    io.openMode = 0x40;
    openForReading(missing);
    EXPECT_EQ(io.takeError(), dosError::fileNotFound);
    EXPECT_EQ(missing.mode, FileMode::Closed);
    EXPECT_EQ(io.openMode, 2);
}

TEST_F(ShareTest, FailedReadBecomesThePendingError) {
    fake.files["f"] = std::string(300, 'a');
    // The first block of 128 bytes holds no line end, so the line needs a second read, and that is
    // the one that fails.
    fake.failCall(PlatformCall::Read, 2, dosError::readFault);
    TextFile file(io);
    assignShared(file, "f");
    openForReading(file);
    LineText line;
    readLine(file, line);
    // Looked at without takeError, because the error must still be waiting when check turns it
    // into an exception below.
    EXPECT_EQ(io.pendingError, dosError::readFault);
    EXPECT_TRUE(atEnd(file)); // nothing more is taken while the error waits
    EXPECT_THROW(io.check({1, 2}), RunTimeError);
}

// The sharing bits are used only from the later DOS: deny none for writing is 0x41 there, but
// under version 2 just the access part, 1, is left. ReadWriteCompat has no sharing bits and gives
// 2 in both.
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
        // Changed after io was built, so the version has to be asked for at each call and not kept
        // from the start.
        fake.version = 2;
        setOpenMode(io, c.kind);
        EXPECT_EQ(io.openMode, c.dos2) << int(c.kind);
        fake.version = 5;
        setOpenMode(io, c.kind);
        EXPECT_EQ(io.openMode, c.dos5) << int(c.kind);
    }
    for (std::uint8_t undefined : {std::uint8_t{5}, std::uint8_t{255}}) {
        // A value the table could not leave by accident: neither the default 2 nor a reset to 0
        // would pass.
        io.openMode = 0x40;
        setOpenMode(io, undefined);
        EXPECT_EQ(io.openMode, 0x40);
    }
}

// Where an append open starts writing, for files of given contents.
TEST_F(ShareTest, AppendPoint) {
    std::string z300(300, 'a');
    // Two marks in the last block: writing starts at the first, 270. "NEW" covers bytes 270 to 272
    // and the old bytes from 273 stay, since the file is not cut.
    z300[270] = z300[280] = '\x1a';
    std::string early(300, 'a');
    // Far from the end of 300 bytes, so it is not looked at and the text goes after the last byte.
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
        // Removes what the case before left, so that the missing file is really missing.
        fake.files.erase("f");
        if (c.exists) fake.files["f"] = c.data;
        TextFile file(io);
        assignShared(file, "f");
        openForAppending(file);
        writeText(file, "NEW");
        closeFile(file);
        // takeError also clears the error, so one failing case does not spoil the next, which
        // shares io.
        EXPECT_EQ(io.takeError(), 0) << c.what;
        EXPECT_EQ(fake.files["f"], c.expected) << c.what;
        EXPECT_EQ(io.openMode, 2) << c.what;
    }
}

TEST_F(ShareTest, SharedWritesGoOutABufferAtATime) {
    TextFile file(io);
    assignShared(file, "out");
    openForWriting(file);
    // 130 characters fill the buffer of 128 once. endWrite leaves the other 2 waiting, and only
    // closeFile sends them, so an unclosed file lacks its tail.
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
        // A platform and Io for each case, so the planned failure and its pending error cannot
        // reach the other case.
        FakePlatform local;
        Io localIo(local);
        local.failCall(PlatformCall::Write, 1, c.error);
        TextFile file(localIo);
        assignStandard(file, "report");
        openForWriting(file);
        // More than 128 characters, so a real write happens now and meets the failure without
        // waiting for a close.
        writeText(file, std::string(200, 'r'));
        // Must leave the first error in place. A short write is reported as 101, while a fault of
        // 160 passes through as it is.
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
    // The fake holds just this name of 71 characters, so the open succeeds only if none is cut
    // off.
    std::string longName(71, 'd');
    fake.files[longName] = "x\r\n";
    TextFile file(io);
    assignShared(file, longName);
    openForReading(file);
    EXPECT_EQ(io.pendingError, 0);
    EXPECT_EQ(std::string(file.name), longName);

    TextFile tooLong(io);
    // Cut to 79 characters without an error.
    assignStandard(tooLong, std::string(100, 'e'));
    EXPECT_EQ(std::string(tooLong.name), std::string(79, 'e'));
}

TEST_F(ShareTest, RecordFileReadsWholeRecordsOnly) {
    fake.files["r"] = std::string(10, 'k');
    RecordFile file(io);
    assignRecords(file, "r", 4);
    openRecords(file);
    // 10 bytes make two records of 4; the 2 bytes left over are not counted.
    EXPECT_EQ(recordCount(file), 2u);
    char record[4];
    // Records are numbered from 0, so this is the place after the last whole one, where 2 of the 4
    // bytes remain and the read falls short.
    seekRecord(file, 2);
    readRecord(file, record);
    EXPECT_EQ(io.takeError(), dosError::shortRecordRead);
    closeRecords(file);
    // The read error was taken above, so this shows that closing works after a failed read.
    EXPECT_EQ(io.takeError(), 0);
}

} // namespace

namespace {

// The system platform reads ahead in large blocks; lines that the BBS appends
// after that block was taken must still be read.
TEST(SharedFileOnTheSystem, SeesLinesAppendedDuringTheRead) {
    namespace fs = std::filesystem;
    // Owns the files object that io refers to, so it has to outlive io and is declared first.
    System system = systemPlatform();
    Io io(*system.files);
    // The log lies in a directory of the test's own, removed however the test ends.
    struct TempSite {
        // The file opened below is declared after this object and so is destroyed before the
        // directory is removed.
        fs::path dir = tally::test::makeTempSite("tally-share-");
        ~TempSite() { tally::test::removeTempSite(dir); }
    } site;
    const fs::path log = site.dir / "CALLERS.LOG";
    std::string first;
    for (int i = 0; i < 100; ++i)
        first += "CALLER #" + std::to_string(i) + "\r\n";
    // Binary mode keeps each CR LF as written. The unnamed stream closes at the end of the
    // statement, so all 1190 bytes are in the file before it is opened.
    std::ofstream(log, std::ios::binary) << first;

    TextFile file(io);
    assignShared(file, log.string());
    openForReading(file);
    ASSERT_EQ(io.pendingError, 0);
    int lines = 0;
    LineText line;
    // One line is read before the append, so that the block has already been taken when the file
    // grows.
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
    // The 100 lines written first and the 2 appended, none lost or read twice.
    EXPECT_EQ(lines, 102);
    EXPECT_EQ(last, "appended 2");
    closeFile(file);
}

} // namespace
