/*
 * Copies a file over an existing one through two handles, block by block; each step runs only
 * while the error is still 0, so the first failure skips to the closes.
 */
#include "share/write_over.h"

#include <algorithm>

namespace tally {

namespace {

// At most `size` bytes: the new file is what was written, no more.
std::uint16_t copyWritten(Files& files, Handle source, Handle target, std::uint32_t size) {
    char block[16 * 1024];
    while (size > 0) {
        std::uint16_t got = 0, written = 0;
        // The block size keeps the count within 16 bits: with full reads, 40000 bytes go as 16384,
        // 16384 and 7232.
        auto want = static_cast<std::uint16_t>(std::min<std::uint32_t>(size, sizeof block));
        if (auto e = files.read(source, block, want, got)) return e;
        // Without this exit a source shorter than size would loop forever.
        if (got == 0) return 0;
        if (auto e = files.write(target, block, got, written)) return e;
        if (written < got) return dosError::shortTextWrite;
        size -= got;
    }
    return 0;
}

} // namespace

std::uint16_t writeOver(Files& files, const char* from, const char* to) {
    Handle source = noHandle, target = noHandle;
    std::uint32_t size = 0;
    if (auto e = files.openWritten(from, source, size)) return e;
    std::uint16_t error = files.openInPlace(to, target);
    if (error == 0) error = files.reserve(target, size);
    if (error == 0) error = copyWritten(files, source, target, size);
    if (error == 0) error = files.truncate(target);
    if (error == 0) error = files.flush(target);
    if (target != noHandle) {
        std::uint16_t closed = files.close(target);
        // A failed close counts only when nothing failed earlier.
        if (error == 0) error = closed;
    }
    files.close(source);
    return error;
}

} // namespace tally
