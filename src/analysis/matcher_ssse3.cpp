#include "analysis/matcher.h"
#include "analysis/matcher_nibbles.h"

// The SSSE3 matcher, for x86-64 CPUs that have SSSE3: the nibble filter of
// analysis/matcher_nibbles.h a 16-byte window at a time. Elsewhere this file
// adds nothing.

#ifdef TALLY_NIBBLE_MATCHERS

namespace tally {

namespace {

using namespace nibbles;

// Four windows at a time, so that most caller log lines take one round and
// the texts at the starts that passed are looked at once.
constexpr std::size_t startsPerRound = 4 * startsPerWindow;
static_assert(startsPerRound <= 64, "the starts of a round fit one 64-bit set");

TALLY_SSSE3 inline std::uint32_t startsAt(const unsigned char* p) {
    return startsOf(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// Every load lies within the line: a window that would reach past its end is
// its last 16 bytes instead. A line shorter than one window goes to the
// portable matcher.
TALLY_SSSE3 TextSet findBySsse3(std::string_view line) {
    const std::size_t size = line.size();
    if (size < window) return portableMatcher.find(line);
    const auto* const b = reinterpret_cast<const unsigned char*>(line.data());
    const std::size_t last = size - window;
    const std::size_t starts = size - (prefix - 1);
    if (size <= window + startsPerWindow) {
        // Two windows: most lines of a caller log.
        const std::size_t second = startsPerWindow < last ? startsPerWindow : last;
        return textsAt(b, size, 0,
                       std::uint64_t{startsAt(b)} | std::uint64_t{startsAt(b + second)} << second);
    }
    TextSet found = 0;
    for (std::size_t s = 0; s < starts; s += startsPerRound) {
        const std::size_t base = s < last ? s : last;
        const std::size_t at1 = base + startsPerWindow < last ? base + startsPerWindow : last;
        const std::size_t at2 =
            base + 2 * startsPerWindow < last ? base + 2 * startsPerWindow : last;
        const std::size_t at3 =
            base + 3 * startsPerWindow < last ? base + 3 * startsPerWindow : last;
        std::uint64_t passed = std::uint64_t{startsAt(b + base)} |
                               std::uint64_t{startsAt(b + at1)} << (at1 - base) |
                               std::uint64_t{startsAt(b + at2)} << (at2 - base) |
                               std::uint64_t{startsAt(b + at3)} << (at3 - base);
        // The starts before s were looked at in the round before.
        passed &= ~std::uint64_t{0} << (s - base);
        found |= textsAt(b, size, base, passed);
    }
    return found;
}

const Matcher ssse3 = {"ssse3", findBySsse3};

} // namespace

const Matcher* ssse3Matcher() {
    return __builtin_cpu_supports("ssse3") ? &ssse3 : nullptr;
}

} // namespace tally

#else

namespace tally {
const Matcher* ssse3Matcher() {
    return nullptr;
}
} // namespace tally

#endif
