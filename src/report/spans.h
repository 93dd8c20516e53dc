// A report line described once, as coloured spans, and written to both
// reports: the plain report gets the texts, the ANSI report each span's colour
// sequence before its text. So the two reports cannot drift apart.
#pragma once

#include "share/counted_text.h"

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace tally {

struct TextFile;

struct ReportFiles {
    TextFile& plain;
    TextFile& ansi;
};

// The ANSI report's colour sequences; Unchanged writes none.
enum class Colour : std::uint8_t {
    Unchanged,
    Reset,        // 0
    DarkGrey,     // 1;30
    BrightBlue,   // 1;34
    BrightPurple, // 1;35
    BrightCyan,   // 1;36
    Yellow,       // 1;33
    White,        // 1;37
    Purple,       // 0;35
};

struct Span {
    Colour colour;
    std::string_view text;
    // How often the text stands in a row: the bar is one byte many times.
    std::uint64_t times = 1;
};

// Where each report's I/O check after its part of a write stands.
struct WriteSites {
    std::uint16_t plain;
    std::uint16_t ansi;
};

enum class LineEnd : bool { No, Yes };

// One write operation on each report, the plain one first, each ended with
// its I/O check.
void writeSpans(ReportFiles files, std::initializer_list<Span> spans, LineEnd end,
                WriteSites sites);

// The same, on the ANSI report only.
void writeAnsiSpans(TextFile& ansi, std::initializer_list<Span> spans, LineEnd end,
                    std::uint16_t site);

// A number as plain decimal digits, without separators.
CountedText<24> decimalText(std::int64_t value);

} // namespace tally
