// The rules read literally, with their own list of the texts, kept so that
// the tests, the fuzzers and the benchmarks can check the program's
// classifier and every matcher against it line by line.
#pragma once

#include "analysis/tallies.h"

#include <string>
#include <string_view>

namespace tally {

// The keyword chain as ordered substring searches, one a keyword, then the
// connect-rate rule as one a marker, then countConnectSpeed's.
void classifyLineReference(CallTallies& tallies, std::string_view line);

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

// The speed rule: the first of the speed texts, in priority order, that
// the line contains raises its counter.
void countConnectSpeed(CallTallies& tallies, std::string_view line);

// Every difference between two tallies, one per line (each counter of
// counterList, the first log date, the hit tables, the most used door);
// empty when they agree.
std::string tallyDifferences(const CallTallies& a, const CallTallies& b);

} // namespace tally
