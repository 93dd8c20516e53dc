// The segment of each file's I/O check places (the "0001" of a run-time error
// at 0001:0050): one per source file, so that a place tells the file and no
// two files share the offsets of one segment.
#pragma once

#include <cstdint>

namespace tally::checkSegment {

constexpr std::uint16_t run = 0x0001;      // run/run.cpp
constexpr std::uint16_t config = 0x0002;   // settings/config.cpp
constexpr std::uint16_t scan = 0x0003;     // analysis/scan.cpp
constexpr std::uint16_t report = 0x0004;   // report/spans.cpp, for every report write
constexpr std::uint16_t doorList = 0x0005; // settings/doors.cpp
constexpr std::uint16_t bbsName = 0x0006;  // settings/bbs_name.cpp

} // namespace tally::checkSegment
