// The two reports, byte for byte: the plain one and the ANSI one.
#pragma once

#include "analysis/tallies.h"
#include "platform/clock.h"
#include "report/stat_line.h"
#include "settings/config.h"

#include <string>
#include <string_view>

namespace tally {

struct DoorNames;

// A statistic line of the report. `speedName` names the counter of a faster
// speed, which has no switch of its own; any other is named as its switch.
struct StatRow {
    std::string_view label;
    Statistic shownBy;
    std::int32_t CallTallies::*counter;
    bool onlyAboveZero; // the faster speeds appear only once they occur
    std::string_view speedName = {};
};

// In report order; the faster speeds follow 9600 in this order, not by speed.
inline constexpr StatRow statRows[] = {
    {"DOORS USAGE        : ", Statistic::DoorsUsage, &CallTallies::doorsUsed, false},
    {"FILES DOWNLOADED   : ", Statistic::FilesDownloaded, &CallTallies::filesDownloaded, false},
    {"FILES UPLOADED     : ", Statistic::FilesUploaded, &CallTallies::filesUploaded, false},
    {"MESSAGES DELETED   : ", Statistic::MessagesDeleted, &CallTallies::messagesDeleted, false},
    {"ANSI SELECTED      : ", Statistic::AnsiSelected, &CallTallies::ansiSelected, false},
    {"ERROR CORRECTION   : ", Statistic::ErrorCorrection, &CallTallies::errorCorrection, false},
    {"BULLETINS READ     : ", Statistic::BulletinsRead, &CallTallies::bulletinsRead, false},
    {"COMMENTS TO SYSOP  : ", Statistic::CommentsToSysop, &CallTallies::commentsToSysop, false},
    {"CHATS REQUESTED    : ", Statistic::ChatsRequested, &CallTallies::chatsRequested, false},
    {"NON PUBLIC MESSAGES: ", Statistic::NonPublicMessages, &CallTallies::nonPublicMessages, false},
    {"1200 BAUD CONNECTS : ", Statistic::Connects1200, &CallTallies::connects1200, false},
    {"2400 BAUD CONNECTS : ", Statistic::Connects2400, &CallTallies::connects2400, false},
    {"9600 BAUD CONNECTS : ", Statistic::Connects9600, &CallTallies::connects9600, false},
    {"14400 BAUD CONNECTS: ", Statistic::Connects9600, &CallTallies::connects14400, true, "14400"},
    {"19200 BAUD CONNECTS: ", Statistic::Connects9600, &CallTallies::connects19200, true, "19200"},
    {"16800 BAUD CONNECTS: ", Statistic::Connects9600, &CallTallies::connects16800, true, "16800"},
    {"38400 BAUD CONNECTS: ", Statistic::Connects9600, &CallTallies::connects38400, true, "38400"},
    {"LOCAL LOG ONS      : ", Statistic::LocalLogOns, &CallTallies::localLogOns, false},
    {"PASSWORD FAILURES  : ", Statistic::PasswordFailures, &CallTallies::passwordFailures, false},
    {"NEW USERS          : ", Statistic::NewUsers, &CallTallies::newUsers, false},
    {"DROPPED CARRIERS   : ", Statistic::DroppedCarriers, &CallTallies::droppedCarriers, false},
};

// Whether the report has the row's line.
inline bool rowShown(const StatRow& row, const ReportConfig& config, const CallTallies& tallies) {
    return config.shows(row.shownBy) && (!row.onlyAboveZero || tallies.*row.counter > 0);
}

// What the report is made of; none of it changes while it is written.
struct ReportInput {
    const ReportConfig& config;
    const CallTallies& tallies;
    const DoorNames& doors;
    std::string_view bbsName;
    CalendarDate today;
};

// A report's first byte after the ANSI report's opening line, and the marks
// of its last line: control bytes for the BBS that shows it, not text.
constexpr std::string_view reportLeadByte = "\x05";
constexpr std::string_view reportClosingMarks = "\x05\x10";

// A report without the control bytes at its ends, which are meant for the
// BBS: the lead byte after the opening line, and the marks on the last line,
// which is left empty. For showing a report anywhere but on a BBS.
std::string withoutBbsMarks(std::string_view report);

// The program's name and version, as the console and the report show them.
std::string_view programBanner();

// The ANSI report's first line, written while the log is being scanned.
void writeAnsiOpening(TextFile& ansi);

// Everything after the opening, in both reports, one line at a time.
void writeReports(ReportFiles files, const ReportInput& input);

} // namespace tally
