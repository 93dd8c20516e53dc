// The colour console of the progress lines, with its one attribute.
#pragma once

#include "platform/clock.h"
#include "platform/console.h"
#include "share/io.h"

#include <string_view>

namespace tally {

class Console {
  public:
    // A failed line is the run's pending error, as a failed file call is.
    Console(Io& io, ConsoleDevice& device, ClockAndBreak& clock);
    void setForeground(std::uint8_t colour);
    void setBackground(std::uint8_t colour);
    // Writes one line, then the I/O check; a keyboard break that has arrived
    // ends the run here instead.
    void line(std::string_view text, CheckSite site);
    // A keyboard break that has arrived ends the run here.
    void noticeBreak();
    // From here on a break no longer ends the run.
    void ignoreBreaks() { breaksIgnored_ = true; }

  private:
    Io& io_;
    ConsoleDevice& device_;
    ClockAndBreak& clock_;
    ConsoleAttr attr_;
    bool breaksIgnored_ = false;
};

} // namespace tally
