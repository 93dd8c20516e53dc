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
    // The exit code of the run that the break last taken ends: 255 for a
    // keyboard break, 128 + the signal for a request to end the process.
    virtual int exitCodeOfBreak() { return 255; }
    // While held, a keyboard break under the system's own handling waits; it
    // takes effect when released, so a file being replaced is never left half
    // done. Changes nothing when breaks are noticed instead.
    virtual void holdBreak(bool hold) = 0;
};

// Whether the system notices Ctrl-C (tally's way: the run ends at its next
// console line) or leaves the system's own handling to it.
enum class BreakHandling : std::uint8_t { Noticed, SystemDefault };

} // namespace tally
