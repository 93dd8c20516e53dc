// What the line reader makes of a log, written out plainly: the data ends at
// the first Ctrl-Z, a line at CR (an LF right after it belongs to the line
// end), and only the first 255 characters of a line are kept. A file whose
// first CR or LF is an LF is read with a lone LF ending a line too.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tally::test {

// The data of a log: what stands before its first Ctrl-Z.
inline std::string_view logData(std::string_view log) {
    return log.substr(0, log.find('\x1a'));
}

// Whether a log's data is read with LF line ends.
inline bool readsLineFeedEnds(std::string_view data) {
    const std::size_t first = data.find_first_of("\r\n");
    return first != std::string_view::npos && data[first] == '\n';
}

inline std::vector<std::string> logLines(std::string_view log) {
    std::string_view data = logData(log);
    const char* const ends = readsLineFeedEnds(data) ? "\r\n" : "\r";
    std::vector<std::string> lines;
    std::size_t i = 0;
    while (i < data.size()) {
        std::size_t stop = data.find_first_of(ends, i);
        std::size_t end = stop == std::string_view::npos ? data.size() : stop;
        lines.emplace_back(data.substr(i, end - i < 255 ? end - i : 255));
        if (stop == std::string_view::npos) break;
        i = stop + 1;
        if (data[stop] == '\r' && i < data.size() && data[i] == '\n') ++i;
    }
    return lines;
}

} // namespace tally::test
