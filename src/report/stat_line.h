// One statistic line: bar, grouped count and percentage, in both reports.
#pragma once

#include "report/spans.h"

#include <cstdint>

namespace tally {

// Finishes a line whose label both reports already hold. Counts of any size
// are shown with their true values, and the bar grows with the percentage.
void writeStatLine(ReportFiles files, std::int64_t barPercent, std::int32_t count,
                   std::int32_t total);

} // namespace tally
