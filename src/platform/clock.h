// The date, and the keyboard break that the run notices at its console lines.
#pragma once

#include <cstdint>

namespace tally {

struct CalendarDate {
    std::uint16_t year = 0;
    std::uint16_t month = 0;
    std::uint16_t day = 0;
};

class ClockAndBreak {
  public:
    virtual ~ClockAndBreak() = default;

    virtual CalendarDate today() = 0;
    // True once for each keyboard break that has arrived since the last.
    virtual bool takeBreak() = 0;
};

} // namespace tally
