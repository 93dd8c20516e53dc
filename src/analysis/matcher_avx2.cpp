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

#define TALLY_LINE_TARGET TALLY_AVX2
#include "analysis/matcher_nibble_lines.h"

const Matcher avx2 = {"avx2", findInLine};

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
