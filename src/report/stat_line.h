// One statistic line: bar, grouped count and percentage, in both reports.
#pragma once

#include <cstdint>

namespace tally {

struct TextFile;

struct ReportFiles {
    TextFile& plain;
    TextFile& ansi;
};

// Finishes a line whose label both reports already hold. Counts of any size
// are shown with their true values, and the bar grows with the percentage.
void writeStatLine(ReportFiles files, std::int64_t barPercent, std::int32_t count,
                   std::int32_t total);

// A number as plain decimal digits, without separators.
void writeDecimal(TextFile& file, std::int64_t value);

// Ends one write operation on a report and runs the I/O check.
void finishWrite(TextFile& file, std::uint16_t site);

} // namespace tally
