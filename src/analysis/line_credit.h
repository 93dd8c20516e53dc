// Crediting the lines of a read-ahead block without a branch on what each
// holds (the fast ways' words are told in analysis/fast_way.h): the winners
// that classifyFound would count (analysis/classify.h) are counted into a
// table of the block's own, and the lines whose keyword has a tail are kept
// aside; both are settled, added to the tallies, once the block is walked.
#pragma once

#include "analysis/classify.h"
#include "analysis/rules.h"
#include "analysis/tallies.h"
#include "share/text_file.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tally {

// The tail of each text number's keyword; none for noWinner.
constexpr std::array<Tail, noWinner + 1> tailsByText() {
    std::array<Tail, noWinner + 1> tails{};
    for (std::size_t t = 0; t < ruleCount; ++t)
        tails[t] = rules[t].tail;
    return tails;
}
inline constexpr std::array<Tail, noWinner + 1> tailOf = tailsByText();

// A line whose winner has a tail: its start in the block and where it ends
// there, in one number.
constexpr std::size_t blockBytes = std::size_t{64} * 1024;
static_assert(blockBytes <= std::size_t{1} << 16, "a place in the block fits 16 bits");
// Each such line holds its keyword and a line end.
constexpr std::size_t tailLinesPerBlock = blockBytes / (shortestRuleText + 1) + 1;

struct BlockCredit {
    // Wins by text number in this block: at most one a byte, so no count
    // can overflow before it is added to the tallies.
    std::uint32_t wins[noWinner + 1] = {};
    std::uint32_t doors[tailLinesPerBlock + 1];
    std::uint32_t bulletins[tailLinesPerBlock + 1];
    std::size_t doorCount = 0;
    std::size_t bulletinCount = 0;
};

// classifyFound for the line from `start` to `end` (its line end) in the
// block, whose kept characters hold `found`, with the tails kept aside.
__attribute__((always_inline)) inline void creditLine(BlockCredit& credit, TextSet found,
                                                      std::size_t start, std::size_t end) {
    const unsigned winner = keywordWinner(found);
    ++credit.wins[winner];
    const auto line = static_cast<std::uint32_t>(start | end << 16);
    const Tail tail = tailOf[winner];
    credit.doors[credit.doorCount] = line;
    credit.doorCount += tail == Tail::DoorLetter;
    credit.bulletins[credit.bulletinCount] = line;
    credit.bulletinCount += tail == Tail::BulletinNumber;
    ++credit.wins[speedWinner(found)];
}

// The place of the first c in the block's line from start of `length`
// characters, or length when it holds none.
using FirstOf = std::size_t (*)(const unsigned char* block, std::size_t start, std::size_t length,
                                unsigned char c);

// With the C library's byte search.
std::size_t searchedFirstOf(const unsigned char* block, std::size_t start, std::size_t length,
                            unsigned char c);

// The tail lines `lines[0, count)` credited by creditTailAt once firstOf has
// found the first mark of the tail in their kept characters.
template <FirstOf firstOf>
__attribute__((always_inline)) inline void
settleTailLines(CallTallies& tallies, const unsigned char* block, const std::uint32_t* lines,
                std::size_t count, Tail tail) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t start = lines[i] & 0xFFFF;
        const std::size_t length = textLayer::keptOf((lines[i] >> 16) - start);
        if (const std::size_t at = firstOf(block, start, length, markOf(tail)); at < length)
            creditTailAt(tallies, {reinterpret_cast<const char*>(block + start), length}, tail, at);
    }
}

// The block's wins to the tallies (each counter stopping at its largest
// value, as addOne would), then the door and bulletin credits of its tail
// lines, each mark found with firstOf; the credit starts again empty.
void settleWins(CallTallies& tallies, BlockCredit& credit);
template <FirstOf firstOf>
__attribute__((always_inline)) inline void
settleBlock(CallTallies& tallies, const unsigned char* block, BlockCredit& credit) {
    settleWins(tallies, credit);
    settleTailLines<firstOf>(tallies, block, credit.doors, credit.doorCount, Tail::DoorLetter);
    settleTailLines<firstOf>(tallies, block, credit.bulletins, credit.bulletinCount,
                             Tail::BulletinNumber);
    credit.doorCount = 0;
    credit.bulletinCount = 0;
}

} // namespace tally
