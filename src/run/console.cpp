/*
 * Writes progress lines in one colour attribute kept between calls, and throws a waiting keyboard
 * break before the next line goes out.
 */
#include "run/console.h"

namespace tally {

Console::Console(Io& io, ConsoleDevice& device, ClockAndBreak& clock)
    : io_(io), device_(device), clock_(clock), attr_(device.consoleAttrAtCursor()) {
    attr_.blink = false;
}

void Console::setForeground(std::uint8_t colour) {
    attr_.foreground = colour & 15;
    attr_.blink = false;
}

void Console::setBackground(std::uint8_t colour) {
    // Wraps into 0 to 7, so 9 becomes 1.
    attr_.background = colour % 8;
}

void Console::noticeBreak() {
    // Once breaks are ignored, the clock is not even asked.
    if (!breaksIgnored_ && clock_.takeBreak()) {
        device_.consoleBreak();
        throw KeyboardBreak{clock_.exitCodeOfBreak()};
    }
}

void Console::line(std::string_view text, CheckSite site) {
    noticeBreak();
    if (auto e = device_.consoleLine(text, attr_))
        io_.fail(e, "cannot write to the console: " + device_.describeError(e));
    io_.check(site);
}

} // namespace tally
