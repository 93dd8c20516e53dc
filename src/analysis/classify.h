// The rules that turn the texts a caller log line holds into counts (the
// texts themselves, their counters and their priority are the rule table in
// analysis/rules.h), and the date of the log's first line (logDateOf).
#pragma once

#include "analysis/rules.h"
#include "analysis/tallies.h"
#include "share/counted_text.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tally {

// The keyword chain, then the connect-rate rule, on one line, with the
// portable matcher. Allocates nothing.
void classifyLine(CallTallies& tallies, std::string_view line);

// The index of the lowest set bit of a nonzero number.
inline unsigned lowestBit(std::uint32_t bits) {
    return static_cast<unsigned>(__builtin_ctz(bits));
}
inline unsigned lowestBit(std::uint64_t bits) {
    return static_cast<unsigned>(__builtin_ctzll(bits));
}

// What the texts found in a line count for, as text numbers (rules[]):
// - the keyword listed first among those found raises its counter, and its
//   tail credits a door or a bulletin (creditTailAt);
// - when a rate marker was found, the speed listed first among those found
//   raises its counter.
// noWinner where none counts; both are found without a branch.
constexpr unsigned noWinner = 31;
inline unsigned keywordWinner(TextSet found) {
    return lowestBit((found & keywordTexts) | TextSet{1} << noWinner);
}
inline unsigned speedWinner(TextSet found) {
    const TextSet rated = TextSet{0} - TextSet{(found & rateMarkerTexts) != 0};
    return lowestBit((found & speedTexts & rated) | TextSet{1} << noWinner);
}

// The character whose first place in the line a tail is read from.
constexpr unsigned char markOf(Tail tail) {
    return tail == Tail::DoorLetter ? 'r' : '.';
}

// The credit of a tail once the first mark stands at that place (0-based)
// of the line: the door letter two places after the first 'r' (none when
// that lies beyond the line's end, or holds anything but 'A'..'Z'), or the
// bulletin number that starts two places after the first full stop and runs
// to the next blank after its first character, or to the end of the line
// (none when the stop stands in one of the last two positions, or when the
// number read is outside 1..99).
void creditDoorAt(CallTallies& tallies, std::string_view line, std::size_t firstR);
void creditBulletinAt(CallTallies& tallies, std::string_view line, std::size_t firstStop);
inline void creditTailAt(CallTallies& tallies, std::string_view line, Tail tail, std::size_t at) {
    if (tail == Tail::DoorLetter)
        creditDoorAt(tallies, line, at);
    else if (tail == Tail::BulletinNumber)
        creditBulletinAt(tallies, line, at);
}

// classifyLine with the texts that a matcher found in the line.
inline void classifyFound(CallTallies& tallies, std::string_view line, TextSet found) {
    if (const unsigned keyword = keywordWinner(found); keyword != noWinner) {
        addOne(tallies.*rules[keyword].counter);
        if (const Tail tail = rules[keyword].tail; tail != Tail::None) {
            if (const void* mark = std::memchr(line.data(), markOf(tail), line.size()))
                creditTailAt(
                    tallies, line, tail,
                    static_cast<std::size_t>(static_cast<const char*>(mark) - line.data()));
        }
    }
    if (const unsigned speed = speedWinner(found); speed != noWinner)
        addOne(tallies.*rules[speed].counter);
}

// The number text of the bulletin rule: blanks at the start are skipped, then
// an optional '+' or '-', then decimal digits, or hexadecimal digits (either
// case) after a '$'; the rest must be digits to the end. An empty text, any
// other character, or a value outside the signed 32-bit range reads as 0.
std::int32_t readNumberText(std::string_view text);

// The date text of a log line: up to 8 characters from two places before the
// first '-' (from the start when that lies before it, or without a '-').
LineText logDateOf(std::string_view line);

} // namespace tally
