// The configuration record, byte for byte as TALLY2.CFG stores it.
#pragma once

#include "share/counted_text.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tally {

class Io;

// The capacity of every text of the configuration, and of the BBS name.
constexpr std::size_t configTextCapacity = 60;

// The switches in the record's order; the value is the switch's index.
//
// Adding a switch is a change of the file format: each switch is one byte of
// the record, so the record grows by one byte, and every existing TALLY2.CFG
// is then one byte short and stops the run with runtime error 100 until it is
// written again. Add it before Count, and decide how old files are to be read
// before doing so.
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
    Count // not a switch: the number of them
};

constexpr std::size_t statisticSwitchCount = static_cast<std::size_t>(Statistic::Count);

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

constexpr std::size_t configTextCount = 4;
constexpr std::size_t configRecordSize =
    configTextCount * (1 + configTextCapacity) + statisticSwitchCount;

struct ReportConfig {
    ConfigText firstText;
    ConfigText logDirectory;
    ConfigText ansiReportPath;
    ConfigText plainReportPath;
    std::array<std::uint8_t, statisticSwitchCount> switches = {};

    // Any non-zero switch byte is on.
    bool shows(Statistic s) const { return switches[static_cast<std::size_t>(s)] != 0; }
};

static_assert(sizeof(ConfigText) == 1 + configTextCapacity, "a record text is 61 bytes");
static_assert(sizeof(ReportConfig) == configRecordSize, "the record is its fields, unpadded");
static_assert(configRecordSize == 263,
              "TALLY2.CFG holds a 263-byte record: another size is another file format (see "
              "Statistic)");

// The record is a plain image of the file's first 263 bytes.
void decodeConfig(const std::uint8_t (&bytes)[configRecordSize], ReportConfig& config);
void encodeConfig(const ReportConfig& config, std::uint8_t (&bytes)[configRecordSize]);

// Reads the record from the configuration file at `path`.
void loadConfig(Io& io, std::string_view path, ReportConfig& config);

// The caller log as the configuration names it: the log directory joined to
// CALLERS.LOG as they stand, with no separator put between them.
std::string callerLogPath(const ReportConfig& config);

} // namespace tally
