#include "analysis/matcher.h"

// The AVX2 matcher, for x86-64 CPUs that have AVX2; built with a target
// attribute on its functions alone, so the rest of the program runs on any
// x86-64. Elsewhere, and with mingw-w64 (whose GCC does not align the stack
// for 32-byte spills), this file adds nothing.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(__MINGW32__)
#define TALLY_AVX2_MATCHER 1
#endif

#ifdef TALLY_AVX2_MATCHER

#include <immintrin.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

// A filter of nibble tables over the first three characters of the texts:
// the rule texts are put into 8 groups, one bit each. For each of the three
// characters there is a table for its low and one for its high nibble, which
// gives the groups that have a text with that nibble there. 32 positions are
// looked up at once with byte shuffles; a position where all six lookups
// share a group bit starts a candidate, and only the texts of that group are
// compared there. On caller logs that is about one candidate a line.

namespace tally {

namespace {

constexpr std::size_t groupCount = 8;
constexpr std::size_t prefix = 3;
static_assert(shortestRuleText >= prefix, "every text has a full prefix");

struct Groups {
    // [character][low, high]: 16 entries, repeated for both 128-bit lanes.
    alignas(32) std::uint8_t nibbles[prefix][2][32] = {};
    std::uint8_t members[groupCount][ruleCount] = {};
    std::size_t memberCount[groupCount] = {};
};

// How many three-character prefixes a group's tables let through: each
// character may be any byte whose low and high nibble both are in the tables.
constexpr std::size_t passedBy(const Groups& g, std::size_t group, std::string_view extra) {
    const auto bit = static_cast<std::uint8_t>(1u << group);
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

// Each text goes to the group that it makes let through the fewest more
// prefixes, so that texts with like prefixes (the speeds, the capitalised
// keywords) share a group and mixed nibbles make few false candidates.
constexpr Groups groupTexts() {
    Groups g;
    constexpr std::size_t roomPerGroup = (ruleCount + groupCount - 1) / groupCount;
    for (std::size_t t = 0; t < ruleCount; ++t) {
        const std::string_view text = rules[t].text;
        std::size_t best = 0;
        std::size_t bestGrowth = SIZE_MAX;
        for (std::size_t group = 0; group < groupCount; ++group) {
            if (g.memberCount[group] == roomPerGroup) continue;
            const std::size_t before = g.memberCount[group] ? passedBy(g, group, {}) : 0;
            const std::size_t growth = passedBy(g, group, text) - before;
            if (growth < bestGrowth) {
                best = group;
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
        g.members[best][g.memberCount[best]++] = static_cast<std::uint8_t>(t);
    }
    return g;
}

constexpr Groups groups = groupTexts();

// n bytes of a text as one number in the order of an x86 load.
constexpr std::uint64_t bytesOf(std::string_view text, std::size_t from, std::size_t n) {
    std::uint64_t value = 0;
    for (std::size_t i = n; i-- > 0;)
        value = value << 8 | static_cast<unsigned char>(text[from + i]);
    return value;
}

template <std::size_t Width> inline std::uint64_t load(const unsigned char* p) {
    if constexpr (Width == 8) {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
    } else if constexpr (Width == 4) {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    } else {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
}

// Member M of group Group when it starts at p with room bytes left in the
// line, compiled with its text as constants: its first and its last `width`
// bytes, which overlap unless the length is twice the width (2 for 3
// characters, 4 for 4 to 7, 8 for 8 to 16).
template <std::size_t Group, std::size_t M>
inline TextSet memberAt([[maybe_unused]] const unsigned char* p,
                        [[maybe_unused]] std::size_t room) {
    if constexpr (M >= groups.memberCount[Group]) {
        return 0;
    } else {
        constexpr std::size_t t = groups.members[Group][M];
        constexpr std::string_view text = rules[t].text;
        constexpr std::size_t length = text.size();
        constexpr std::size_t width = length >= 8 ? 8 : length >= 4 ? 4 : 2;
        constexpr std::uint64_t head = bytesOf(text, 0, width);
        constexpr std::uint64_t tail = bytesOf(text, length - width, width);
        if (room < length) return 0;
        return load<width>(p) == head && load<width>(p + length - width) == tail ? TextSet{1} << t
                                                                                 : 0;
    }
}

template <std::size_t Group, std::size_t... M>
inline TextSet membersAt(const unsigned char* p, std::size_t room, std::index_sequence<M...>) {
    return (TextSet{0} | ... | memberAt<Group, M>(p, room));
}

template <std::size_t Group> TextSet groupAt(const unsigned char* p, std::size_t room) {
    return membersAt<Group>(p, room, std::make_index_sequence<ruleCount / groupCount + 1>());
}

using GroupAt = TextSet (*)(const unsigned char* p, std::size_t room);
template <std::size_t... Group>
constexpr std::array<GroupAt, groupCount> groupsAtFor(std::index_sequence<Group...>) {
    return {{&groupAt<Group>...}};
}
constexpr auto groupAtList = groupsAtFor(std::make_index_sequence<groupCount>());

// The texts of the groups in `bits` that start at position at of the line.
inline TextSet textsAt(const unsigned char* b, std::size_t size, std::size_t at, unsigned bits) {
    TextSet found = 0;
    while (bits) {
        const auto group = static_cast<std::size_t>(__builtin_ctz(bits));
        bits &= bits - 1;
        found |= groupAtList[group](b + at, size - at);
    }
    return found;
}

// The texts that start at the positions of `mask` from `from` on, whose group
// bits are in `bits`.
inline TextSet textsOfMask(const unsigned char* b, std::size_t size, std::size_t from,
                           std::uint32_t mask, const std::uint8_t* bits) {
    TextSet texts = 0;
    while (mask) {
        const auto i = static_cast<std::size_t>(__builtin_ctz(mask));
        mask &= mask - 1;
        texts |= textsAt(b, size, from + i, bits[i]);
    }
    return texts;
}

// The candidates of the 32 positions from `from` (their three characters all
// lie in the line), except the first `done` of them, which were looked at
// already.
__attribute__((target("avx2"))) inline TextSet scan32(const unsigned char* b, std::size_t size,
                                                      std::size_t from, unsigned done) {
    const __m256i low = _mm256_set1_epi8(15);
    __m256i all = _mm256_set1_epi8(-1);
    for (std::size_t c = 0; c < prefix; ++c) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + from + c));
        const __m256i lo = _mm256_and_si256(v, low);
        const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), low);
        const auto* table = reinterpret_cast<const __m256i*>(groups.nibbles[c]);
        all = _mm256_and_si256(all, _mm256_shuffle_epi8(_mm256_load_si256(table), lo));
        all = _mm256_and_si256(all, _mm256_shuffle_epi8(_mm256_load_si256(table + 1), hi));
    }
    auto mask = static_cast<std::uint32_t>(
        ~_mm256_movemask_epi8(_mm256_cmpeq_epi8(all, _mm256_setzero_si256())));
    mask &= ~std::uint32_t{0} << done;
    if (!mask) return 0;
    alignas(32) std::uint8_t bits[32];
    _mm256_store_si256(reinterpret_cast<__m256i*>(bits), all);
    return textsOfMask(b, size, from, mask, bits);
}

// The same for 16 positions.
__attribute__((target("avx2"))) inline TextSet scan16(const unsigned char* b, std::size_t size,
                                                      std::size_t from, unsigned done) {
    const __m128i low = _mm_set1_epi8(15);
    __m128i all = _mm_set1_epi8(-1);
    for (std::size_t c = 0; c < prefix; ++c) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + from + c));
        const __m128i lo = _mm_and_si128(v, low);
        const __m128i hi = _mm_and_si128(_mm_srli_epi16(v, 4), low);
        const auto* table = reinterpret_cast<const __m128i*>(groups.nibbles[c]);
        all = _mm_and_si128(all, _mm_shuffle_epi8(_mm_load_si128(table), lo));
        all = _mm_and_si128(all, _mm_shuffle_epi8(_mm_load_si128(table + 2), hi));
    }
    auto mask = static_cast<std::uint32_t>(
        ~_mm_movemask_epi8(_mm_cmpeq_epi8(all, _mm_setzero_si128())) & 0xFFFF);
    mask &= ~std::uint32_t{0} << done;
    if (!mask) return 0;
    alignas(16) std::uint8_t bits[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(bits), all);
    return textsOfMask(b, size, from, mask, bits);
}

// Every load lies within the line: the last block of a line overlaps the one
// before it instead of reaching past the end, and its positions that were
// looked at already are left out. A line too short for one 16-position block
// goes to the portable matcher.
__attribute__((target("avx2"))) TextSet findByNibbles(std::string_view line) {
    const std::size_t size = line.size();
    constexpr std::size_t reach = prefix - 1; // bytes a block reads beyond its positions
    const auto* const b = reinterpret_cast<const unsigned char*>(line.data());
    if (size < 16 + reach) return portableMatcher.find(line);
    if (size < 32 + reach) {
        TextSet found = scan16(b, size, 0, 0);
        const std::size_t last = size - 16 - reach;
        if (last) found |= scan16(b, size, last, static_cast<unsigned>(16 - last));
        return found;
    }
    TextSet found = 0;
    std::size_t at = 0;
    for (; at + 32 + reach <= size; at += 32)
        found |= scan32(b, size, at, 0);
    if (at + reach + 16 >= size) {
        const std::size_t last = size - 16 - reach;
        if (at + reach < size) found |= scan16(b, size, last, static_cast<unsigned>(at - last));
    } else {
        const std::size_t last = size - 32 - reach;
        found |= scan32(b, size, last, static_cast<unsigned>(at - last));
    }
    return found;
}

const Matcher avx2 = {"avx2", findByNibbles};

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
