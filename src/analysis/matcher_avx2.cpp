#include "analysis/matcher.h"
#include "analysis/matcher_nibbles.h"

// The AVX2 matcher, for x86-64 CPUs that have AVX2: the nibble filter of
// analysis/matcher_nibbles.h two 16-byte windows at a time, one in each half
// of a 32-byte register. Elsewhere, and with mingw-w64 (whose GCC does not
// align the stack for 32-byte spills), this file adds nothing.
#if defined(TALLY_NIBBLE_MATCHERS) && !defined(__MINGW32__)
#define TALLY_AVX2_MATCHER 1
#endif

#ifdef TALLY_AVX2_MATCHER

namespace tally {

namespace {

using namespace nibbles;

#define TALLY_AVX2 __attribute__((target("avx2")))

// The starts that passed in the windows at lower and upper (bits 0 to 13 and 16
// to 29).
TALLY_AVX2 inline std::uint32_t startsOf(const unsigned char* lower, const unsigned char* upper) {
    const __m256i v = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lower))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper)), 1);
    const __m256i low = _mm256_set1_epi8(15);
    const __m256i lo = _mm256_and_si256(v, low);
    const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), low);
    const auto* t = reinterpret_cast<const __m256i*>(buckets.nibbles);
    // The tables of character c are t[2c] (low nibbles) and t[2c + 1] (high).
    const __m256i first = _mm256_and_si256(_mm256_shuffle_epi8(_mm256_load_si256(t), lo),
                                           _mm256_shuffle_epi8(_mm256_load_si256(t + 1), hi));
    const __m256i second = _mm256_and_si256(_mm256_shuffle_epi8(_mm256_load_si256(t + 2), lo),
                                            _mm256_shuffle_epi8(_mm256_load_si256(t + 3), hi));
    const __m256i third = _mm256_and_si256(_mm256_shuffle_epi8(_mm256_load_si256(t + 4), lo),
                                           _mm256_shuffle_epi8(_mm256_load_si256(t + 5), hi));
    // The byte shifts stay within each half, as the windows do.
    const __m256i all = _mm256_and_si256(
        first, _mm256_and_si256(_mm256_srli_si256(second, 1), _mm256_srli_si256(third, 2)));
    return ~static_cast<std::uint32_t>(
               _mm256_movemask_epi8(_mm256_cmpeq_epi8(all, _mm256_setzero_si256()))) &
           0x3FFF'3FFFu;
}

// Four windows at a time, so that most caller log lines take one round and
// the texts at the starts that passed are looked at once.
constexpr std::size_t startsPerRound = 4 * startsPerWindow;
static_assert(startsPerRound <= 64, "the starts of a round fit one 64-bit set");

// The starts that passed in the four windows from s (s - base of them were
// looked at in the round before), bit i for position base + i.
TALLY_AVX2 inline std::uint64_t roundFrom(const unsigned char* b, std::size_t last, std::size_t s,
                                          std::size_t& base) {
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
__attribute__((noinline)) TALLY_AVX2 TextSet findInLong(const unsigned char* b, std::size_t size) {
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
TALLY_AVX2 TextSet findByAvx2(std::string_view line) {
    const std::size_t size = line.size();
    if (size < window) return portableMatcher.find(line);
    const auto* const b = reinterpret_cast<const unsigned char*>(line.data());
    const std::size_t last = size - window;
    if (size <= window + startsPerWindow) {
        // Two windows, one register.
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

const Matcher avx2 = {"avx2", findByAvx2};

} // namespace

const Matcher* avx2Matcher() {
    return __builtin_cpu_supports("avx2") ? &avx2 : nullptr;
}

} // namespace tally

#else

namespace tally {
const Matcher* avx2Matcher() {
    return nullptr;
}
} // namespace tally

#endif
