// The two reports, byte for byte: the plain one and the ANSI one.
#pragma once

#include "platform/clock.h"
#include "report/stat_line.h"

#include <string_view>

namespace tally {

struct ReportConfig;
struct CallTallies;
struct DoorNames;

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

// The program's name and version, as the console and the report show them.
std::string_view programBanner();

// The ANSI report's first line, written while the log is being scanned.
void writeAnsiOpening(TextFile& ansi);

// Everything after the opening, in both reports, one line at a time.
void writeReports(ReportFiles files, const ReportInput& input);

} // namespace tally
