// Crediting the lines of a read-ahead block without a branch on what each
// holds: the block walk (analysis/block_walk.h) and the portable line walk
// (walkLinesByPairs, analysis/matcher.h) count the winners of a block's lines into a table of
// their own and keep the door and bulletin lines aside; both go to the
// tallies once the block's lines are walked.
#pragma once

#include "analysis/classify.h"
#include "analysis/rules.h"
#include "analysis/tallies.h"
#include "share/counted_text.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tally {

// Text number 31: no keyword, or no speed with a rate marker.
constexpr TextSet noWinner = TextSet{1} << 31;
static_assert(ruleCount < 32, "a text set has a bit left for no winner");

constexpr std::array<Tail, 32> tailsByText() {
    std::array<Tail, 32> tails{};
    for (std::size_t t = 0; t < ruleCount; ++t)
        tails[t] = rules[t].tail;
    return tails;
}
inline constexpr std::array<Tail, 32> tailOf = tailsByText();

// A line whose winner has a tail: its start in the block and where it ends
// there, in one number.
constexpr std::size_t blockBytes = std::size_t{64} * 1024;
static_assert(blockBytes <= std::size_t{1} << 16, "a place in the block fits 16 bits");
// Each such line holds its keyword and a line end.
constexpr std::size_t tailLinesPerBlock = blockBytes / (shortestRuleText + 1) + 1;

struct BlockCredit {
    // Wins by text number in this block: at most one a byte, so no count
    // can overflow before it is added to the tallies.
    std::uint32_t wins[32] = {};
    std::uint32_t doors[tailLinesPerBlock + 1];
    std::uint32_t bulletins[tailLinesPerBlock + 1];
    std::size_t doorCount = 0;
    std::size_t bulletinCount = 0;
};

// classifyFound for the line from `start` to `end` (its line end, or where
// the general way stopped reading it) in the block that holds `found` in its
// first 255 characters, with the tails kept aside.
__attribute__((always_inline)) inline void creditLine(BlockCredit& credit, TextSet found,
                                                      std::size_t start, std::size_t end) {
    const unsigned winner = lowestBit((found & keywordTexts) | noWinner);
    ++credit.wins[winner];
    const auto line = static_cast<std::uint32_t>(start | end << 16);
    const Tail tail = tailOf[winner];
    credit.doors[credit.doorCount] = line;
    credit.doorCount += tail == Tail::DoorLetter;
    credit.bulletins[credit.bulletinCount] = line;
    credit.bulletinCount += tail == Tail::BulletinNumber;
    const TextSet rated = TextSet{0} - TextSet{(found & rateMarkerTexts) != 0};
    ++credit.wins[lowestBit((found & speedTexts & rated) | noWinner)];
}

// The place of the first c in the block's line from start of `length`
// characters, or length when it holds none.
using FirstOf = std::size_t (*)(const unsigned char* block, std::size_t start, std::size_t length,
                                unsigned char c);

// With the C library's byte search.
std::size_t searchedFirstOf(const unsigned char* block, std::size_t start, std::size_t length,
                            unsigned char c);

// The tail lines `lines[0, count)` credited by creditAt once firstOf has found
// their first `mark` within the first 255 characters.
template <FirstOf firstOf>
__attribute__((always_inline)) inline void
settleTailLines(CallTallies& tallies, const unsigned char* block, const std::uint32_t* lines,
                std::size_t count, unsigned char mark,
                void (*creditAt)(CallTallies&, std::string_view, std::size_t)) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t start = lines[i] & 0xFFFF;
        const std::size_t whole = (lines[i] >> 16) - start;
        const std::size_t length = whole < LineText::capacity ? whole : LineText::capacity;
        if (const std::size_t at = firstOf(block, start, length, mark); at < length)
            creditAt(tallies, {reinterpret_cast<const char*>(block + start), length}, at);
    }
}

// The door and bulletin credits of the block's tail lines, the first 'r' or
// full stop of each found with firstOf.
template <FirstOf firstOf>
__attribute__((always_inline)) inline void
settleTails(CallTallies& tallies, const unsigned char* block, BlockCredit& credit) {
    settleTailLines<firstOf>(tallies, block, credit.doors, credit.doorCount, 'r', creditDoorAt);
    settleTailLines<firstOf>(tallies, block, credit.bulletins, credit.bulletinCount, '.',
                             creditBulletinAt);
    credit.doorCount = 0;
    credit.bulletinCount = 0;
}

// The block's wins to the tallies (each counter stopping at its largest
// value, as addOne would); the wins start again from 0.
void settleWins(CallTallies& tallies, BlockCredit& credit);

// The wins and the tails, each place found with the C library's byte search.
void settleBlock(CallTallies& tallies, const unsigned char* block, BlockCredit& credit);

} // namespace tally
