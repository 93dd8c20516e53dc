// Number and text formatting for the reports and the console.
#pragma once

#include "platform/clock.h"
#include "share/counted_text.h"

#include <cstdint>
#include <string_view>

namespace tally {

// The decimal text of a value with "," between groups of three digits:
// 1234567 gives 1,234,567. Never given a negative value by the program; a
// negative value gives "-" followed by its grouped magnitude (-1234 gives
// -1,234), the minimum of the type included.
LineText groupThousands(std::int64_t value);

// The part as a percentage of the whole, computed exactly as binary floating
// point with a 40-bit significand would in its three rounding steps;
// 0 when the part or the whole is 0. Done in integer arithmetic, so it is the
// same on every compiler and machine, for every pair of 32-bit values (signs
// included: the steps are symmetric, so the result is the magnitude's result
// with the sign of part / whole). Not cut to 16 bits: up to 214,748,364,800.
std::int64_t percentOf(std::int32_t part, std::int32_t whole);

// A date as MM-DD-YY (03-07-93 on 7 March 1993).
LineText dateStamp(CalendarDate date);

// The text with the same number of spaces on each side, at least one each,
// to a length of at least 78 characters; cut to 255 characters.
LineText centreLine(std::string_view text);

} // namespace tally
