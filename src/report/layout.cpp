#include "report/layout.h"

#include "analysis/tallies.h"
#include "report/format.h"
#include "settings/config.h"
#include "settings/doors.h"
#include "share/text_file.h"

namespace tally {

namespace {

constexpr std::uint8_t leadByte = 5;
constexpr std::string_view closingLine = "\x05\x10\r\n";

struct StatRow {
    std::string_view label;
    Statistic shownBy;
    std::int32_t CallTallies::*counter;
    bool onlyAboveZero; // the faster speeds appear only once they occur
};

// In report order; the faster speeds follow 9600 in this order, not by speed.
constexpr StatRow statRows[] = {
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
    {"14400 BAUD CONNECTS: ", Statistic::Connects9600, &CallTallies::connects14400, true},
    {"19200 BAUD CONNECTS: ", Statistic::Connects9600, &CallTallies::connects19200, true},
    {"16800 BAUD CONNECTS: ", Statistic::Connects9600, &CallTallies::connects16800, true},
    {"38400 BAUD CONNECTS: ", Statistic::Connects9600, &CallTallies::connects38400, true},
    {"LOCAL LOG ONS      : ", Statistic::LocalLogOns, &CallTallies::localLogOns, false},
    {"PASSWORD FAILURES  : ", Statistic::PasswordFailures, &CallTallies::passwordFailures, false},
    {"NEW USERS          : ", Statistic::NewUsers, &CallTallies::newUsers, false},
    {"DROPPED CARRIERS   : ", Statistic::DroppedCarriers, &CallTallies::droppedCarriers, false},
};

void writeLabel(ReportFiles files, std::string_view label) {
    writeText(files.plain, label);
    finishWrite(files.plain, 0x0110);
    writeText(files.ansi, label);
    finishWrite(files.ansi, 0x0120);
}

void writeBulletinLine(ReportFiles files, const CallTallies& tallies) {
    constexpr std::string_view label = "MOST READ BULLETIN : ";
    TextFile& plain = files.plain;
    TextFile& ansi = files.ansi;
    std::int32_t n = tallies.mostReadBulletin;
    if (n == 0) {
        writeText(plain, label);
        writeText(plain, "None Read Yet.");
        writeLineEnd(plain);
        finishWrite(plain, 0x0210);
        writeText(ansi, label);
        writeText(ansi, "\x1b[1;36mNone Read Yet.");
        writeLineEnd(ansi);
        finishWrite(ansi, 0x0220);
        return;
    }
    std::int32_t hits = tallies.bulletinHits[n];
    LineText grouped = groupThousands(hits);
    std::int64_t percent = percentOf(hits, tallies.bulletinsRead);

    writeText(plain, label);
    writeText(plain, "BULLETIN #");
    writeDecimal(plain, n);
    writeText(plain, " @ ");
    writeText(plain, grouped.view());
    writeText(plain, " times.");
    writeText(plain, " (");
    writeDecimal(plain, percent);
    writeText(plain, "% of Bulletins)");
    writeLineEnd(plain);
    finishWrite(plain, 0x0230);

    writeText(ansi, label);
    writeText(ansi, "\x1b[1;36mBULLETIN #");
    writeDecimal(ansi, n);
    writeText(ansi, "\x1b[1;34m @ ");
    writeText(ansi, grouped.view());
    writeText(ansi, " times.");
    writeText(ansi, "\x1b[1;35m (");
    writeText(ansi, "\x1b[1;33m");
    writeDecimal(ansi, percent);
    writeText(ansi, "% of Bulletins");
    writeText(ansi, "\x1b[0;35m)");
    writeText(ansi, "\x1b[1;37m");
    writeLineEnd(ansi);
    finishWrite(ansi, 0x0240);
}

void writeDoorLine(ReportFiles files, const CallTallies& tallies, const DoorNames& doors) {
    TextFile& plain = files.plain;
    TextFile& ansi = files.ansi;
    char d = tallies.mostUsedDoor;
    if (d < 'A' || d > 'Z') {
        writeText(plain, "MOST USED DOOR     : None Used Yet.");
        writeLineEnd(plain);
        finishWrite(plain, 0x0310);
        writeText(ansi, "MOST USED DOOR     : ");
        writeText(ansi, "\x1b[1;36mNone Used Yet.");
        writeLineEnd(ansi);
        finishWrite(ansi, 0x0320);
        return;
    }
    LineText grouped = groupThousands(doorHitsOf(tallies, d));
    std::string_view letter(&d, 1);
    std::string_view name = doors.of(d).view();

    writeText(plain, "MOST USED DOOR     : DOOR \"");
    writeText(plain, letter);
    writeText(plain, "\" @ ");
    writeText(plain, grouped.view());
    writeText(plain, " times. (");
    writeText(plain, name);
    writeText(plain, ")");
    writeLineEnd(plain);
    finishWrite(plain, 0x0330);

    writeText(ansi, "MOST USED DOOR     : ");
    writeText(ansi, "\x1b[1;36mDOOR \"");
    writeText(ansi, letter);
    writeText(ansi, "\"");
    writeText(ansi, "\x1b[1;34m @ ");
    writeText(ansi, grouped.view());
    writeText(ansi, " times.");
    writeText(ansi, "\x1b[1;35m (");
    writeText(ansi, "\x1b[1;33m");
    writeText(ansi, name);
    writeText(ansi, "\x1b[1;35m)");
    writeLineEnd(ansi);
    finishWrite(ansi, 0x0340);
}

} // namespace

void writeAnsiOpening(TextFile& ansi) {
    writeText(ansi, "\x1b[1;30m");
    writeLineEnd(ansi);
    finishWrite(ansi, 0x0010);
}

void writeReports(ReportFiles files, const ReportInput& input, Platform& platform) {
    const CallTallies& tallies = input.tallies;
    TextFile& plain = files.plain;
    TextFile& ansi = files.ansi;

    LineText header1;
    header1.assign("Statistics based on callers to ");
    header1.append(input.bbsName);
    header1.append(" from");
    LineText header2;
    header2.assign(tallies.firstLogDate.view());
    header2.append(" until ");
    header2.append(todayStamp(platform).view());
    LineText centred1 = centreLine(header1.view());
    LineText centred2 = centreLine(header2.view());

    writeByte(plain, leadByte);
    finishWrite(plain, 0x0020);
    writeByte(ansi, leadByte);
    finishWrite(ansi, 0x0030);

    writeText(plain, centred1.view());
    writeLineEnd(plain);
    finishWrite(plain, 0x0040);
    writeText(ansi, "\x1b[1;37m");
    writeText(ansi, centred1.view());
    writeLineEnd(ansi);
    finishWrite(ansi, 0x0050);

    writeText(plain, centred2.view());
    writeLineEnd(plain);
    finishWrite(plain, 0x0060);
    writeText(ansi, centred2.view());
    writeText(ansi, "\x1b[1;37m");
    writeLineEnd(ansi);
    finishWrite(ansi, 0x0070);

    writeLineEnd(plain);
    finishWrite(plain, 0x0080);
    writeLineEnd(ansi);
    finishWrite(ansi, 0x0090);

    writeLabel(files, "NUMBER OF CALLERS  : ");
    writeStatLine(files, percentOf(tallies.callers, tallies.callers), tallies.callers,
                  tallies.callers);

    for (const StatRow& row : statRows) {
        std::int32_t count = tallies.*row.counter;
        if (!input.config.shows(row.shownBy) || (row.onlyAboveZero && count <= 0)) continue;
        writeLabel(files, row.label);
        writeStatLine(files, percentOf(count, tallies.callers), count, tallies.callers);
    }

    if (input.config.shows(Statistic::MostReadBulletin)) writeBulletinLine(files, tallies);
    if (input.config.shows(Statistic::MostUsedDoor)) writeDoorLine(files, tallies, input.doors);

    LineText banner = centreLine(programBanner);
    writeLineEnd(plain);
    finishWrite(plain, 0x0410);
    writeText(ansi, "\x1b[0m");
    writeLineEnd(ansi);
    finishWrite(ansi, 0x0420);

    writeText(plain, banner.view());
    writeLineEnd(plain);
    finishWrite(plain, 0x0430);
    writeText(ansi, "\x1b[1;30m");
    writeText(ansi, banner.view());
    writeText(ansi, "\x1b[0m");
    writeLineEnd(ansi);
    finishWrite(ansi, 0x0440);

    writeText(plain, closingLine);
    finishWrite(plain, 0x0450);
    writeText(ansi, closingLine);
    finishWrite(ansi, 0x0460);
}

} // namespace tally
