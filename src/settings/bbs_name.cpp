/*
 * Takes the BBS name and the raw bytes after the record from the configuration file. Loading sets
 * the built-in name first and replaces it only when an entry holds one, so a file that ends at the
 * record still yields a name. The check offsets rise with the file steps, so a failure tells which
 * step it was.
 */
#include "settings/bbs_name.h"

#include "share/check_segments.h"
#include "share/io.h"
#include "share/record_file.h"

#include <algorithm>
#include <utility>

namespace tally {

namespace {

constexpr std::uint16_t segment = checkSegment::bbsName;

constexpr std::string_view builtInName = TALLY_BBS_NAME;
static_assert(builtInName.size() <= configTextCapacity,
              "the report header holds a BBS name of 60 characters");

} // namespace

std::optional<std::string_view> trailerName(std::string_view afterRecord) {
    return settingValue(afterRecord, bbsNameTag);
}

std::string encodeTrailer(std::string_view name) {
    return encodeSetting(bbsNameTag, name);
}

std::optional<unsigned char> controlCharacterIn(std::string_view name) {
    for (char c : name) {
        // Where char is signed, bytes from 128 up would be negative and count as below 32 without
        // the cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127) return byte;
    }
    return std::nullopt;
}

std::string_view builtInBbsName() {
    return builtInName;
}

void loadSiteSettings(Io& io, std::string_view path, SiteSettings& settings) {
    settings.bbsName.assign(builtInName);
    settings.afterRecord.clear();
    RecordFile file(io);
    // Records of one byte make the count below the file's size in bytes.
    assignRecords(file, path, 1);
    setOpenMode(io, ReadDenyNone);
    openRecords(file);
    io.check({segment, 0x0010});
    const std::uint32_t size = recordCount(file);
    io.check({segment, 0x0020});
    if (size > configRecordSize) {
        seekRecord(file, configRecordSize);
        io.check({segment, 0x0030});
        // A 300-byte file gives 300 - 263 = 37 bytes; the cap of 65273 fits the 16-bit record
        // size.
        std::string afterRecord(std::min<std::size_t>(size - configRecordSize, afterRecordLimit),
                                '\0');
        file.recordSize = static_cast<std::uint16_t>(afterRecord.size());
        // A file that has shrunk since it was measured ends the run as a short
        // record does.
        readRecord(file, afterRecord.data());
        io.check({segment, 0x0040});
        // The view points into afterRecord, so the name is copied before the move below. An entry
        // of length zero gives an empty name.
        if (auto stored = trailerName(afterRecord)) settings.bbsName.assign(*stored);
        settings.afterRecord = std::move(afterRecord);
    }
    closeRecords(file);
    io.check({segment, 0x0050});
}

void loadBbsName(Io& io, std::string_view path, BbsName& name) {
    SiteSettings settings;
    loadSiteSettings(io, path, settings);
    name = settings.bbsName;
}

} // namespace tally
