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

#include <cstdint>
#include <cstring>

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

// How many nibble bits a text would add to a group's tables.
std::size_t growthOf(const Groups& g, std::size_t group, std::string_view text) {
    std::size_t growth = 0;
    const auto bit = static_cast<std::uint8_t>(1u << group);
    for (std::size_t c = 0; c < prefix; ++c) {
        const auto byte = static_cast<unsigned char>(text[c]);
        if (!(g.nibbles[c][0][byte & 15] & bit)) ++growth;
        if (!(g.nibbles[c][1][byte >> 4] & bit)) ++growth;
    }
    return growth;
}

// Each text goes to the group whose tables it widens least, so that texts
// with like prefixes (the speeds, the capitalised keywords) share a group and
// mixed nibbles make few false candidates.
Groups groupTexts() {
    Groups g;
    constexpr std::size_t roomPerGroup = (ruleCount + groupCount - 1) / groupCount + 1;
    for (std::size_t t = 0; t < ruleCount; ++t) {
        const std::string_view text = rules[t].text;
        std::size_t best = 0;
        std::size_t bestGrowth = SIZE_MAX;
        for (std::size_t group = 0; group < groupCount; ++group) {
            if (g.memberCount[group] == roomPerGroup) continue;
            // An empty group costs the most a text can add, so like texts
            // join first.
            const std::size_t growth = g.memberCount[group] ? growthOf(g, group, text) : 2 * prefix;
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

const Groups groups = groupTexts();

__attribute__((target("avx2"))) inline __m256i groupsAt(const unsigned char* p,
                                                        const __m256i (&tables)[prefix][2]) {
    const __m256i low = _mm256_set1_epi8(15);
    __m256i all = _mm256_set1_epi8(-1);
    for (std::size_t c = 0; c < prefix; ++c) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + c));
        const __m256i lo = _mm256_and_si256(v, low);
        const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), low);
        all = _mm256_and_si256(all, _mm256_shuffle_epi8(tables[c][0], lo));
        all = _mm256_and_si256(all, _mm256_shuffle_epi8(tables[c][1], hi));
    }
    return all;
}

// The texts of the groups in `bits` that start at position at of the line.
inline TextSet textsAt(const unsigned char* b, std::size_t size, std::size_t at, unsigned bits) {
    TextSet found = 0;
    while (bits) {
        const auto group = static_cast<std::size_t>(__builtin_ctz(bits));
        bits &= bits - 1;
        for (std::size_t m = 0; m < groups.memberCount[group]; ++m) {
            const std::size_t t = groups.members[group][m];
            const std::string_view text = rules[t].text;
            if (text.size() <= size - at && std::memcmp(b + at, text.data(), text.size()) == 0)
                found |= TextSet{1} << t;
        }
    }
    return found;
}

// The candidates of the 32 positions from `from`, read at p (the line itself,
// or a padded copy of its end): each set bit of the mask a position.
__attribute__((target("avx2"))) inline TextSet scanBlock(const unsigned char* p,
                                                         const unsigned char* b, std::size_t size,
                                                         std::size_t from,
                                                         const __m256i (&tables)[prefix][2]) {
    const __m256i found = groupsAt(p, tables);
    auto mask = static_cast<std::uint32_t>(
        ~_mm256_movemask_epi8(_mm256_cmpeq_epi8(found, _mm256_setzero_si256())));
    if (!mask) return 0;
    alignas(32) std::uint8_t bits[32];
    _mm256_store_si256(reinterpret_cast<__m256i*>(bits), found);
    TextSet texts = 0;
    while (mask) {
        const auto i = static_cast<std::size_t>(__builtin_ctz(mask));
        mask &= mask - 1;
        texts |= textsAt(b, size, from + i, bits[i]);
    }
    return texts;
}

__attribute__((target("avx2"))) TextSet findByNibbles(std::string_view line) {
    const std::size_t size = line.size();
    if (size < shortestRuleText) return 0;
    const auto* const b = reinterpret_cast<const unsigned char*>(line.data());
    __m256i tables[prefix][2];
    for (std::size_t c = 0; c < prefix; ++c)
        for (std::size_t h = 0; h < 2; ++h)
            tables[c][h] =
                _mm256_load_si256(reinterpret_cast<const __m256i*>(groups.nibbles[c][h]));

    TextSet found = 0;
    std::size_t at = 0;
    // In place while the three loads of a block lie within the line.
    for (; at + 32 + prefix - 1 <= size; at += 32)
        found |= scanBlock(b + at, b, size, at, tables);
    // The rest from a copy padded with zero bytes, which no text holds, so no
    // candidate starts where the copy's padding begins.
    if (at + prefix <= size) {
        alignas(32) unsigned char rest[32 + 32 + prefix] = {};
        std::memcpy(rest, b + at, size - at);
        for (std::size_t r = 0; at + r + prefix <= size; r += 32)
            found |= scanBlock(rest + r, b, size, at + r, tables);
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
