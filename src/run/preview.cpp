#include "run/preview.h"

#include "platform/code_page_437.h"
#include "platform/text_encoding.h"

#include <cctype>

namespace tally {

namespace {

std::uint16_t keep(TextFile& file) {
    // Only a PreviewReport is given these handlers.
    auto& report = static_cast<PreviewReport&>(file);
    report.bytes.append(reinterpret_cast<const char*>(file.bufferRef), file.bufferPos);
    file.bufferPos = 0;
    file.bufferEnd = 0;
    return 0;
}

} // namespace

void openPreview(PreviewReport& report) {
    report.bytes.clear();
    openOutputTo(report, keep);
}

namespace {

// Each character of code page 437 above ASCII in plain ASCII, for a terminal
// whose encoding lacks it: letters without their marks, lines and corners
// of boxes as - = | +, shades and blocks as #.
constexpr const char* asciiOfHigh[128] = {
    "C", "u",  "e",  "a",  "a", "a", "a", "c", "e", "e", "e", "i",   "i",   "i", "A",  "A",
    "E", "ae", "AE", "o",  "o", "o", "u", "u", "y", "O", "U", "c",   "L",   "Y", "Pt", "f",
    "a", "i",  "o",  "u",  "n", "N", "a", "o", "?", "-", "-", "1/2", "1/4", "!", "<<", ">>",
    "#", "#",  "#",  "|",  "+", "+", "+", "+", "+", "+", "|", "+",   "+",   "+", "+",  "+",
    "+", "+",  "+",  "+",  "-", "+", "+", "+", "+", "+", "+", "+",   "+",   "=", "+",  "+",
    "+", "+",  "+",  "+",  "+", "+", "+", "+", "+", "+", "+", "#",   "#",   "#", "#",  "#",
    "a", "ss", "G",  "p",  "S", "s", "u", "t", "F", "T", "O", "d",   "oo",  "f", "e",  "n",
    "=", "+-", ">=", "<=", "|", "|", "/", "~", "o", ".", ".", "v",   "n",   "2", "#",  " ",
};
static_assert(sizeof asciiOfHigh / sizeof asciiOfHigh[0] == 128);

// The report with what a terminal must not be sent taken out: every control
// byte but CR, LF and the ESC of a colour sequence (ESC [ ... letter). The
// lead byte and the closing marks, meant for the BBS, go with them.
std::string withoutControlBytes(std::string_view report) {
    std::string kept;
    kept.reserve(report.size());
    for (std::size_t i = 0; i < report.size(); ++i) {
        const auto byte = static_cast<unsigned char>(report[i]);
        if (byte == 0x1B && i + 1 < report.size() && report[i + 1] == '[') {
            std::size_t end = i + 2;
            while (end < report.size() &&
                   ((report[end] >= '0' && report[end] <= '9') || report[end] == ';'))
                ++end;
            if (end < report.size() && std::isalpha(static_cast<unsigned char>(report[end]))) {
                kept.append(report.substr(i, end - i + 1));
                i = end;
            }
            continue;
        }
        if ((byte >= 32 && byte != 127) || byte == '\r' || byte == '\n') kept += report[i];
    }
    return kept;
}

// For a terminal in another encoding: each character as that encoding has
// it, or else in ASCII.
std::string inTerminalEncoding(std::string_view report) {
    std::string shownAs[128];
    std::string out;
    out.reserve(report.size());
    for (char c : report) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
            continue;
        }
        std::string& shown = shownAs[byte - 0x80];
        if (shown.empty()) {
            shown = terminalEncodingFromCodePage437(std::string_view(&c, 1));
            if (shown.empty() || shown == "?") shown = asciiOfHigh[byte - 0x80];
        }
        out += shown;
    }
    return out;
}

} // namespace

void showPreview(Io& io, const PreviewReport& ansi, PreviewTerminal terminal) {
    std::string shown;
    std::string_view report = ansi.bytes;
    if (terminal != PreviewTerminal::None) {
        const std::string kept = withoutControlBytes(report);
        shown = terminal == PreviewTerminal::Utf8 ? utf8FromCodePage437(kept)
                                                  : inTerminalEncoding(kept);
        report = shown;
    }
    if (auto e = writeStandardOutput(io.files, report)) io.fail(e);
}

} // namespace tally
