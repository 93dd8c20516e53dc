// What the line reader makes of a log, written out plainly: the data ends at
// the first Ctrl-Z, a line at CR (an LF right after it belongs to the line
// end), and only the first 255 characters of a line are kept.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tally::test {

inline std::vector<std::string> logLines(std::string_view log) {
    std::string_view data = log.substr(0, log.find('\x1a'));
    std::vector<std::string> lines;
    std::size_t i = 0;
    while (i < data.size()) {
        std::size_t cr = data.find('\r', i);
        std::size_t end = cr == std::string_view::npos ? data.size() : cr;
        lines.emplace_back(data.substr(i, end - i < 255 ? end - i : 255));
        if (cr == std::string_view::npos) break;
        i = cr + 1;
        if (i < data.size() && data[i] == '\n') ++i;
    }
    return lines;
}

} // namespace tally::test
