/*
 * Reads records by number from a file, leaving failures in Io instead of returning them. The order
 * is assign, open, then seek, read or count, and close. While an error is pending, seeking,
 * reading and counting do nothing, so a caller can run several steps and check once; opening and
 * closing still act.
 */
#include "share/record_file.h"

#include <string>

namespace tally {

// recordSize must not be zero, because recordCount divides by it.
void assignRecords(RecordFile& file, std::string_view name, std::uint16_t recordSize) {
    copyFileName(file.name, name);
    file.recordSize = recordSize;
    file.handle = noHandle;
    file.open = false;
}

void openRecords(RecordFile& file) {
    Io& io = *file.io;
    if (file.open) closeRecords(file);
    Handle handle = noHandle;
    // Uses whatever mode byte is set now, so setOpenMode has to come first; opening a shared text
    // file resets that byte.
    if (auto e = io.files.open(file.name, io.openMode, handle)) {
        io.fail(e);
        return;
    }
    file.handle = handle;
    file.open = true;
}

void seekRecord(RecordFile& file, std::uint32_t record) {
    Io& io = *file.io;
    if (io.pendingError) return;
    if (!file.open) return io.fail(dosError::fileNotOpen);
    std::uint32_t position = 0;
    // Records count from 0: record 3 of 128 bytes each starts at byte 384.
    std::uint64_t distance = std::uint64_t(record) * file.recordSize;
    if (auto e = io.files.seek(file.handle, static_cast<std::int32_t>(distance), SeekOrigin::Start,
                               position))
        io.fail(e);
}

void readRecord(RecordFile& file, void* record) {
    Io& io = *file.io;
    if (io.pendingError) return;
    if (!file.open) return io.fail(dosError::fileNotOpen);
    std::uint16_t got = 0;
    if (auto e = io.files.read(file.handle, record, file.recordSize, got)) return io.fail(e);
    // No platform call failed here, so the words are supplied.
    if (got != file.recordSize)
        io.fail(dosError::shortRecordRead,
                "cannot read " + std::string(file.name) + ": the file is too short");
}

std::uint32_t recordCount(RecordFile& file) {
    Io& io = *file.io;
    if (io.pendingError) return 0;
    if (!file.open) {
        io.fail(dosError::fileNotOpen);
        return 0;
    }
    std::uint32_t here = 0, end = 0, back = 0;
    if (auto e = io.files.seek(file.handle, 0, SeekOrigin::Current, here)) {
        io.fail(e);
        return 0;
    }
    if (auto e = io.files.seek(file.handle, 0, SeekOrigin::End, end)) {
        io.fail(e);
        return 0;
    }
    if (auto e =
            io.files.seek(file.handle, static_cast<std::int32_t>(here), SeekOrigin::Start, back)) {
        io.fail(e);
        return 0;
    }
    // A trailing part of a record is not counted: 1000 bytes in records of 128 give 7. Since
    // failures also return 0, only pendingError tells them from an empty file.
    return end / file.recordSize;
}

void closeRecords(RecordFile& file) {
    Io& io = *file.io;
    if (!file.open) return io.fail(dosError::fileNotOpen);
    // Cleared before the close, so a failed close is not tried again.
    file.open = false;
    if (auto e = io.files.close(file.handle)) io.fail(e);
}

} // namespace tally
