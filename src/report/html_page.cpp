#include "report/html_page.h"

#include "platform/code_page_437.h"
#include "report/layout.h"

#include <cstdint>

namespace tally {

namespace {

// A PC text screen's 16 colours, in the order of the ANSI colour numbers
// (black, red, green, yellow, blue, magenta, cyan, white), the bright ones
// after.
constexpr std::string_view palette[16] = {
    "#000000", "#aa0000", "#00aa00", "#aa5500", "#0000aa", "#aa00aa", "#00aaaa", "#aaaaaa",
    "#555555", "#ff5555", "#55ff55", "#ffff55", "#5555ff", "#ff55ff", "#55ffff", "#ffffff",
};
// Dim (SGR 2) text in the same colours at half their strength.
constexpr std::string_view dimPalette[16] = {
    "#000000", "#550000", "#005500", "#552a00", "#000055", "#550055", "#005555", "#555555",
    "#2a2a2a", "#7f2a2a", "#2a7f2a", "#7f7f2a", "#2a2a7f", "#7f2a7f", "#2a7f7f", "#7f7f7f",
};

constexpr std::uint8_t defaultForeground = 7;
constexpr std::uint8_t defaultBackground = 0;

struct Attributes {
    std::uint8_t foreground = defaultForeground; // 0..7, 8..15 when set bright (90..97)
    std::uint8_t background = defaultBackground; // 0..7, 8..15 when set bright (100..107)
    bool bold = false;                           // shown as the bright colour, as on a PC's screen
    bool dim = false;
    bool underline = false;
    bool blink = false;
    bool reverse = false;
    bool hidden = false;

    bool operator==(const Attributes& o) const {
        return foreground == o.foreground && background == o.background && bold == o.bold &&
               dim == o.dim && underline == o.underline && blink == o.blink &&
               reverse == o.reverse && hidden == o.hidden;
    }
    bool operator!=(const Attributes& o) const { return !(*this == o); }
};

void applySgr(Attributes& a, unsigned code) {
    if (code == 0) {
        a = Attributes{};
    } else if (code == 1) {
        a.bold = true;
    } else if (code == 2) {
        a.dim = true;
    } else if (code == 22) {
        a.bold = a.dim = false;
    } else if (code == 4) {
        a.underline = true;
    } else if (code == 24) {
        a.underline = false;
    } else if (code == 5 || code == 6) {
        a.blink = true;
    } else if (code == 25) {
        a.blink = false;
    } else if (code == 7) {
        a.reverse = true;
    } else if (code == 27) {
        a.reverse = false;
    } else if (code == 8) {
        a.hidden = true;
    } else if (code == 28) {
        a.hidden = false;
    } else if (code >= 30 && code <= 37) {
        a.foreground = static_cast<std::uint8_t>(code - 30);
    } else if (code == 39) {
        a.foreground = defaultForeground;
    } else if (code >= 40 && code <= 47) {
        a.background = static_cast<std::uint8_t>(code - 40);
    } else if (code == 49) {
        a.background = defaultBackground;
    } else if (code >= 90 && code <= 97) {
        a.foreground = static_cast<std::uint8_t>(code - 90 + 8);
    } else if (code >= 100 && code <= 107) {
        a.background = static_cast<std::uint8_t>(code - 100 + 8);
    }
    // Any other code changes nothing on the screen this page stands for.
}

// The classes of the style sheet that show `a`; empty for the page's own
// colours.
std::string classesOf(const Attributes& a) {
    unsigned fg = a.foreground | (a.bold ? 8u : 0u);
    unsigned bg = a.background;
    if (a.reverse) std::swap(fg, bg);
    std::string classes;
    auto add = [&](std::string_view name) {
        if (!classes.empty()) classes += ' ';
        classes += name;
    };
    if (a.dim)
        add("d" + std::to_string(fg));
    else if (fg != defaultForeground)
        add("f" + std::to_string(fg));
    if (bg != defaultBackground) add("b" + std::to_string(bg));
    if (a.underline) add("u");
    if (a.blink) add("k");
    if (a.hidden) add("h");
    return classes;
}

void appendEscaped(std::string& out, char32_t c) {
    switch (c) {
    case '&':
        out += "&amp;";
        return;
    case '<':
        out += "&lt;";
        return;
    case '>':
        out += "&gt;";
        return;
    case '"':
        out += "&quot;";
        return;
    default:
        break;
    }
    // A control character has no glyph of its own: its picture stands in.
    if (c < 0x20 && c != '\n' && c != '\t') c += 0x2400;
    if (c == 0x7F) c = 0x2421;
    appendUtf8(out, c);
}

std::string escapedText(std::string_view codePage437) {
    std::string out;
    for (char c : codePage437)
        appendEscaped(out, unicodeOfCodePage437(static_cast<unsigned char>(c)));
    return out;
}

std::string styleSheet() {
    std::string css = "html,body{margin:0;padding:0;background:#000}"
                      "pre{margin:0;padding:8px;width:80ch;font-family:monospace;"
                      "font-size:16px;line-height:20px;white-space:pre;"
                      "font-variant-ligatures:none;color:#aaaaaa;background:#000000}";
    for (int i = 0; i < 16; ++i) {
        const std::string n = std::to_string(i);
        css += ".f" + n + "{color:" + std::string(palette[i]) + "}";
        css += ".d" + n + "{color:" + std::string(dimPalette[i]) + "}";
        css += ".b" + n + "{background:" + std::string(palette[i]) + "}";
    }
    css += ".u{text-decoration:underline}.h{visibility:hidden}"
           ".k{animation:k 1s step-end infinite}@keyframes k{50%{visibility:hidden}}"
           "@media (prefers-reduced-motion:reduce){.k{animation:none}}";
    return css;
}

// The report's text with its colours as spans, one span per run of text in
// the same attributes, ended at each line end.
std::string renderedReport(std::string_view report) {
    std::string out;
    Attributes current;
    std::string open; // the classes of the open span; empty for none
    bool shownAnything = false;
    auto closeSpan = [&] {
        if (!open.empty()) out += "</span>";
        open.clear();
    };
    std::size_t i = 0;
    while (i < report.size()) {
        const char c = report[i];
        if (c == '\x1b' && i + 1 < report.size() && report[i + 1] == '[') {
            // A control sequence: parameters, then its final byte.
            std::size_t end = i + 2;
            while (end < report.size() && !(static_cast<unsigned char>(report[end]) >= 0x40 &&
                                            static_cast<unsigned char>(report[end]) <= 0x7E))
                ++end;
            if (end < report.size() && report[end] == 'm') {
                const std::string_view params = report.substr(i + 2, end - i - 2);
                unsigned code = 0;
                bool any = false;
                for (char p : params) {
                    if (p >= '0' && p <= '9') {
                        code = code * 10 + static_cast<unsigned>(p - '0');
                        any = true;
                    } else if (p == ';') {
                        applySgr(current, code);
                        code = 0;
                    }
                }
                if (any || params.empty() || params.back() == ';') applySgr(current, code);
            }
            i = end + 1;
            continue;
        }
        if (c == '\r' && i + 1 < report.size() && report[i + 1] == '\n') ++i;
        if (c == '\r' || c == '\n') {
            closeSpan();
            // The opening line holds only the report's first colour.
            if (shownAnything) out += '\n';
            shownAnything = true;
            ++i;
            continue;
        }
        shownAnything = true;
        std::string wanted = classesOf(current);
        if (wanted != open) {
            closeSpan();
            if (!wanted.empty()) out += "<span class=\"" + wanted + "\">";
            open = wanted;
        }
        appendEscaped(out, unicodeOfCodePage437(static_cast<unsigned char>(c)));
        ++i;
    }
    closeSpan();
    return out;
}

} // namespace

std::string htmlPage(std::string_view ansiReport, std::string_view bbsName) {
    const std::string title = bbsName.empty() ? std::string("Statistics") : escapedText(bbsName);
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
                       "'none'; style-src 'unsafe-inline'; script-src 'none'; img-src 'none'; "
                       "font-src 'none'; connect-src 'none'; base-uri 'none'; form-action "
                       "'none'\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width\">\n"
                       "<meta name=\"generator\" content=\"";
    page += programBanner();
    page +=
        "\">\n<title>" + title + "</title>\n<style>" + styleSheet() + "</style>\n</head>\n<body>\n";
    // The line end after <pre> is dropped by every parser, so the report's
    // own first line end is kept.
    page += "<pre>\n" + renderedReport(withoutBbsMarks(ansiReport)) + "</pre>\n</body>\n</html>\n";
    return page;
}

} // namespace tally
