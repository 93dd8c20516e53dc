// Reading a statistic line of the plain report back: the label, the bar, a
// blank, the grouped count. Shared by the tests and the fuzzers.
#pragma once

#include "report/stat_line.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace tally::test {

// A bar as the reports draw it for a length of `length` characters: one
// less double line than the length, then the tee (the tee alone for 0 and 1).
inline std::string barText(std::size_t length) {
    return std::string(length > 1 ? length - 1 : 0, barBody) + barHead;
}

// The count on the first line that holds `label`, with the bar right after
// it; -1 when there is no such line or it is not in that form.
inline long long shownCount(std::string_view plain, std::string_view label) {
    std::size_t at = plain.find(label);
    if (at == std::string_view::npos) return -1;
    at += label.size();
    while (at < plain.size() && plain[at] == barBody)
        ++at;
    if (at + 2 > plain.size() || plain[at] != barHead || plain[at + 1] != ' ') return -1;
    long long value = 0;
    bool digits = false;
    for (at += 2; at < plain.size() && plain[at] != ' '; ++at) {
        if (plain[at] == ',') continue;
        if (plain[at] < '0' || plain[at] > '9') return -1;
        value = value * 10 + (plain[at] - '0');
        digits = true;
    }
    return digits ? value : -1;
}

} // namespace tally::test
