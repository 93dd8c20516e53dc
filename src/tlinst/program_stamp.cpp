#include "tlinst/program_stamp.h"

#include "run/bbs_name.h"

#include <algorithm>

namespace tally {

StampSearch findStamp(std::string_view program, std::string_view path) {
    const std::string marker = bbsNameMarker();
    StampSearch search;
    std::size_t found = 0;
    for (auto at = program.find(marker); at != std::string_view::npos;
         at = program.find(marker, at + 1)) {
        ++found;
        search.offset = at + marker.size();
    }
    if (found == 1 && program.size() - search.offset < 1 + bbsNameCapacity) found = 0;
    if (found == 0)
        search.problem = std::string(path) +
                         " holds no place for the BBS name: it is not a tally program, or one "
                         "too old to take a name; it is left alone";
    else if (found > 1)
        search.problem = std::string(path) + " holds " + std::to_string(found) +
                         " places for the BBS name, so which one tally reads cannot be told; "
                         "it is left alone";
    return search;
}

std::string stampedName(std::string_view program, std::size_t offset) {
    std::size_t length =
        std::min<std::size_t>(static_cast<unsigned char>(program[offset]), bbsNameCapacity);
    return std::string(program.substr(offset + 1, length));
}

void putStamp(std::string& program, std::size_t offset, std::string_view name) {
    program[offset] = static_cast<char>(name.size());
    program.replace(offset + 1, bbsNameCapacity, std::string(bbsNameCapacity, '\0'));
    program.replace(offset + 1, name.size(), name);
}

} // namespace tally
