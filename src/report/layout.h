// The two reports, byte for byte: the plain one and the ANSI one.
#pragma once

#include "report/stat_line.h"

#include <string_view>

namespace tally {

class Platform;
struct ReportConfig;
struct CallTallies;
struct DoorNames;

// What the report is made of; none of it changes while it is written.
struct ReportInput {
    const ReportConfig& config;
    const CallTallies& tallies;
    const DoorNames& doors;
    std::string_view bbsName;
};

constexpr std::string_view programBanner = "TALLY v.2.01";

// The ANSI report's first line, written while the log is being scanned.
void writeAnsiOpening(TextFile& ansi);

// Everything after the opening, in both reports, one line at a time.
void writeReports(ReportFiles files, const ReportInput& input, Platform& platform);

} // namespace tally
