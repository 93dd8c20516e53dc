#include "share/text_file.h"

#include <cstring>

namespace tally {

namespace {

using textLayer::carriageReturn;
using textLayer::endOfText;
using textLayer::lineFeed;
constexpr int noData = -1;

Files& platformOf(TextFile& file) {
    return file.io->files;
}

// Fills the used-up buffer; the next byte, or noData at the end of the data
// or when the fill failed.
int refillBuffer(TextFile& file) {
    if (auto e = file.transferHandler(file)) {
        file.io->fail(e);
        return noData;
    }
    if (file.bufferPos == file.bufferEnd) return noData;
    // Where the text of this buffer ends: a Ctrl-Z is rare, so it is looked
    // for once per buffer rather than once per line.
    const std::uint8_t* start = file.bufferRef + file.bufferPos;
    const void* eot = std::memchr(start, endOfText, file.bufferEnd - file.bufferPos);
    file.textEnd =
        eot ? static_cast<std::uint16_t>(static_cast<const std::uint8_t*>(eot) - file.bufferRef)
            : file.bufferEnd;
    return file.bufferRef[file.bufferPos];
}

// The next byte without taking it.
inline int peekByte(TextFile& file) {
    if (file.bufferPos != file.bufferEnd) return file.bufferRef[file.bufferPos];
    return refillBuffer(file);
}

// How many of the next n bytes of the buffer are line text: up to the first
// line end or Ctrl-Z.
std::size_t textRunLength(const TextFile& file, std::size_t n) {
    const std::size_t beforeEot = file.textEnd - file.bufferPos;
    return textLayer::lineEndIn(reinterpret_cast<const char*>(file.bufferRef + file.bufferPos),
                                beforeEot < n ? beforeEot : n, file.lineFeedEnds);
}

// Whether the file is open in `mode` with no error pending; else the error
// a wrong mode gives is made pending.
bool readyFor(TextFile& file, FileMode mode) {
    if (file.io->pendingError) return false;
    if (file.mode != mode) {
        file.io->fail(file.mode == FileMode::Closed ? dosError::fileNotOpen
                      : mode == FileMode::Input     ? dosError::fileNotOpenForInput
                                                    : dosError::fileNotOpenForOutput);
        return false;
    }
    return true;
}

// Writes the waiting bytes; a system that takes fewer is a full disk.
std::uint16_t writeWaiting(TextFile& file) {
    std::uint16_t count = file.bufferPos;
    file.bufferPos = 0;
    file.bufferEnd = 0;
    if (count == 0) return 0;
    std::uint16_t written = 0;
    if (auto e = platformOf(file).write(file.handle, file.bufferRef, count, written)) return e;
    return written < count ? dosError::shortTextWrite : 0;
}

std::uint16_t readBlock(TextFile& file) {
    std::uint16_t got = 0;
    file.bufferPos = 0;
    file.bufferEnd = 0;
    if (auto e = platformOf(file).read(file.handle, file.bufferRef, file.bufferSize, got)) return e;
    file.bufferEnd = got;
    return 0;
}

void open(TextFile& file, FileMode mode) {
    if (file.mode == FileMode::Input || file.mode == FileMode::Output) closeFile(file);
    file.mode = mode;
    file.bufferPos = 0;
    file.bufferEnd = 0;
    file.ahead = nullptr;
    file.firstLine = mode == FileMode::Input;
    file.lineFeedEnds = false;
    if (auto e = file.openHandler(file)) {
        file.io->fail(e);
        file.mode = FileMode::Closed;
        return;
    }
    // Both drivers read through the platform's plain read, which serves the
    // read-ahead block; so a line may be taken from that block directly.
    if (file.mode == FileMode::Input) file.ahead = platformOf(file).readAheadOf(file.handle);
}

// The line through the text buffer, a buffer at a time: at block edges, and
// on a platform that does not read ahead.
std::string_view readLineBuffered(TextFile& file, LineText& line, bool& endedAtLineFeed) {
    line.length = 0;
    endedAtLineFeed = false;
    // The kept text, up to the line end or Ctrl-Z. Whole runs of the buffer
    // are copied at once.
    int byte;
    for (;;) {
        if (file.bufferPos == file.bufferEnd && (byte = peekByte(file)) == noData) break;
        const std::uint8_t* start = file.bufferRef + file.bufferPos;
        std::size_t available = file.bufferEnd - file.bufferPos;
        std::size_t room = textLayer::cut - line.length;
        std::size_t n = available < room ? available : room;
        std::size_t taken = textRunLength(file, n);
        std::memcpy(line.text + line.length, start, taken);
        line.length = static_cast<std::uint8_t>(line.length + taken);
        file.bufferPos = static_cast<std::uint16_t>(file.bufferPos + taken);
        if (taken < n) {
            byte = start[taken]; // the line end or Ctrl-Z that ends the text
            break;
        }
        if (line.length == textLayer::cut) {
            byte = peekByte(file);
            break;
        }
    }
    // The line end, after the rest of a long line; the LF of a CR LF pair is
    // looked for also when it starts the next buffer.
    while (byte != noData && byte != endOfText) {
        if (textLayer::endsLine(static_cast<std::uint8_t>(byte), file.lineFeedEnds)) {
            ++file.bufferPos;
            const int next = byte == carriageReturn ? peekByte(file) : noData;
            if (next != noData && textLayer::endSize(static_cast<std::uint8_t>(byte),
                                                     static_cast<std::uint8_t>(next)) == 2)
                ++file.bufferPos;
            endedAtLineFeed = byte == lineFeed;
            break;
        }
        // The rest of a long line, a run of the buffer at a time.
        std::size_t skipped = textRunLength(file, file.bufferEnd - file.bufferPos);
        file.bufferPos = static_cast<std::uint16_t>(file.bufferPos + skipped);
        byte = peekByte(file);
    }
    return line.view();
}

std::uint16_t nothingToDo(TextFile&) {
    return 0;
}

// Output from an empty buffer through these handlers, with no flush.
void startOutput(TextFile& file, TextHandler transfer, TextHandler close) {
    file.mode = FileMode::Output;
    file.bufferPos = 0;
    file.bufferEnd = 0;
    file.transferHandler = transfer;
    file.flushHandler = nullptr;
    file.closeHandler = close;
}

// --- The standard driver: the platform's plain calls, compatibility mode.

std::uint16_t standardClose(TextFile& file) {
    // The standard streams belong to the process, not to the file.
    if (file.handle <= standardOutput) return 0;
    return platformOf(file).close(file.handle);
}

std::uint16_t standardOpen(TextFile& file) {
    Files& platform = platformOf(file);
    bool console = file.name[0] == '\0';
    std::uint16_t result = 0;
    Handle handle = noHandle;
    file.closeHandler = standardClose;
    file.flushHandler = nullptr;
    switch (file.mode) {
    case FileMode::Input:
        file.transferHandler = readBlock;
        if (console)
            handle = standardInput;
        else
            result = platform.open(file.name, 0, handle);
        break;
    case FileMode::Output:
        file.transferHandler = writeWaiting;
        if (console)
            handle = standardOutput;
        else
            result = platform.create(file.name, handle);
        break;
    case FileMode::AppendRequest: // the program appends only through the shared driver
    case FileMode::Closed:
        return dosError::fileNotOpen;
    }
    if (result) return result;
    file.handle = handle;
    // A character device gets each write at once.
    if (file.mode == FileMode::Output && platform.isDevice(handle))
        file.flushHandler = writeWaiting;
    return 0;
}

// A new file that is to replace another reaches the disk before it is let go.
std::uint16_t closeToDisk(TextFile& file) {
    Files& platform = platformOf(file);
    std::uint16_t flushed = platform.flush(file.handle);
    std::uint16_t closed = platform.close(file.handle);
    return flushed ? flushed : closed;
}

// --- The shared driver: opens with the open-mode byte.

std::uint16_t sharedRead(TextFile& file) {
    return readBlock(file);
}
std::uint16_t sharedWrite(TextFile& file) {
    return writeWaiting(file);
}
// Text written to a shared file reaches it only a buffer at a time.
std::uint16_t sharedFlush(TextFile&) {
    return 0;
}

std::uint16_t sharedClose(TextFile& file) {
    // What the close says is not examined: the data is already out.
    platformOf(file).close(file.handle);
    file.bufferPos = 0;
    file.bufferEnd = 0;
    setOpenMode(*file.io, ReadWriteCompat);
    return 0;
}

Handle rawOpen(Io& io) {
    io.shareError = 0;
    Handle handle = noHandle;
    if (auto e = io.files.open(io.shareName, io.openMode, handle)) {
        io.shareError = e;
        return noHandle;
    }
    return handle;
}

Handle rawCreate(Io& io) {
    Handle handle = noHandle;
    if (auto e = io.files.create(io.shareName, handle)) {
        io.shareError = e;
        return noHandle;
    }
    return handle;
}

std::uint16_t sharedOpen(TextFile& file) {
    Io& io = *file.io;
    file.closeHandler = sharedClose;
    file.flushHandler = sharedFlush;
    copyFileName(io.shareName, file.name);
    switch (file.mode) {
    case FileMode::Input:
        setOpenMode(io, ReadDenyNone);
        file.handle = rawOpen(io);
        file.transferHandler = sharedRead;
        file.flushHandler = nullptr; // nothing to flush after a line read
        break;
    case FileMode::Output:
        file.handle = rawCreate(io);
        file.transferHandler = sharedWrite;
        break;
    case FileMode::AppendRequest:
        // Whatever made the open fail, the append creates the file.
        setOpenMode(io, ReadWriteCompat);
        file.handle = rawOpen(io);
        if (file.handle == noHandle)
            file.handle = rawCreate(io);
        else
            seekAppendPoint(io, file.handle);
        file.mode = FileMode::Output;
        file.transferHandler = sharedWrite;
        break;
    case FileMode::Closed:
        break;
    }
    file.bufferPos = 0;
    file.bufferEnd = 0;
    std::uint16_t result = file.handle == noHandle ? io.shareError : 0;
    setOpenMode(io, ReadWriteCompat);
    return result;
}

} // namespace

void assignStandard(TextFile& file, std::string_view name) {
    copyFileName(file.name, name);
    file.handle = noHandle;
    file.mode = FileMode::Closed;
    file.bufferSize = textBufferSize;
    file.bufferRef = file.buffer;
    file.openHandler = standardOpen;
}

void assignShared(TextFile& file, std::string_view name) {
    Io& io = *file.io;
    copyFileName(io.shareName, name);
    file.handle = noHandle;
    file.mode = FileMode::Closed;
    file.bufferSize = textBufferSize;
    file.bufferRef = file.buffer;
    file.openHandler = sharedOpen;
    std::memcpy(file.name, io.shareName, fileNameSize);
}

void openForReading(TextFile& file) {
    open(file, FileMode::Input);
}
void openForWriting(TextFile& file) {
    open(file, FileMode::Output);
}
void openForAppending(TextFile& file) {
    open(file, FileMode::AppendRequest);
}

void openNewFile(TextFile& file, Handle handle) {
    if (file.mode == FileMode::Input || file.mode == FileMode::Output) closeFile(file);
    file.handle = handle;
    startOutput(file, writeWaiting, closeToDisk);
}

void openOutputTo(TextFile& file, TextHandler transfer) {
    file.openHandler = nothingToDo;
    startOutput(file, transfer, nothingToDo);
}

void closeFile(TextFile& file) {
    if (file.mode != FileMode::Input && file.mode != FileMode::Output)
        return file.io->fail(dosError::fileNotOpen);
    // A failed last write is the error told, though the file is closed anyway.
    if (file.mode == FileMode::Output) {
        if (auto e = file.transferHandler(file)) file.io->fail(e);
    }
    std::uint16_t closed = file.closeHandler(file);
    file.mode = FileMode::Closed;
    file.ahead = nullptr;
    if (closed) file.io->fail(closed);
}

std::string_view readLineAnyWay(TextFile& file, LineText& spare) {
    if (!readyFor(file, FileMode::Input)) {
        spare.length = 0;
        return spare.view();
    }
    // The first line ends at the first CR or LF; which of them it was
    // decides how the rest is read, so nothing is read twice.
    if (file.firstLine) file.lineFeedEnds = true;
    std::string_view line;
    bool endedAtLineFeed = false;
    if (!textLayer::takeLineInPlace(file, line, endedAtLineFeed))
        line = readLineBuffered(file, spare, endedAtLineFeed);
    if (file.firstLine) {
        file.firstLine = false;
        file.lineFeedEnds = endedAtLineFeed;
    }
    if (file.flushHandler && !file.io->pendingError) {
        if (auto e = file.flushHandler(file)) file.io->fail(e);
    }
    return line;
}

void readLine(TextFile& file, LineText& line) {
    std::string_view text = readLineInPlace(file, line);
    if (text.data() != line.text) line.assign(text);
}

bool atEndOfBuffer(TextFile& file) {
    if (!readyFor(file, FileMode::Input)) return true;
    // Looked at in the read-ahead block, so that the text buffer stays empty
    // for the next line in place.
    if (file.ahead && file.bufferPos == file.bufferEnd && !file.ahead->usedUp())
        return static_cast<std::uint8_t>(file.ahead->block[file.ahead->pos]) == endOfText;
    int byte = peekByte(file);
    return byte == noData || byte == endOfText;
}

void writeText(TextFile& file, std::string_view text) {
    if (!readyFor(file, FileMode::Output)) return;
    std::size_t done = 0;
    while (done < text.size()) {
        std::size_t room = file.bufferSize - file.bufferPos;
        std::size_t n = text.size() - done < room ? text.size() - done : room;
        std::memcpy(file.bufferRef + file.bufferPos, text.data() + done, n);
        file.bufferPos = static_cast<std::uint16_t>(file.bufferPos + n);
        done += n;
        if (file.bufferPos == file.bufferSize) {
            if (auto e = file.transferHandler(file)) return file.io->fail(e);
        }
    }
}

void writeByte(TextFile& file, std::uint8_t byte) {
    char c = static_cast<char>(byte);
    writeText(file, std::string_view(&c, 1));
}

void writeRepeated(TextFile& file, std::uint8_t byte, std::uint64_t count) {
    char run[textBufferSize];
    std::memset(run, byte, sizeof run);
    while (count > 0 && !file.io->pendingError) {
        std::size_t n = count < sizeof run ? static_cast<std::size_t>(count) : sizeof run;
        writeText(file, std::string_view(run, n));
        count -= n;
    }
}

void writeLineEnd(TextFile& file) {
    writeText(file, "\r\n");
}

void endWrite(TextFile& file) {
    if (file.io->pendingError || file.mode != FileMode::Output || !file.flushHandler) return;
    if (auto e = file.flushHandler(file)) file.io->fail(e);
}

void seekAppendPoint(Io& io, Handle handle) {
    Files& platform = io.files;
    std::uint32_t position = 0;
    // When a call fails the append starts at the end of the file, where it
    // can overwrite nothing.
    auto toEnd = [&] { platform.seek(handle, 0, SeekOrigin::End, position); };
    if (platform.seek(handle, 0, SeekOrigin::End, position)) return;
    io.sharePosition = static_cast<std::int32_t>(position) - 1;
    if (io.sharePosition < 0) return;
    io.sharePosition &= ~std::int32_t(127);
    if (platform.seek(handle, io.sharePosition, SeekOrigin::Start, position)) return toEnd();
    std::uint8_t block[textBufferSize];
    std::uint16_t got = 0;
    if (platform.read(handle, block, sizeof block, got)) return toEnd();
    for (std::uint16_t i = 0; i < got && block[i] != endOfText; ++i)
        ++io.sharePosition;
    if (platform.seek(handle, io.sharePosition, SeekOrigin::Start, position)) toEnd();
}

} // namespace tally
