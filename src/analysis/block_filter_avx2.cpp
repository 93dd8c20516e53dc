#include "analysis/block_walk.h"
#include "analysis/fast_way.h"
#include "analysis/rules.h"
#include "share/text_file.h"

// The AVX2 block filter, for x86-64 CPUs that have it: compares for the line
// ends, and a filter of nibble tables over the first three characters of the
// texts for the starts, 32 bytes to a register. Built with target attributes
// on its functions alone, so the rest of the program runs on any x86-64.
// Elsewhere, and with mingw-w64 (whose GCC does not align the stack for
// 32-byte spills), this file adds nothing.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(__MINGW32__)
#define TALLY_AVX2_FILTER 1
#endif

#ifdef TALLY_AVX2_FILTER

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tally {

namespace {

#define TALLY_AVX2 __attribute__((target("avx2")))

// The filter: the rule texts are put into 8 buckets, one bit each. For each
// of the first three characters there is a table for its low and one for its
// high nibble, which gives the buckets that have a text with that nibble
// there. A byte of the AND of the three lookups, taken at a place and the
// two after it, holds the buckets whose texts may start there.
constexpr std::size_t bucketCount = 8;
constexpr std::size_t prefix = 3;

struct Buckets {
    // [character][low, high]: 16 entries, repeated for both halves of a
    // 32-byte register.
    alignas(32) std::uint8_t nibbles[prefix][2][32] = {};
    std::size_t memberCount[bucketCount] = {};
};

// How many three-character prefixes a bucket's tables let through: each
// character may be any byte whose low and high nibble both are in the tables.
constexpr std::size_t passedBy(const Buckets& g, std::size_t bucket, std::string_view extra) {
    const auto bit = static_cast<std::uint8_t>(1u << bucket);
    std::size_t passed = 1;
    for (std::size_t c = 0; c < prefix; ++c) {
        std::size_t lows = 0, highs = 0;
        const auto byte = extra.empty() ? 0u : unsigned{static_cast<unsigned char>(extra[c])};
        for (unsigned n = 0; n < 16; ++n) {
            if ((g.nibbles[c][0][n] & bit) || (!extra.empty() && (byte & 15) == n)) ++lows;
            if ((g.nibbles[c][1][n] & bit) || (!extra.empty() && (byte >> 4) == n)) ++highs;
        }
        passed *= lows * highs;
    }
    return passed;
}

// Each text goes to the bucket that it makes let through the fewest more
// prefixes, so that texts with like prefixes (the speeds, the capitalised
// keywords) share a bucket and mixed nibbles make few false candidates.
constexpr Buckets bucketTexts() {
    Buckets g;
    constexpr std::size_t roomPerBucket = (ruleCount + bucketCount - 1) / bucketCount;
    for (std::size_t t = 0; t < ruleCount; ++t) {
        const std::string_view text = rules[t].text;
        std::size_t best = 0;
        std::size_t bestGrowth = SIZE_MAX;
        for (std::size_t bucket = 0; bucket < bucketCount; ++bucket) {
            if (g.memberCount[bucket] == roomPerBucket) continue;
            const std::size_t before = g.memberCount[bucket] ? passedBy(g, bucket, {}) : 0;
            const std::size_t growth = passedBy(g, bucket, text) - before;
            if (growth < bestGrowth) {
                best = bucket;
                bestGrowth = growth;
            }
        }
        const auto bit = static_cast<std::uint8_t>(1u << best);
        for (std::size_t c = 0; c < prefix; ++c) {
            const auto byte = static_cast<unsigned char>(text[c]);
            for (std::size_t lane = 0; lane < 32; lane += 16) {
                g.nibbles[c][0][lane + (byte & 15)] |= bit;
                g.nibbles[c][1][lane + (byte >> 4)] |= bit;
            }
        }
        ++g.memberCount[best];
    }
    return g;
}
static_assert(shortestAllowedText >= prefix, "every text has a full prefix");

inline constexpr Buckets buckets = bucketTexts();

TALLY_AVX2 inline __m256i load(const unsigned char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The buckets that character c of a text at each byte of v may belong to.
TALLY_AVX2 inline __m256i bucketsOf(__m256i v, std::size_t c) {
    const __m256i low = _mm256_set1_epi8(15);
    const auto* t = reinterpret_cast<const __m256i*>(buckets.nibbles[c]);
    return _mm256_and_si256(_mm256_shuffle_epi8(_mm256_load_si256(t), _mm256_and_si256(v, low)),
                            _mm256_shuffle_epi8(_mm256_load_si256(t + 1),
                                                _mm256_and_si256(_mm256_srli_epi16(v, 4), low)));
}

TALLY_AVX2 inline std::uint64_t startsAt(const unsigned char* p) {
    const __m256i all =
        _mm256_and_si256(bucketsOf(load(p), 0),
                         _mm256_and_si256(bucketsOf(load(p + 1), 1), bucketsOf(load(p + 2), 2)));
    return ~static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(all, _mm256_setzero_si256())));
}

TALLY_AVX2 inline __m256i bytesEqual(__m256i v, std::uint8_t c) {
    return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(c)));
}

// The line ends and the Ctrl-Z among the 32 bytes at p.
template <bool lineFeedEnds> TALLY_AVX2 inline std::uint64_t endsAt(const unsigned char* p) {
    const __m256i v = load(p);
    using namespace textLayer;
    static_assert(endsLine(carriageReturn, false) && endsLine(lineFeed, true) &&
                      !endsLine(lineFeed, false),
                  "the ends compared here are the line rules' ones");
    __m256i ends = _mm256_or_si256(bytesEqual(v, carriageReturn), bytesEqual(v, endOfText));
    if constexpr (lineFeedEnds) ends = _mm256_or_si256(ends, bytesEqual(v, lineFeed));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(ends));
}

template <bool lineFeedEnds>
TALLY_AVX2 inline void piecesEnding(const unsigned char* block, std::size_t base, std::size_t count,
                                    PieceBits* out) {
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* p = block + base + i * pieceSize;
        out[i].ends = endsAt<lineFeedEnds>(p) | endsAt<lineFeedEnds>(p + 32) << 32;
        out[i].starts = startsAt(p) | startsAt(p + 32) << 32;
    }
}

TALLY_AVX2 inline void avx2Pieces(const unsigned char* block, std::size_t base, std::size_t count,
                                  bool lineFeedEnds, PieceBits* out) {
    if (lineFeedEnds)
        piecesEnding<true>(block, base, count, out);
    else
        piecesEnding<false>(block, base, count, out);
}

// The place of the first c in a tail line, its first 32 characters at once.
TALLY_AVX2 inline std::size_t avx2FirstOf(const unsigned char* block, std::size_t start,
                                          std::size_t length, unsigned char c) {
    const unsigned char* p = block + start;
    if (start + 32 <= sizeof ReadAhead::block) {
        const auto places = static_cast<std::uint32_t>(_mm256_movemask_epi8(
            _mm256_cmpeq_epi8(load(p), _mm256_set1_epi8(static_cast<char>(c)))));
        if (places) {
            const auto at = static_cast<std::size_t>(__builtin_ctz(places));
            return at < length ? at : length;
        }
        if (length <= 32) return length;
    }
    return searchedFirstOf(block, start, length, c);
}

// Whether the text of slot stands at p, as one 16-byte compare.
TALLY_AVX2 inline bool avx2StandsAt(const unsigned char* p, const slots::Slot& slot) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(slot.text));
    const __m128i care = _mm_loadu_si128(reinterpret_cast<const __m128i*>(slot.care));
    return _mm_testz_si128(_mm_xor_si128(bytes, text), care);
}

// The walk built for the same CPUs, which all have the bit instructions it
// counts and finds bits with.
__attribute__((target("avx2,bmi,bmi2,popcnt"))) bool
avx2Walk(ReadAhead& ahead, bool lineFeedEnds, CallTallies& tallies, FastSpace& space) {
    return blockWalk::walk<avx2Pieces, avx2FirstOf, avx2StandsAt>(ahead, lineFeedEnds, tallies,
                                                                  space);
}

const FastWay avx2 = {"avx2", avx2Walk};

} // namespace

const FastWay* avx2Way() {
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                   __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt")
               ? &avx2
               : nullptr;
}

} // namespace tally

#else

namespace tally {
const FastWay* avx2Way() {
    return nullptr;
}
} // namespace tally

#endif
