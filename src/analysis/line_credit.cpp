/*
 * Adds a block's wins to the tallies and finds tail marks with memchr.
 */
#include "analysis/line_credit.h"

#include <cstring>

namespace tally {

namespace {

inline void addCount(std::int32_t& counter, std::uint32_t count) {
    // The counter must not be negative, or this overflows. With room for 2, a count of 5 leaves it
    // at INT32_MAX.
    const auto room = static_cast<std::uint32_t>(INT32_MAX - counter);
    counter = count < room ? counter + static_cast<std::int32_t>(count) : INT32_MAX;
}

} // namespace

std::size_t searchedFirstOf(const unsigned char* block, std::size_t start, std::size_t length,
                            unsigned char c) {
    const void* found = std::memchr(block + start, c, length);
    return found
               ? static_cast<std::size_t>(static_cast<const unsigned char*>(found) - block) - start
               : length;
}

void settleWins(CallTallies& tallies, BlockCredit& credit) {
    for (std::size_t t = 0; t < ruleCount; ++t)
        if (rules[t].counter) addCount(tallies.*rules[t].counter, credit.wins[t]);
    // Clears the noWinner entry too, so the next block starts from zero throughout.
    for (std::uint32_t& wins : credit.wins)
        wins = 0;
}

} // namespace tally
