/*
 * Draws the bar from a percentage the caller gives, while the figure shown is worked out here from
 * count and total.
 */
#include "report/stat_line.h"

#include "report/format.h"

namespace tally {

void writeStatLine(ReportFiles files, std::int64_t barPercent, std::int32_t count,
                   std::int32_t total) {
    std::int64_t length = barPercent / 4;
    // The head takes one position: 50% gives 12, so 11 body bytes and the head. Below 8% only the
    // head is left.
    std::uint64_t bodyLength = length > 1 ? static_cast<std::uint64_t>(length - 1) : 0;
    LineText grouped = groupThousands(count);
    auto shown = decimalText(percentOf(count, total));
    writeSpans(files,
               {{Colour::BrightCyan, std::string_view(&barBody, 1), bodyLength},
                {Colour::Unchanged, std::string_view(&barHead, 1)},
                {Colour::BrightBlue, " "},
                {Colour::Unchanged, grouped.view()},
                {Colour::BrightPurple, " ("},
                {Colour::Yellow, shown.view()},
                {Colour::Purple, "%)"},
                {Colour::White, ""}},
               LineEnd::Yes, {0x0510, 0x0520});
}

} // namespace tally
