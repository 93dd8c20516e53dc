/*
 * Turns one list of spans into bytes for either report: render walks the spans, adds the colour
 * sequences only for the ANSI file, then ends the write and runs the I/O check under the caller's
 * site number.
 */
#include "report/spans.h"

#include "share/check_segments.h"
#include "share/text_file.h"

#include <charconv>
#include <iterator>

namespace tally {

namespace {

constexpr std::uint16_t segment = checkSegment::report;

// In the order of Colour.
constexpr std::string_view sequences[] = {
    "",           "\x1b[0m",    "\x1b[1;30m", "\x1b[1;34m", "\x1b[1;35m",
    "\x1b[1;36m", "\x1b[1;33m", "\x1b[1;37m", "\x1b[0;35m",
};
// This catches a missing or extra entry, but not two entries in the wrong order.
static_assert(std::size(sequences) == static_cast<std::size_t>(Colour::Purple) + 1,
              "one sequence per colour");

std::string_view sequenceOf(Colour colour) {
    return sequences[static_cast<std::size_t>(colour)];
}

// A one-byte text is handed over with its count in a single call; a longer text is written in a
// loop, and not at all when times is 0.
void writeSpanText(TextFile& file, const Span& span) {
    if (span.text.size() == 1) {
        writeRepeated(file, static_cast<std::uint8_t>(span.text[0]), span.times);
        return;
    }
    for (std::uint64_t i = 0; i < span.times; ++i)
        writeText(file, span.text);
}

enum class Coloured : bool { No, Yes };

void render(TextFile& file, Coloured coloured, std::initializer_list<Span> spans, LineEnd end,
            std::uint16_t site) {
    for (const Span& span : spans) {
        // Written once per span, even for an empty text or a count of 0, so such a span still
        // changes the colour.
        if (coloured == Coloured::Yes) writeText(file, sequenceOf(span.colour));
        writeSpanText(file, span);
    }
    if (end == LineEnd::Yes) writeLineEnd(file);
    endWrite(file);
    file.io->check({segment, site});
}

} // namespace

void writeSpans(ReportFiles files, std::initializer_list<Span> spans, LineEnd end,
                WriteSites sites) {
    render(files.plain, Coloured::No, spans, end, sites.plain);
    render(files.ansi, Coloured::Yes, spans, end, sites.ansi);
}

void writeAnsiSpans(TextFile& ansi, std::initializer_list<Span> spans, LineEnd end,
                    std::uint16_t site) {
    render(ansi, Coloured::Yes, spans, end, site);
}

// The longest value, the minimum of the type, takes 20 characters, so the conversion always fits
// in 24 and its error code needs no look.
CountedText<24> decimalText(std::int64_t value) {
    CountedText<24> digits;
    auto end = std::to_chars(digits.text, digits.text + digits.capacity, value).ptr;
    digits.length = static_cast<std::uint8_t>(end - digits.text);
    return digits;
}

} // namespace tally
