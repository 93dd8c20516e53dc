// The buffered text file: a generic layer that splits lines and tests for the
// end, over a driver of four handlers stored in the file. Two drivers exist:
// the standard one over the platform's plain calls, and the shared one, which
// opens with the open-mode byte so that a file the BBS holds open can be read.
#pragma once

#include "platform/read_ahead.h"
#include "share/counted_text.h"
#include "share/io.h"

#include <cstdint>
#include <string_view>

namespace tally {

struct TextFile;
using TextHandler = std::uint16_t (*)(TextFile&);

enum class FileMode : std::uint8_t { Closed, Input, Output, AppendRequest };

constexpr std::uint16_t textBufferSize = 128;

struct TextFile {
    explicit TextFile(Io& io) : io(&io) {}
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
    // Input: the next line is the file's first, which decides lineFeedEnds.
    bool firstLine = false;
    // Input: a lone LF also ends a line (see readLineInPlace).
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
void closeFile(TextFile& file);

// The next line: its text up to the first CR or Ctrl-Z, at most 255
// characters (the rest up to the CR is skipped); the line end is the CR and
// an LF right after it. A Ctrl-Z ends the data. When the file's first line
// ends without a CR (at the end of the data or a Ctrl-Z) and its text holds
// an LF, the file was written with LF line ends: it is read again from its
// start, with a lone LF also ending a line.
void readLine(TextFile& file, LineText& line);
// The same without a copy where it can be helped: the text stays in the
// platform's read-ahead block when the whole line is there, otherwise it is
// read into spare. Valid until the next operation on the file.
std::string_view readLineInPlace(TextFile& file, LineText& spare);
bool atEndOfBuffer(TextFile& file);
// True at the end of the data or at a Ctrl-Z; takes no byte. The common case,
// the next byte waiting in the read-ahead block, is answered here.
inline bool atEnd(TextFile& file) {
    const ReadAhead* ahead = file.ahead;
    if (ahead && file.bufferPos == file.bufferEnd && !ahead->usedUp() &&
        file.mode == FileMode::Input && !file.io->pendingError)
        return static_cast<std::uint8_t>(ahead->block[ahead->pos]) == 26; // Ctrl-Z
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
