// One statistic line: bar, grouped count and percentage, in both reports.
#pragma once

#include "report/spans.h"

#include <cstdint>

namespace tally {

// The bar's two bytes in code page 437. Tests and fuzzers take them from here.
inline constexpr char barBody = static_cast<char>(205); // a double horizontal line
inline constexpr char barHead = static_cast<char>(181); // its end, a tee to the left

// Finishes a line whose label both reports already hold. Counts of any size
// are shown with their true values, and the bar grows with the percentage.
void writeStatLine(ReportFiles files, std::int64_t barPercent, std::int32_t count,
                   std::int32_t total);

} // namespace tally
