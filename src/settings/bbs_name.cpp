#include "settings/bbs_name.h"

#include "share/check_segments.h"
#include "share/io.h"
#include "share/record_file.h"

#include <algorithm>

namespace tally {

namespace {

constexpr std::uint16_t segment = checkSegment::bbsName;

constexpr std::string_view builtInName = TALLY_BBS_NAME;
static_assert(builtInName.size() <= configTextCapacity,
              "the report header holds a BBS name of 60 characters");

} // namespace

std::optional<std::string_view> trailerName(std::string_view afterRecord) {
    if (afterRecord.size() <= bbsNameTag.size() ||
        afterRecord.substr(0, bbsNameTag.size()) != bbsNameTag)
        return std::nullopt;
    std::string_view counted = afterRecord.substr(bbsNameTag.size());
    std::size_t length = static_cast<unsigned char>(counted[0]);
    length = std::min({length, configTextCapacity, counted.size() - 1});
    return counted.substr(1, length);
}

std::size_t trailerLength(std::string_view afterRecord) {
    if (!trailerName(afterRecord)) return 0;
    return std::min(afterRecord.size(), bbsNameTrailerSize);
}

std::string encodeTrailer(std::string_view name) {
    std::string trailer(bbsNameTag);
    trailer += static_cast<char>(name.size());
    trailer += name;
    trailer.resize(bbsNameTrailerSize, '\0');
    return trailer;
}

std::optional<unsigned char> controlCharacterIn(std::string_view name) {
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127) return byte;
    }
    return std::nullopt;
}

std::string_view builtInBbsName() {
    return builtInName;
}

void loadBbsName(Io& io, std::string_view path, BbsName& name) {
    name.assign(builtInName);
    RecordFile file(io);
    assignRecords(file, path, 1);
    setOpenMode(io, ReadDenyNone);
    openRecords(file);
    io.check({segment, 0x0010});
    const std::uint32_t size = recordCount(file);
    io.check({segment, 0x0020});
    if (size > configRecordSize) {
        seekRecord(file, configRecordSize);
        io.check({segment, 0x0030});
        char trailer[bbsNameTrailerSize];
        const std::size_t afterRecord = size - configRecordSize;
        file.recordSize = static_cast<std::uint16_t>(std::min(afterRecord, bbsNameTrailerSize));
        // A file that has shrunk since it was measured ends the run as a short
        // record does.
        readRecord(file, trailer);
        io.check({segment, 0x0040});
        if (auto stored = trailerName({trailer, file.recordSize})) name.assign(*stored);
    }
    closeRecords(file);
    io.check({segment, 0x0050});
}

} // namespace tally
