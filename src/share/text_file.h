// The buffered text file: a generic layer that splits lines and tests for the
// end, over a driver of four handlers stored in the file. Two drivers exist:
// the standard one over the platform's plain calls, and the shared one, which
// opens with the open-mode byte so that a file the BBS holds open can be read.
#pragma once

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
void closeFile(TextFile& file);

void readLine(TextFile& file, LineText& line);
bool atEnd(TextFile& file);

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
