/*
 * Moves the configuration record between file, bytes and struct by plain copying, which works
 * because the struct is unpadded and holds only single bytes. Loading reads one record from the
 * start and leaves whatever follows it unread.
 */
#include "settings/config.h"

#include "settings/file_names.h"
#include "share/check_segments.h"
#include "share/io.h"
#include "share/record_file.h"

#include <cstring>

namespace tally {

namespace {
constexpr std::uint16_t segment = checkSegment::config;
}

void decodeConfig(const std::uint8_t (&bytes)[configRecordSize], ReportConfig& config) {
    std::memcpy(&config, bytes, configRecordSize);
}

void encodeConfig(const ReportConfig& config, std::uint8_t (&bytes)[configRecordSize]) {
    std::memcpy(bytes, &config, configRecordSize);
}

void loadConfig(Io& io, std::string_view path, ReportConfig& config) {
    RecordFile file(io);
    assignRecords(file, path, configRecordSize);
    setOpenMode(io, ReadDenyNone);
    openRecords(file);
    io.check({segment, 0x0010});
    seekRecord(file, 0);
    io.check({segment, 0x0020});
    std::uint8_t bytes[configRecordSize];
    readRecord(file, bytes);
    io.check({segment, 0x0030});
    decodeConfig(bytes, config);
    closeRecords(file);
    io.check({segment, 0x0040});
}

std::string callerLogPath(const ReportConfig& config) {
    std::string path(config.logDirectory.view());
    // A directory of C:\LOGS gives C:\LOGSCALLERS.LOG, so the configured text has to end with its
    // own separator.
    return path.append(callerLogFileName);
}

} // namespace tally
