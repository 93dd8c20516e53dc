#include "run/console.h"

namespace tally {

Console::Console(Io& io) : io_(io), attr_(io.platform.consoleAttrAtCursor()) {
    attr_.blink = false;
}

void Console::setForeground(std::uint8_t colour) {
    attr_.foreground = colour & 15;
    attr_.blink = false;
}

void Console::setBackground(std::uint8_t colour) {
    attr_.background = colour % 8;
}

void Console::noticeBreak() {
    if (io_.platform.breakPending()) {
        io_.platform.consoleBreak();
        throw KeyboardBreak{};
    }
}

void Console::line(std::string_view text, CheckSite site) {
    noticeBreak();
    if (auto e = io_.platform.consoleLine(text, attr_)) io_.fail(e);
    io_.check(site);
}

} // namespace tally
