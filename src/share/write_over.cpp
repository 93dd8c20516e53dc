#include "share/write_over.h"

namespace tally {

namespace {

std::uint16_t copyAll(Files& files, Handle source, Handle target) {
    char block[16 * 1024];
    for (;;) {
        std::uint16_t got = 0, written = 0;
        if (auto e = files.read(source, block, sizeof block, got)) return e;
        if (got == 0) return 0;
        if (auto e = files.write(target, block, got, written)) return e;
        if (written < got) return dosError::shortTextWrite;
    }
}

} // namespace

std::uint16_t writeOver(Files& files, const char* from, const char* to) {
    Handle source = noHandle, target = noHandle;
    if (auto e = files.open(from, 0, source)) return e;
    std::uint32_t size = 0, start = 0;
    std::uint16_t error = files.seek(source, 0, SeekOrigin::End, size);
    if (error == 0) error = files.seek(source, 0, SeekOrigin::Start, start);
    if (error == 0) error = files.openInPlace(to, target);
    if (error == 0) error = files.reserve(target, size);
    if (error == 0) error = copyAll(files, source, target);
    if (error == 0) error = files.truncate(target);
    if (error == 0) error = files.flush(target);
    if (target != noHandle) {
        std::uint16_t closed = files.close(target);
        if (error == 0) error = closed;
    }
    files.close(source);
    return error;
}

} // namespace tally
