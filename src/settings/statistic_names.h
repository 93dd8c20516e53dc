// The statistic switches by name, as the setup program's options and its
// printed settings spell them, with a line on what each one shows.
#pragma once

#include "settings/config.h"

#include <array>
#include <optional>
#include <string_view>

namespace tally {

struct StatisticName {
    Statistic statistic;
    std::string_view name;
    std::string_view shows;
};

// One entry per switch, in the record's order.
inline constexpr std::array<StatisticName, statisticSwitchCount> statisticNames = {{
    {Statistic::DoorsUsage, "doors-usage", "door programs started by callers"},
    {Statistic::FilesDownloaded, "files-downloaded", "files downloaded"},
    {Statistic::FilesUploaded, "files-uploaded", "files uploaded"},
    {Statistic::MessagesDeleted, "messages-deleted", "messages deleted"},
    {Statistic::AnsiSelected, "ansi-selected", "callers who chose ANSI graphics"},
    {Statistic::ErrorCorrection, "error-correction", "connects with error correction"},
    {Statistic::BulletinsRead, "bulletins-read", "bulletins read"},
    {Statistic::CommentsToSysop, "comments-to-sysop", "comments left for the sysop"},
    {Statistic::ChatsRequested, "chats-requested", "chats requested with the sysop"},
    {Statistic::NonPublicMessages, "non-public-messages", "non-public messages"},
    {Statistic::Connects1200, "1200", "1200 baud connects"},
    {Statistic::Connects2400, "2400", "2400 baud connects"},
    {Statistic::Connects9600, "9600", "9600 baud connects (and 14400 to 38400 when any)"},
    {Statistic::LocalLogOns, "local-log-ons", "log-ons at the BBS machine itself"},
    {Statistic::PasswordFailures, "password-failures", "wrong passwords given"},
    {Statistic::NewUsers, "new-users", "new users"},
    {Statistic::DroppedCarriers, "dropped-carriers", "calls that ended without a proper log-off"},
    {Statistic::MostReadBulletin, "most-read-bulletin",
     "the most-read bulletin and its share of reads"},
    {Statistic::MostUsedDoor, "most-used-door", "the most-used door, named from DOOR.LST"},
}};

// The table is indexed by the switch, so its order must be the record's.
constexpr bool statisticNamesInRecordOrder() {
    for (std::size_t i = 0; i < statisticNames.size(); ++i) {
        if (static_cast<std::size_t>(statisticNames[i].statistic) != i) return false;
    }
    return true;
}
static_assert(statisticNamesInRecordOrder(), "the names follow the record's order");

// The switch of that name; names are matched exactly.
std::optional<Statistic> findStatistic(std::string_view name);

} // namespace tally
