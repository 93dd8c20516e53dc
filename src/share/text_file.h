// The buffered text file: a generic layer that splits lines and tests for the
// end, over a driver of four handlers stored in the file. Two drivers exist:
// the standard one over the platform's plain calls, and the shared one, which
// opens with the open-mode byte so that a file the BBS holds open can be read.
#pragma once

#include "platform/read_ahead.h"
#include "share/counted_text.h"
#include "share/io.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tally {

struct TextFile;
using TextHandler = std::uint16_t (*)(TextFile&);

enum class FileMode : std::uint8_t { Closed, Input, Output, AppendRequest };

constexpr std::uint16_t textBufferSize = 128;

struct TextFile {
    explicit TextFile(Io& ioState) : io(&ioState) {}
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    Io* io;
    Handle handle = noHandle;
    FileMode mode = FileMode::Closed;
    std::uint16_t bufferSize = textBufferSize;
    std::uint16_t bufferPos = 0;
    std::uint16_t bufferEnd = 0;
    // Input: the index of the buffer's first Ctrl-Z, or bufferEnd; set with
    // each fill.
    std::uint16_t textEnd = 0;
    std::uint8_t* bufferRef = buffer;
    // Input: the platform's read-ahead block of the file, when it lends it;
    // a line that lies whole in it is taken from there in place.
    ReadAhead* ahead = nullptr;
    // Input: the next line is the file's first, whose end decides lineFeedEnds.
    bool firstLine = false;
    // Input: the file has LF line ends: a CR, a CR LF pair and a lone LF each
    // end a line (see readLine).
    bool lineFeedEnds = false;
    TextHandler openHandler = nullptr;
    TextHandler transferHandler = nullptr;
    TextHandler flushHandler = nullptr;
    TextHandler closeHandler = nullptr;
    char name[fileNameSize] = {};
    std::uint8_t buffer[textBufferSize] = {};
};

// Binding: opens nothing.
void assignStandard(TextFile& file, std::string_view name);
void assignShared(TextFile& file, std::string_view name);

// Generic operations. Each leaves its outcome pending for the caller's I/O check.
void openForReading(TextFile& file);
void openForWriting(TextFile& file);
void openForAppending(TextFile& file);
// Output, through the standard driver, to a file already created on the
// handle; closing it forces it onto the disk first.
void openNewFile(TextFile& file, Handle handle);
// Output to `transfer` alone, which takes the buffer's waiting bytes and
// empties it: nothing is opened, flushed or closed.
void openOutputTo(TextFile& file, TextHandler transfer);
void closeFile(TextFile& file);

// The next line: its text up to the first CR or Ctrl-Z, at most 255
// characters (the rest up to the CR is skipped); the line end is the CR and
// an LF right after it. A Ctrl-Z ends the data. A file whose first line end,
// the first CR or LF before any Ctrl-Z, is a lone LF was written with LF
// line ends: in it a lone LF also ends a line. Otherwise a lone LF is a
// character of its line.
void readLine(TextFile& file, LineText& line);
// The same without a copy where it can be helped: the text stays in the
// platform's read-ahead block when the whole line is there, otherwise it is
// read into spare. Valid until the next operation on the file.
inline std::string_view readLineInPlace(TextFile& file, LineText& spare);

// The line rules, stated once for every reader of a text file: the general
// reader, the in-place take and the scan's fast ways, which keep their own
// loops but take each decision from here.
namespace textLayer {

constexpr std::uint8_t carriageReturn = 13;
constexpr std::uint8_t lineFeed = 10;
constexpr std::uint8_t endOfText = 26; // Ctrl-Z: the data ends before it

// The characters kept of a line; the rest up to its end is skipped.
constexpr std::size_t cut = 255;
static_assert(cut <= LineText::capacity, "a line's kept characters fit its text");

// A CR ends a line, and so does an LF in a file with LF line ends.
constexpr bool endsLine(std::uint8_t c, bool lineFeedEnds) {
    return c == carriageReturn || (lineFeedEnds && c == lineFeed);
}

// The kept characters of a line of `length`.
constexpr std::size_t keptOf(std::size_t length) {
    return length < cut ? length : cut;
}

// Whether a text of `length` characters at `offset` in its line stands in
// the line's kept characters.
constexpr bool withinCut(std::size_t offset, std::size_t length) {
    return offset + length <= cut;
}

// The size of the line end `end` followed by `next`: an LF right after a CR
// belongs to the line end.
constexpr std::size_t endSize(std::uint8_t end, std::uint8_t next) {
    return 1 + std::size_t{end == carriageReturn && next == lineFeed};
}

// The same for the line end at `at`, whose CR has the byte after it.
inline std::size_t endSizeAt(const char* at) {
    return static_cast<std::uint8_t>(*at) == carriageReturn
               ? endSize(carriageReturn, static_cast<std::uint8_t>(at[1]))
               : 1;
}

// How many of the n bytes at p may end lines now: a CR as the last byte
// does not yet, as its LF may follow in the next read.
inline std::size_t knownEnds(const char* p, std::size_t n) {
    return n && static_cast<std::uint8_t>(p[n - 1]) == carriageReturn ? n - 1 : n;
}

// Where the data of the read-ahead block ends from its position on: at the
// first Ctrl-Z, else at the block's end. Looked for once per block (again
// should the position have passed it).
inline std::size_t textEndOf(ReadAhead& ahead) {
    if (ahead.textEnd < ahead.pos || ahead.textEnd == ReadAhead::unknown) {
        const char* p = ahead.block + ahead.pos;
        const void* eot = std::memchr(p, endOfText, ahead.unread());
        ahead.textEnd =
            eot ? ahead.pos + static_cast<std::size_t>(static_cast<const char*>(eot) - p)
                : ahead.end;
    }
    return ahead.textEnd;
}

// The place of the first line end among the n bytes at p (endsLine); n when
// there is none. The LF is looked for first: a file with LF line ends may
// hold no CR at all, and a search for one would then run over the rest of
// the block each line.
inline std::size_t lineEndIn(const char* p, std::size_t n, bool lineFeedEnds) {
    std::size_t stop = n;
    if (lineFeedEnds) {
        if (const void* lf = std::memchr(p, lineFeed, stop))
            stop = static_cast<std::size_t>(static_cast<const char*>(lf) - p);
    }
    if (const void* cr = std::memchr(p, carriageReturn, stop))
        stop = static_cast<std::size_t>(static_cast<const char*>(cr) - p);
    return stop;
}

// The line of the read-ahead block in place, when the block holds it whole:
// its end (a CR with the byte after it, an LF where that ends lines, or the
// Ctrl-Z) lies in the block. False when it does not, or when the text buffer
// still holds bytes, which come first.
inline bool takeLineInPlace(TextFile& file, std::string_view& line, bool& endedAtLineFeed) {
    ReadAhead* ahead = file.ahead;
    if (!ahead || file.bufferPos != file.bufferEnd || ahead->usedUp()) return false;
    const char* p = ahead->block + ahead->pos;
    const std::size_t n = ahead->unread();
    const std::size_t beforeEot = textEndOf(*ahead) - ahead->pos;
    const std::size_t known = beforeEot < n ? beforeEot : knownEnds(p, n);
    const std::size_t stop = lineEndIn(p, known, file.lineFeedEnds);
    std::size_t next = stop; // where the next line starts
    if (stop == known) {
        if (beforeEot == n) return false; // the line goes on beyond the block
    } else {
        next = stop + endSizeAt(p + stop);
    }
    endedAtLineFeed = stop < known && static_cast<std::uint8_t>(p[stop]) == lineFeed;
    line = std::string_view(p, keptOf(stop));
    ahead->pos += next;
    return true;
}

} // namespace textLayer

// readLineInPlace for any line: the first of a file, one through the text
// buffer, one after an error.
std::string_view readLineAnyWay(TextFile& file, LineText& spare);

// Inline, as the scan reads every line with it: a line of the read-ahead
// block in the middle of a file costs no call.
inline std::string_view readLineInPlace(TextFile& file, LineText& spare) {
    std::string_view line;
    bool endedAtLineFeed = false;
    if (!file.firstLine && !file.flushHandler && file.mode == FileMode::Input &&
        !file.io->pendingError && textLayer::takeLineInPlace(file, line, endedAtLineFeed))
        return line;
    return readLineAnyWay(file, spare);
}

// The read-ahead block when the next line starts in it and may be taken from
// it in place, as readLineInPlace would; else nullptr. A caller that takes
// lines from the block itself moves its position past them. Bytes the text
// buffer still holds are given back to the block they were taken from, so
// that the lines after a block edge are taken in place again at once.
inline ReadAhead* blockInPlace(TextFile& file) {
    ReadAhead* ahead = file.ahead;
    if (!ahead || file.firstLine || file.flushHandler || file.mode != FileMode::Input ||
        file.io->pendingError)
        return nullptr;
    if (const std::size_t held = file.bufferEnd - file.bufferPos) {
        if (ahead->pos < held || std::memcmp(ahead->block + (ahead->pos - held),
                                             file.bufferRef + file.bufferPos, held) != 0)
            return nullptr;
        ahead->pos -= held;
        ahead->textEnd = ReadAhead::unknown;
        file.bufferPos = file.bufferEnd;
    }
    return ahead->usedUp() ? nullptr : ahead;
}

// atEnd when the next byte is not waiting in the read-ahead block.
bool atEndOfBuffer(TextFile& file);

// True at the end of the data or at a Ctrl-Z; takes no byte. The common case,
// the next byte waiting in the read-ahead block, is answered here.
inline bool atEnd(TextFile& file) {
    const ReadAhead* ahead = file.ahead;
    if (ahead && file.bufferPos == file.bufferEnd && !ahead->usedUp() &&
        file.mode == FileMode::Input && !file.io->pendingError)
        return static_cast<std::uint8_t>(ahead->block[ahead->pos]) == textLayer::endOfText;
    return atEndOfBuffer(file);
}

// One write operation of several items: items after a failure do nothing.
void writeText(TextFile& file, std::string_view text);
void writeByte(TextFile& file, std::uint8_t byte);
void writeRepeated(TextFile& file, std::uint8_t byte, std::uint64_t count);
void writeLineEnd(TextFile& file);
// Ends a write operation: the driver's flush handler, when there is one.
void endWrite(TextFile& file);

// Places the file position where appended text begins: on the first Ctrl-Z
// of the last 128-byte block, or at the end of the file.
void seekAppendPoint(Io& io, Handle handle);

} // namespace tally
