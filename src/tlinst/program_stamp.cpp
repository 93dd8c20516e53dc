/*
 * Works on a program file's bytes in memory: behind a marker lie a length byte and a fixed field
 * for the BBS name, which is read or overwritten in place. findStamp must come first, and its
 * offset is fit for stampedName and putStamp only when exactly one place was found.
 */
#include "tlinst/program_stamp.h"

#include "run/bbs_name.h"

#include <algorithm>

namespace tally {

StampSearch findStamp(std::string_view program) {
    const std::string marker = bbsNameMarker();
    StampSearch search;
    for (auto at = program.find(marker); at != std::string_view::npos;
         at = program.find(marker, at + 1)) {
        // The offset is that of the last marker so far, so it is unambiguous only when the count
        // ends at 1.
        ++search.found;
        search.offset = at + marker.size();
    }
    // A marker too near the end has no name behind it.
    if (search.found == 1 && program.size() - search.offset < 1 + bbsNameCapacity) search.found = 0;
    return search;
}

std::string stampProblem(const StampSearch& search, const std::string& path) {
    if (search.found == 0)
        return path + " holds no place for the BBS name: it is not a tally program, or one too "
                      "old to take a name; it is left alone";
    return path + " holds " + std::to_string(search.found) +
           " places for the BBS name, so which one tally reads cannot be told; it is left alone";
}

std::string stampedName(std::string_view program, std::size_t offset) {
    std::size_t length =
        std::min<std::size_t>(static_cast<unsigned char>(program[offset]), bbsNameCapacity);
    return std::string(program.substr(offset + 1, length));
}

// The name must be at most bbsNameCapacity bytes. Each replacement is as long as what it replaces,
// so nothing behind the field moves.
void putStamp(std::string& program, std::size_t offset, std::string_view name) {
    program[offset] = static_cast<char>(name.size());
    program.replace(offset + 1, bbsNameCapacity, std::string(bbsNameCapacity, '\0'));
    program.replace(offset + 1, name.size(), name);
}

} // namespace tally
