// The parts that the SSSE3 and the AVX2 matcher share: a filter of nibble
// tables over the first three characters of the texts, and the check of a
// candidate against the one text that can start with its first two.
// Both are built with target attributes on their functions alone, so the
// rest of the program runs on any x86-64.
#pragma once

#include "analysis/matcher.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TALLY_NIBBLE_MATCHERS 1
#endif

#ifdef TALLY_NIBBLE_MATCHERS

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#define TALLY_SSSE3 __attribute__((target("ssse3")))

// The filter: the rule texts are put into 8 buckets, one bit each. For each
// of the first three characters there is a table for its low and one for its
// high nibble, which gives the buckets that have a text with that nibble
// there. A window of 16 bytes is looked up with byte shuffles, one load for
// all three characters: the lookups of the second and the third character
// are shifted down by one and two bytes, so that a byte of the result holds
// the buckets whose texts may start there. That gives 14 starts a window, and
// a line is covered by windows 14 bytes apart, the last one ending with the
// line. On generated caller logs 1.4 starts a line pass, 1.13 of them real
// texts.
//
// The check: no two texts begin with the same two characters, so a start
// that passed can hold one text only, found by a multiplicative hash of those
// two; the 16 bytes from the start are compared with it at once.

namespace tally::nibbles {

constexpr std::size_t bucketCount = 8;
constexpr std::size_t prefix = 3;
constexpr std::size_t window = 16;
constexpr std::size_t startsPerWindow = window - (prefix - 1);
static_assert(shortestRuleText >= prefix, "every text has a full prefix");
static_assert(longestRuleText <= window, "a text is compared as one window");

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

inline constexpr Buckets buckets = bucketTexts();

// The first two characters as a number, the first lowest.
constexpr std::uint32_t pairOf(std::string_view text) {
    return std::uint32_t{static_cast<unsigned char>(text[0])} |
           std::uint32_t{static_cast<unsigned char>(text[1])} << 8;
}

constexpr unsigned slotBits = 7;
constexpr std::uint32_t slotOf(std::uint32_t first, std::uint32_t multiplier) {
    return (first * multiplier) >> (32 - slotBits);
}

// The first odd multiplier from the golden ratio's that gives every text a
// slot of its own; 0 if none within the tries (which the build refuses).
constexpr std::uint32_t hashMultiplier() {
    std::uint32_t multiplier = 0x9E37'79B1u;
    for (int tries = 0; tries < 100000; ++tries, multiplier += 2) {
        bool used[1u << slotBits] = {};
        bool clash = false;
        for (const Rule& rule : rules) {
            const std::uint32_t slot = slotOf(pairOf(rule.text), multiplier);
            clash = clash || used[slot];
            used[slot] = true;
        }
        if (!clash) return multiplier;
    }
    return 0;
}
inline constexpr std::uint32_t multiplier = hashMultiplier();
static_assert(multiplier != 0, "the texts' first two characters must be distinct");

// A slot: the text that hashes there, its bytes in the first places, and the
// mask of those places; an empty slot finds nothing.
struct Slot {
    alignas(16) std::uint8_t text[window] = {};
    std::uint32_t care = 0;
    TextSet finding = 0;
};

struct Slots {
    Slot slots[1u << slotBits] = {};
};

constexpr Slots slotTexts() {
    Slots s;
    for (std::size_t t = 0; t < ruleCount; ++t) {
        const std::string_view text = rules[t].text;
        Slot& slot = s.slots[slotOf(pairOf(text), multiplier)];
        for (std::size_t i = 0; i < text.size(); ++i)
            slot.text[i] = static_cast<std::uint8_t>(text[i]);
        slot.care = (1u << text.size()) - 1;
        slot.finding = TextSet{1} << t;
    }
    return s;
}
inline constexpr Slots slots = slotTexts();

// No text holds a NUL, so one never stands where the window's bytes beyond
// the line's end read as NUL.
constexpr bool noTextHoldsNul() {
    for (const Rule& rule : rules)
        for (char c : rule.text)
            if (c == 0) return false;
    return true;
}
static_assert(noTextHoldsNul(), "a text ending past the line's end must not compare equal");

// Shuffle masks that move a window down by d bytes, NULs coming in.
struct Shifts {
    alignas(16) std::uint8_t by[window][window] = {};
};
constexpr Shifts shiftMasks() {
    Shifts s;
    for (std::size_t d = 0; d < window; ++d)
        for (std::size_t j = 0; j < window; ++j)
            s.by[d][j] = static_cast<std::uint8_t>(j + d < window ? j + d : 0x80);
    return s;
}
inline constexpr Shifts shifts = shiftMasks();

// The text that starts at position at (at most size - 2) of a line of at
// least 16 bytes. The 16 bytes loaded lie in the line: near its end they are
// the last 16, moved down to the start, so that the places beyond the end
// hold NULs.
TALLY_SSSE3 inline TextSet textAt(const unsigned char* b, std::size_t size, std::size_t at) {
    const std::size_t from = at < size - window ? at : size - window;
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + from));
    v = _mm_shuffle_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i*>(shifts.by[at - from])));
    std::uint16_t first;
    std::memcpy(&first, b + at, 2);
    const Slot& slot = slots.slots[slotOf(first, multiplier)];
    const auto same = static_cast<std::uint32_t>(_mm_movemask_epi8(
        _mm_cmpeq_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i*>(slot.text)))));
    // Without a branch: about one start in five that passed holds no text.
    const TextSet stands = (same & slot.care) == slot.care;
    return slot.finding & (TextSet{0} - stands);
}

// The first start of `starts` from base, or, when there is none, a position
// where no text fits.
inline std::size_t firstStart(std::size_t size, std::size_t base, std::uint64_t starts) {
    const std::size_t at =
        base + static_cast<std::size_t>(__builtin_ctzll(starts | std::uint64_t{1} << 63));
    return at < size - 2 ? at : size - 2;
}

// The texts at the starts in `starts` (bit i for position base + i). The
// first is looked at without a branch, whether there is one or not (three
// lines in four of a caller log have one); measured, that pays for the first
// only.
TALLY_SSSE3 inline TextSet textsAt(const unsigned char* b, std::size_t size, std::size_t base,
                                   std::uint64_t starts) {
    TextSet found = textAt(b, size, firstStart(size, base, starts));
    starts &= starts - 1;
    while (starts) {
        found |= textAt(b, size, base + static_cast<std::size_t>(__builtin_ctzll(starts)));
        starts &= starts - 1;
    }
    return found;
}

// The bits of the starts that passed in a window's 16 lookups (bits 14 and 15
// are never set).
TALLY_SSSE3 inline std::uint32_t startsOf(__m128i v) {
    const __m128i low = _mm_set1_epi8(15);
    const __m128i lo = _mm_and_si128(v, low);
    const __m128i hi = _mm_and_si128(_mm_srli_epi16(v, 4), low);
    const auto* t = reinterpret_cast<const __m128i*>(buckets.nibbles);
    // The tables of character c are t[4c] (low nibbles) and t[4c + 2] (high).
    const __m128i first = _mm_and_si128(_mm_shuffle_epi8(_mm_load_si128(t), lo),
                                        _mm_shuffle_epi8(_mm_load_si128(t + 2), hi));
    const __m128i second = _mm_and_si128(_mm_shuffle_epi8(_mm_load_si128(t + 4), lo),
                                         _mm_shuffle_epi8(_mm_load_si128(t + 6), hi));
    const __m128i third = _mm_and_si128(_mm_shuffle_epi8(_mm_load_si128(t + 8), lo),
                                        _mm_shuffle_epi8(_mm_load_si128(t + 10), hi));
    const __m128i all =
        _mm_and_si128(first, _mm_and_si128(_mm_srli_si128(second, 1), _mm_srli_si128(third, 2)));
    return static_cast<std::uint32_t>(~_mm_movemask_epi8(_mm_cmpeq_epi8(all, _mm_setzero_si128())) &
                                      0x3FFF);
}

} // namespace tally::nibbles

#endif
