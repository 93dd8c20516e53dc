// The colour console of the progress lines, with its one attribute.
#pragma once

#include "share/io.h"

#include <string_view>

namespace tally {

class Console {
  public:
    explicit Console(Io& io);
    void setForeground(std::uint8_t colour);
    void setBackground(std::uint8_t colour);
    // Writes one line, then the I/O check; a keyboard break that has arrived
    // ends the run here instead.
    void line(std::string_view text, CheckSite site);
    // A keyboard break that has arrived ends the run here.
    void noticeBreak();

  private:
    Io& io_;
    ConsoleAttr attr_;
};

} // namespace tally
