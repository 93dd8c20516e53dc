// The configuration record, byte for byte as TALLY2.CFG stores it.
#pragma once

#include "share/counted_text.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tally {

class Io;

constexpr std::size_t configRecordSize = 263;
constexpr std::size_t configTextCapacity = 60;
constexpr std::size_t statisticSwitchCount = 19;

// The switches in the record's order; the value is the switch's index.
enum class Statistic : std::uint8_t {
    DoorsUsage,
    FilesDownloaded,
    FilesUploaded,
    MessagesDeleted,
    AnsiSelected,
    ErrorCorrection,
    BulletinsRead,
    CommentsToSysop,
    ChatsRequested,
    NonPublicMessages,
    Connects1200,
    Connects2400,
    Connects9600,
    LocalLogOns,
    PasswordFailures,
    NewUsers,
    DroppedCarriers,
    MostReadBulletin,
    MostUsedDoor,
};

// The record's texts: a length byte and 60 character positions. The bytes
// after the length are kept as stored (they may be left over from an earlier,
// longer value) so that a record read and written again is unchanged.
struct ConfigText {
    std::uint8_t length = 0;
    char text[configTextCapacity] = {};

    // A length byte above 60 lies outside the format; the text is cut to 60.
    std::string_view view() const {
        return {text, length < configTextCapacity ? length : configTextCapacity};
    }
};

struct ReportConfig {
    ConfigText firstText;
    ConfigText logDirectory;
    ConfigText ansiReportPath;
    ConfigText plainReportPath;
    std::array<std::uint8_t, statisticSwitchCount> switches = {};

    // Any non-zero switch byte is on.
    bool shows(Statistic s) const { return switches[static_cast<std::size_t>(s)] != 0; }
};

static_assert(sizeof(ConfigText) == 61, "a record text is 61 bytes");
static_assert(sizeof(ReportConfig) == configRecordSize, "the record is 263 bytes");

// The record is a plain image of the file's first 263 bytes.
void decodeConfig(const std::uint8_t (&bytes)[configRecordSize], ReportConfig& config);
void encodeConfig(const ReportConfig& config, std::uint8_t (&bytes)[configRecordSize]);

// Reads the record from the configuration file at `path`.
void loadConfig(Io& io, std::string_view path, ReportConfig& config);

} // namespace tally
