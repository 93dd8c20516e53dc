// The rules that turn the texts a caller log line holds into counts (the
// texts themselves, their counters and their priority are the rule table in
// analysis/rules.h), and the date of the log's first line (logDateOf).
#pragma once

#include "analysis/rules.h"
#include "analysis/tallies.h"
#include "share/counted_text.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tally {

// The keyword chain, then the connect-rate rule, on one line, with the
// matcher chosen for this CPU. Allocates nothing.
void classifyLine(CallTallies& tallies, std::string_view line);

// The same with the texts that a matcher found in the line:
// - the keyword listed first among those found raises its counter; the door
//   keyword then credits the letter two places after the line's first 'r'
//   (none when there is no 'r', when that lies beyond the line's end, or
//   when it holds anything but 'A'..'Z'), and the bulletin keyword the number
//   that starts two places after the first full stop and runs to the next
//   blank after its first character, or to the end of the line (none when
//   there is no full stop, when it stands in one of the last two positions,
//   or when the number read is outside 1..99);
// - when a rate marker was found, the speed listed first among those found
//   raises its counter.
inline void classifyFound(CallTallies& tallies, std::string_view line, TextSet found);

// The door or bulletin credit of a winning keyword with that tail.
void creditTail(CallTallies& tallies, std::string_view line, Tail tail);
// The same once the first 'r', or the first full stop, is known to stand at
// that place (0-based) of the line.
void creditDoorAt(CallTallies& tallies, std::string_view line, std::size_t firstR);
void creditBulletinAt(CallTallies& tallies, std::string_view line, std::size_t firstStop);

// The index of the lowest set bit of a nonzero number.
inline unsigned lowestBit(std::uint32_t bits) {
    return static_cast<unsigned>(__builtin_ctz(bits));
}
inline unsigned lowestBit(std::uint64_t bits) {
    return static_cast<unsigned>(__builtin_ctzll(bits));
}

// Inline, as the scan calls it for every line.
inline void classifyFound(CallTallies& tallies, std::string_view line, TextSet found) {
    if (const TextSet keywords = found & keywordTexts) {
        const Rule& winner = rules[lowestBit(keywords)];
        addOne(tallies.*winner.counter);
        if (winner.tail != Tail::None) creditTail(tallies, line, winner.tail);
    }
    if (found & rateMarkerTexts) {
        if (const TextSet speeds = found & speedTexts)
            addOne(tallies.*rules[lowestBit(speeds)].counter);
    }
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
