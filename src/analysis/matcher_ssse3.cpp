#include "analysis/matcher.h"
#include "analysis/matcher_nibbles.h"

// The SSSE3 matcher, for x86-64 CPUs that have SSSE3 but not AVX2: the
// nibble filter of analysis/matcher_nibbles.h a 16-byte window at a time.
// Elsewhere this file adds nothing.

#ifdef TALLY_NIBBLE_MATCHERS

namespace tally {

namespace {

using namespace nibbles;

TALLY_SSSE3 inline std::uint32_t startsAt(const unsigned char* p) {
    return startsOf(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// The starts that passed in the windows at lower and upper (bits 0 to 13 and
// 16 to 29).
TALLY_SSSE3 inline std::uint32_t startsOf(const unsigned char* lower, const unsigned char* upper) {
    return startsAt(lower) | startsAt(upper) << 16;
}

#define TALLY_LINE_TARGET TALLY_SSSE3
#include "analysis/matcher_nibble_lines.h"

const Matcher ssse3 = {"ssse3", findInLine};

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
