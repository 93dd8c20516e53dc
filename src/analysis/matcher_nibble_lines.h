// The way a vector matcher covers a line with windows, for the file that
// includes it (inside its own unnamed namespace) after defining
// TALLY_LINE_TARGET, the target attribute of its functions, and
//   std::uint32_t startsOf(const unsigned char* lower, const unsigned char* upper),
// the starts that passed in the windows at lower and upper (bits 0 to 13 and
// 16 to 29). Included once by each of those files, so no include guard.

// Four windows at a time, so that most caller log lines take one round and
// the texts at the starts that passed are looked at once.
constexpr std::size_t startsPerRound = 4 * startsPerWindow;
static_assert(startsPerRound <= 64, "the starts of a round fit one 64-bit set");

// The starts that passed in the four windows from s (s - base of them were
// looked at in the round before), bit i for position base + i.
TALLY_LINE_TARGET inline std::uint64_t roundFrom(const unsigned char* b, std::size_t last,
                                                 std::size_t s, std::size_t& base) {
    base = s < last ? s : last;
    const std::size_t at1 = base + startsPerWindow < last ? base + startsPerWindow : last;
    const std::size_t at2 = base + 2 * startsPerWindow < last ? base + 2 * startsPerWindow : last;
    const std::size_t at3 = base + 3 * startsPerWindow < last ? base + 3 * startsPerWindow : last;
    const std::uint32_t front = startsOf(b + base, b + at1);
    const std::uint32_t back = startsOf(b + at2, b + at3);
    const std::uint64_t passed =
        std::uint64_t{front & 0x3FFFu} | std::uint64_t{front >> 16} << (at1 - base) |
        std::uint64_t{back & 0x3FFFu} << (at2 - base) | std::uint64_t{back >> 16} << (at3 - base);
    return passed & ~std::uint64_t{0} << (s - base);
}

// Lines longer than one round, which are few: out of line, so that the
// common ones take fewer registers.
__attribute__((noinline)) TALLY_LINE_TARGET TextSet findInLong(const unsigned char* b,
                                                               std::size_t size) {
    const std::size_t last = size - window;
    TextSet found = 0;
    for (std::size_t s = 0; s < size - (prefix - 1); s += startsPerRound) {
        std::size_t base = 0;
        const std::uint64_t passed = roundFrom(b, last, s, base);
        found |= textsAt(b, size, base, passed);
    }
    return found;
}

// Every load lies within the line: a window that would reach past its end is
// its last 16 bytes instead. A line shorter than one window goes to the
// portable matcher.
TALLY_LINE_TARGET TextSet findInLine(std::string_view line) {
    const std::size_t size = line.size();
    if (size < window) return portableMatcher.find(line);
    const auto* const b = reinterpret_cast<const unsigned char*>(line.data());
    const std::size_t last = size - window;
    if (size <= window + startsPerWindow) {
        const std::size_t second = startsPerWindow < last ? startsPerWindow : last;
        const std::uint32_t both = startsOf(b, b + second);
        return textsAt(b, size, 0,
                       std::uint64_t{both & 0x3FFFu} | std::uint64_t{both >> 16} << second);
    }
    std::size_t base = 0;
    const std::uint64_t passed = roundFrom(b, last, 0, base);
    if (size - (prefix - 1) <= startsPerRound) return textsAt(b, size, base, passed);
    if (size - (prefix - 1) <= startsPerRound + 2 * startsPerWindow) {
        // Two windows more, the last ending with the line, for the next most
        // common lines; their starts from startsPerRound on.
        const std::size_t tail = last - startsPerWindow;
        const std::uint32_t both = startsOf(b + tail, b + last);
        std::uint64_t more = std::uint64_t{both & 0x3FFFu} | std::uint64_t{both >> 16}
                                                                 << startsPerWindow;
        more &= ~std::uint64_t{0} << (startsPerRound - tail);
        TextSet found = textsAt(b, size, base, passed);
        while (more) {
            found |= textAt(b, size, tail + static_cast<std::size_t>(__builtin_ctzll(more)));
            more &= more - 1;
        }
        return found;
    }
    return findInLong(b, size);
}
