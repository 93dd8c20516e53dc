/*
 * Writes the body of both reports as a fixed series of span writes, so the order of statements in
 * writeReports is the order on the page. A statistic row is a label without a line end, then
 * writeStatLine, which finishes it; the bulletin and door rows are written whole. In the ANSI
 * report a colour lasts until the next sequence, so an empty White span at a line's end sets the
 * colour of the Unchanged label after it. writeAnsiOpening must come before writeReports on the
 * same file, because withoutBbsMarks looks for the lead byte after the first line end.
 */
#include "report/layout.h"

#include "analysis/tallies.h"
#include "report/format.h"
#include "settings/config.h"
#include "settings/doors.h"

namespace tally {

namespace {

void writeLabel(ReportFiles files, std::string_view label) {
    writeSpans(files, {{Colour::Unchanged, label}}, LineEnd::No, {0x0110, 0x0120});
}

// Bulletin number 0 stands for none read. Otherwise the number is the index into the hit counts,
// and the percentage is taken of the bulletins read, not of the callers: 5 hits in 20 reads show
// 25%.
void writeBulletinLine(ReportFiles files, const CallTallies& tallies) {
    constexpr std::string_view label = "MOST READ BULLETIN : ";
    std::int32_t n = tallies.mostReadBulletin;
    if (n == 0) {
        writeSpans(files, {{Colour::Unchanged, label}, {Colour::BrightCyan, "None Read Yet."}},
                   LineEnd::Yes, {0x0210, 0x0220});
        return;
    }
    std::int32_t hits = tallies.bulletinHits[n];
    // The spans hold only views, so these texts are kept in locals that outlive the write.
    auto number = decimalText(n);
    LineText grouped = groupThousands(hits);
    auto percent = decimalText(percentOf(hits, tallies.bulletinsRead));
    writeSpans(files,
               {{Colour::Unchanged, label},
                {Colour::BrightCyan, "BULLETIN #"},
                {Colour::Unchanged, number.view()},
                {Colour::BrightBlue, " @ "},
                {Colour::Unchanged, grouped.view()},
                {Colour::Unchanged, " times."},
                {Colour::BrightPurple, " ("},
                {Colour::Yellow, percent.view()},
                {Colour::Unchanged, "% of Bulletins"},
                {Colour::Purple, ")"},
                {Colour::White, ""}},
               LineEnd::Yes, {0x0230, 0x0240});
}

void writeDoorLine(ReportFiles files, const CallTallies& tallies, const DoorNames& doors) {
    constexpr std::string_view label = "MOST USED DOOR     : ";
    char d = tallies.mostUsedDoor;
    // Any byte outside A to Z counts as no door, so the lookups below get only a letter.
    if (d < 'A' || d > 'Z') {
        writeSpans(files, {{Colour::Unchanged, label}, {Colour::BrightCyan, "None Used Yet."}},
                   LineEnd::Yes, {0x0310, 0x0320});
        return;
    }
    LineText grouped = groupThousands(doorHitsOf(tallies, d));
    writeSpans(files,
               {{Colour::Unchanged, label},
                {Colour::BrightCyan, "DOOR \""},
                {Colour::Unchanged, std::string_view(&d, 1)},
                {Colour::Unchanged, "\""},
                {Colour::BrightBlue, " @ "},
                {Colour::Unchanged, grouped.view()},
                {Colour::Unchanged, " times."},
                {Colour::BrightPurple, " ("},
                {Colour::Yellow, doors.of(d).view()},
                {Colour::BrightPurple, ")"}},
               LineEnd::Yes, {0x0330, 0x0340});
}

} // namespace

// Each mark is cut only where it is found in its exact place, the lead byte right after the first
// CR LF and the closing marks right before the last two bytes, which stay as the final line end.
std::string withoutBbsMarks(std::string_view report) {
    std::string kept(report);
    const std::string_view closing = reportClosingMarks;
    const auto opening = kept.find("\r\n");
    if (opening != std::string::npos && kept.compare(opening + 2, 1, reportLeadByte) == 0)
        kept.erase(opening + 2, 1);
    // Without the size test the subtraction below would wrap around on a text shorter than four
    // bytes.
    if (kept.size() >= closing.size() + 2 &&
        kept.compare(kept.size() - closing.size() - 2, closing.size(), closing) == 0)
        kept.erase(kept.size() - closing.size() - 2, closing.size());
    return kept;
}

std::string_view programBanner() {
    static constexpr std::string_view banner = "TALLY v." TALLY_VERSION;
    return banner;
}

void writeAnsiOpening(TextFile& ansi) {
    writeAnsiSpans(ansi, {{Colour::DarkGrey, ""}}, LineEnd::Yes, 0x0010);
}

void writeReports(ReportFiles files, const ReportInput& input) {
    const CallTallies& tallies = input.tallies;

    LineText header1;
    header1.assign("Statistics based on callers to ");
    header1.append(input.bbsName);
    header1.append(" from");
    LineText header2;
    header2.assign(tallies.firstLogDate.view());
    header2.append(" until ");
    header2.append(dateStamp(input.today).view());
    LineText centred1 = centreLine(header1.view());
    LineText centred2 = centreLine(header2.view());

    // No line end, so the byte shares its line with the first header.
    writeSpans(files, {{Colour::Unchanged, reportLeadByte}}, LineEnd::No, {0x0020, 0x0030});
    writeSpans(files, {{Colour::White, centred1.view()}}, LineEnd::Yes, {0x0040, 0x0050});
    writeSpans(files, {{Colour::Unchanged, centred2.view()}, {Colour::White, ""}}, LineEnd::Yes,
               {0x0060, 0x0070});
    writeSpans(files, {}, LineEnd::Yes, {0x0080, 0x0090});

    writeLabel(files, "NUMBER OF CALLERS  : ");
    // Callers as a share of themselves give 100, or 0 when there were none.
    writeStatLine(files, percentOf(tallies.callers, tallies.callers), tallies.callers,
                  tallies.callers);

    for (const StatRow& row : statRows) {
        if (!rowShown(row, input.config, tallies)) continue;
        std::int32_t count = tallies.*row.counter;
        writeLabel(files, row.label);
        writeStatLine(files, percentOf(count, tallies.callers), count, tallies.callers);
    }

    if (input.config.shows(Statistic::MostReadBulletin)) writeBulletinLine(files, tallies);
    if (input.config.shows(Statistic::MostUsedDoor)) writeDoorLine(files, tallies, input.doors);

    LineText banner = centreLine(programBanner());
    // The line end after Reset leaves an empty line above the banner.
    writeSpans(files, {{Colour::Reset, ""}}, LineEnd::Yes, {0x0410, 0x0420});
    writeSpans(files, {{Colour::DarkGrey, banner.view()}, {Colour::Reset, ""}}, LineEnd::Yes,
               {0x0430, 0x0440});
    // These marks must stay the last write, as withoutBbsMarks seeks them at the very end.
    writeSpans(files, {{Colour::Unchanged, reportClosingMarks}}, LineEnd::Yes, {0x0450, 0x0460});
}

} // namespace tally
