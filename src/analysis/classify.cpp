#include "analysis/classify.h"

#include "analysis/matcher.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tally {

namespace {

constexpr auto npos = std::string_view::npos;

inline int digitValue(char c, int base) {
    if (c >= '0' && c <= '9') return c - '0';
    if (base == 16) {
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    }
    return -1;
}

} // namespace

// The tests' own literal reading of the tail rules is written separately, so
// the differential tests compare two independent readings of them too.
void creditDoorAt(CallTallies& tallies, std::string_view line, std::size_t firstR) {
    std::size_t at = firstR + 2; // the character between them is skipped
    if (at >= line.size()) return;
    char letter = line[at];
    if (letter >= 'A' && letter <= 'Z') addOne(tallies.doorHits[letter - 'A']);
}

void creditBulletinAt(CallTallies& tallies, std::string_view line, std::size_t firstStop) {
    std::size_t start = firstStop + 2; // the character right after it is skipped
    if (start >= line.size()) return;  // a full stop in one of the last two positions
    // The character at start is taken even when it is a blank; the text ends
    // before the first blank after it, or at the end of the line.
    std::size_t stop = start + 1;
    while (stop < line.size() && line[stop] != ' ')
        ++stop;
    const std::string_view text = line.substr(start, stop - start);
    // Mostly one or two decimal digits, read here; any other text the full way.
    const auto digit = [](char c) { return static_cast<unsigned>(c - '0') <= 9; };
    std::int32_t number;
    if (text.size() == 1 && digit(text[0]))
        number = text[0] - '0';
    else if (text.size() == 2 && digit(text[0]) && digit(text[1]))
        number = (text[0] - '0') * 10 + (text[1] - '0');
    else
        number = readNumberText(text);
    if (number >= 1 && number <= 99) addOne(tallies.bulletinHits[number]);
}

std::int32_t readNumberText(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < n && text[i] == '$') {
        base = 16;
        ++i;
    }
    if (i == n) return 0; // no digit at all
    // The magnitude may reach 2^31 only for a negative value.
    const std::uint64_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
    std::uint64_t value = 0;
    for (; i < n; ++i) {
        int digit = digitValue(text[i], base);
        if (digit < 0) return 0;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        if (value > limit) return 0; // whatever follows, the text reads as 0
    }
    if (!negative) return static_cast<std::int32_t>(value);
    return static_cast<std::int32_t>(-static_cast<std::int64_t>(value));
}

LineText logDateOf(std::string_view line) {
    std::size_t dash = line.find('-');
    // 1-based: start = p - 2, at least 1; 0-based that is dash - 2, at least 0.
    std::size_t start = (dash == npos || dash < 2) ? 0 : dash - 2;
    LineText date;
    if (start < line.size()) date.assign(line.substr(start, 8));
    return date;
}

void classifyLine(CallTallies& tallies, std::string_view line) {
    classifyFound(tallies, line, findTexts(line));
}

} // namespace tally
