// The BBS name stored in a tally program file: found by its marker, read,
// and stamped with a new name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tally {

struct StampSearch {
    std::size_t found = 0;  // places for the name; tlinst takes only a single one
    std::size_t offset = 0; // of the length byte after the last marker
};

StampSearch findStamp(std::string_view program);

// Why a program file without exactly one place for the name is left alone.
std::string stampProblem(const StampSearch& search, const std::string& path);

// The stored name at a found offset; a length above the capacity counts as
// the capacity, as tally reads it.
std::string stampedName(std::string_view program, std::size_t offset);

// The length byte, the name, and the rest of the 60 positions zero.
void putStamp(std::string& program, std::size_t offset, std::string_view name);

} // namespace tally
