// The colour console of the progress lines, which is not the standard
// output stream; the run's Console writes through it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tally {

// Foreground 0..15, background 0..7, as on a PC text screen.
struct ConsoleAttr {
    std::uint8_t foreground = 7;
    std::uint8_t background = 0;
    bool blink = false;
    bool operator==(const ConsoleAttr& o) const {
        return foreground == o.foreground && background == o.background && blink == o.blink;
    }
    bool operator!=(const ConsoleAttr& o) const { return !(*this == o); }
};

class ConsoleDevice {
  public:
    virtual ~ConsoleDevice() = default;

    virtual ConsoleAttr consoleAttrAtCursor() = 0;
    // Writes text and a line end in the given attribute; 0 or a DOS error.
    virtual std::uint16_t consoleLine(std::string_view text, ConsoleAttr attr) = 0;
    // Puts the console back as it was found; shows anything still pending.
    virtual void consoleClose() = 0;
    // Acknowledges a keyboard break on the console (a line end).
    virtual void consoleBreak() = 0;
    // The system's own words for the failure of the last console line that
    // failed with `error`; words for the DOS number when the system had none.
    virtual std::string describeError(std::uint16_t error) = 0;
    // True when standard output is a terminal that shows UTF-8, so that code
    // page 437 text must be converted to be read there.
    virtual bool standardOutputIsUtf8Terminal() = 0;
};

} // namespace tally
