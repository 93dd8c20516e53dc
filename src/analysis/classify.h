// The rules that classify one caller log line, and the date of the log's
// first line (logDateOf).
#pragma once

#include "analysis/tallies.h"
#include "share/counted_text.h"

#include <cstdint>
#include <string_view>

namespace tally {

// The keyword chain, then the connect-rate rule, on one line. This is the
// fast version: one pass over the line that looks up the character pair at
// every third position in a table of rare pairs of the texts; it gives the
// same tallies as classifyLineReference (analysis/classify_reference.h),
// which follows the rules step by step. Allocates nothing.
void classifyLine(CallTallies& tallies, std::string_view line);

// The door rule (keyword "Executed"): raises doorsUsed; the character two
// places after the first 'r' is the door letter. No letter is credited when
// there is no 'r', when that position lies beyond the line's end, or when it
// holds anything but 'A'..'Z'.
void countDoorUse(CallTallies& tallies, std::string_view line);

// The bulletin rule (keyword "Bulletin"): raises bulletinsRead; the number
// text starts two places after the first full stop and runs to the next blank
// after its first character, or to the end of the line. Nothing is credited
// when there is no full stop, when it stands in one of the last two
// positions, or when the number read is outside 1..99.
void countBulletinRead(CallTallies& tallies, std::string_view line);

// The speed rule: the first of the seven speed texts, in priority order, that
// the line contains raises its counter.
void countConnectSpeed(CallTallies& tallies, std::string_view line);

// Step 4 of the bulletin rule: blanks at the start are skipped, then an
// optional '+' or '-', then decimal digits, or hexadecimal digits (either
// case) after a '$'; the rest must be digits to the end. An empty text, any
// other character, or a value outside the signed 32-bit range reads as 0.
std::int32_t readNumberText(std::string_view text);

// The date text of a log line: up to 8 characters from two places before the
// first '-' (from the start when that lies before it, or without a '-').
LineText logDateOf(std::string_view line);

} // namespace tally
