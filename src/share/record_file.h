// A file of fixed-size records, opened with the open-mode byte: the
// configuration record and the caller log measured in bytes.
#pragma once

#include "share/io.h"

#include <cstdint>
#include <string_view>

namespace tally {

struct RecordFile {
    explicit RecordFile(Io& ioState) : io(&ioState) {}
    Io* io;
    Handle handle = noHandle;
    bool open = false;
    std::uint16_t recordSize = 1;
    char name[fileNameSize] = {};
};

void assignRecords(RecordFile& file, std::string_view name, std::uint16_t recordSize);
void openRecords(RecordFile& file);
void seekRecord(RecordFile& file, std::uint32_t record);
// A record that arrives short fails with error 100.
void readRecord(RecordFile& file, void* record);
// The size in records, found by moving to the end and back.
std::uint32_t recordCount(RecordFile& file);
void closeRecords(RecordFile& file);

} // namespace tally
