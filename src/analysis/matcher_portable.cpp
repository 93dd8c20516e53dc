#include "analysis/matcher.h"

#include "analysis/fast_way.h"
#include "analysis/line_credit.h"
#include "platform/read_ahead.h"
#include "share/text_file.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

// The portable matcher.
//
// The rule texts are at least 3 characters long. The scan looks up the pair
// of characters at every third position of the line (0, 3, 6, ...) in a
// 64 KiB table, 4 positions to one branch. An occurrence starting at s covers
// one or two of those positions, and which ones depends only on s modulo 3.
// So each text is known by three pairs, one for each start modulo 3: for a
// start at 0 modulo 3 the pair at some offset 0, 3, ... of the text, for 2 the
// pair at 1, 4, ..., and for 1 the pair at 2, 5, ... or, instead, the pair of
// the character before the text and its first character (offset -1, listed
// for all 256 characters before it). For some texts the offsets below pick
// the pair that is rarest on generated caller logs (mostly pairs with a
// capital or an uncommon letter), not the text's first pair: common English
// pairs such as "on" or "es" would send most words of a log to the
// comparisons.
//
// A listed pair names the texts, with their offsets, that may stand around
// it. Each list has its own comparison function, compiled with the texts,
// lengths and offsets as constants, and compares a text as two loads that may
// overlap. That makes a hit cheap enough that the speeds stay in the scan:
// the digits of times and dates cost fewer instructions there than a second
// pass over every line with a rate marker.
//
// The portable fast way over a read-ahead block (portableWay) may read a little
// past a line, so there each candidate is compared as data instead: two
// 8-byte words and the bytes of them that count, with no call. Which
// comparison function a hit calls depends on the text the line holds, and the
// processor mispredicted that call on most lines. For the same reason the
// walk tests each position's list alone, not first a group of four, and looks
// up the last positions of a line without a loop.

namespace tally {

namespace {

constexpr std::size_t stride = 3;

// The offsets of the rarest pairs, one of each class modulo 3 (-1 counting
// as 2). A rule text not listed here uses the first pairs, {0, 1, 2}, or
// {0, 1, -1} when it is 3 characters long.
struct PairChoice {
    std::string_view text;
    int offsets[stride];
};
constexpr PairChoice rarePairs[] = {
    {"CALLER #", {0, 1, 5}},          {"Password", {3, 4, 2}},   {"Executed", {3, 1, 2}},
    {"Error Correction", {0, 1, 11}}, {"Downloaded", {3, 1, 2}}, {"Uploaded", {0, 1, -1}},
    {"Message ", {0, 4, 2}},          {"Non-Publ", {3, 4, 2}},   {"NEW USER", {3, 4, 5}},
    {"Improper", {0, 1, 5}},
};

struct ScannedText {
    std::string_view chars;
    int offsets[stride];
};

constexpr ScannedText scannedOf(std::string_view text) {
    for (const PairChoice& choice : rarePairs)
        if (choice.text == text)
            return {text, {choice.offsets[0], choice.offsets[1], choice.offsets[2]}};
    return {text, {0, 1, text.size() > 3 ? 2 : -1}};
}

template <std::size_t... I>
constexpr std::array<ScannedText, ruleCount> scannedTextsOf(std::index_sequence<I...>) {
    return {{scannedOf(rules[I].text)...}};
}
constexpr auto scannedTexts = scannedTextsOf(std::make_index_sequence<ruleCount>());
constexpr std::size_t textCount = ruleCount;
static_assert(shortestAllowedText >= stride && longestAllowedText <= 16,
              "a text has a pair for every start modulo 3 and is compared as two 8-byte loads");

// Every start modulo 3 has a pair that lies within the line whenever the text
// does: an offset of the right class, from -1 (a start at 0 is never of that
// class) up to the text's last pair.
constexpr bool everyStartIsCovered() {
    for (const ScannedText& text : scannedTexts) {
        const std::size_t length = text.chars.size();
        bool covered[stride] = {};
        for (int offset : text.offsets) {
            if (offset < -1 || offset > static_cast<int>(length) - 2) return false;
            covered[static_cast<std::size_t>(offset + static_cast<int>(stride)) % stride] = true;
        }
        for (bool c : covered)
            if (!c) return false;
    }
    return true;
}
static_assert(everyStartIsCovered(), "each text needs a pair for every start modulo 3");

constexpr bool everyChoiceIsARule() {
    for (const PairChoice& choice : rarePairs) {
        bool found = false;
        for (const Rule& rule : rules)
            found = found || rule.text == choice.text;
        if (!found) return false;
    }
    return true;
}
static_assert(everyChoiceIsARule(), "a pair choice names a text that is no rule");

// n bytes as one number, the first byte lowest, whatever the machine's byte
// order (compilers make one load of the fixed-size ones where the order fits).
constexpr std::uint64_t bytesOf(std::string_view p, std::size_t from, std::size_t n) {
    std::uint64_t value = 0;
    for (std::size_t i = n; i-- > 0;)
        value = value << 8 | static_cast<unsigned char>(p[from + i]);
    return value;
}

inline unsigned twoBytes(const unsigned char* b) {
    return unsigned{b[0]} | unsigned{b[1]} << 8;
}

inline std::uint32_t fourBytes(const unsigned char* b) {
    return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
           std::uint32_t{b[3]} << 24;
}

inline std::uint64_t eightBytes(const unsigned char* b) {
    return std::uint64_t{b[0]} | std::uint64_t{b[1]} << 8 | std::uint64_t{b[2]} << 16 |
           std::uint64_t{b[3]} << 24 | std::uint64_t{b[4]} << 32 | std::uint64_t{b[5]} << 40 |
           std::uint64_t{b[6]} << 48 | std::uint64_t{b[7]} << 56;
}

// A text compared as its first and its last `width` bytes, which overlap
// unless the length is twice the width: 2 for 3 characters, 4 for 4 to 7,
// 8 for 8 to 16.
struct TextCheck {
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    std::size_t length = 0;
    std::size_t width = 0;
    TextSet finding = 0;
};

constexpr TextCheck checkOf(std::size_t t) {
    const std::string_view text = scannedTexts[t].chars;
    TextCheck check;
    check.length = text.size();
    check.width = check.length >= 8 ? 8 : check.length >= 4 ? 4 : 2;
    check.head = bytesOf(text, 0, check.width);
    check.tail = bytesOf(text, check.length - check.width, check.width);
    check.finding = TextSet{1} << t;
    return check;
}

// The key of the pair first, second.
constexpr unsigned pairKey(unsigned first, unsigned second) {
    return first | second << 8;
}

struct Candidate {
    std::uint8_t text = 0;  // index into the rules
    std::int8_t offset = 0; // of the pair within the text
};

// Up to 4 texts that may stand around one pair (a longer list, or more than
// 128 distinct lists, stops the table from compiling; rules.h tells it).
constexpr std::size_t listLength = 4;
constexpr std::size_t listCapacity = 128;
struct CandidateList {
    std::size_t count = 0;
    Candidate items[listLength] = {};
};

constexpr bool sameList(const CandidateList& a, const CandidateList& b) {
    if (a.count != b.count) return false;
    for (std::size_t i = 0; i < a.count; ++i)
        if (a.items[i].text != b.items[i].text || a.items[i].offset != b.items[i].offset)
            return false;
    return true;
}

// For each of the 65,536 pairs the number of its candidate list, 0 for none.
// 64 KiB, of which a log's text touches only a few cache lines' worth.
struct PairTable {
    std::uint8_t listOf[65536] = {};
    CandidateList lists[listCapacity] = {}; // lists[0] is empty
    std::size_t listCount = 1;

    constexpr PairTable() {
        for (std::size_t t = 0; t < textCount; ++t) {
            const ScannedText& text = scannedTexts[t];
            const auto first = static_cast<unsigned char>(text.chars[0]);
            for (int offset : text.offsets) {
                if (offset < 0) {
                    for (unsigned before = 0; before < 256; ++before)
                        add(pairKey(before, first), t, offset);
                } else {
                    const auto o = static_cast<std::size_t>(offset);
                    add(pairKey(static_cast<unsigned char>(text.chars[o]),
                                static_cast<unsigned char>(text.chars[o + 1])),
                        t, offset);
                }
            }
        }
    }

    // Each distinct list is kept once, so that the 256 pairs of an offset -1
    // share theirs.
    constexpr void add(unsigned key, std::size_t text, int offset) {
        CandidateList grown = lists[listOf[key]];
        grown.items[grown.count].text = static_cast<std::uint8_t>(text);
        grown.items[grown.count].offset = static_cast<std::int8_t>(offset);
        ++grown.count;
        for (std::size_t i = 1; i < listCount; ++i) {
            if (sameList(lists[i], grown)) {
                listOf[key] = static_cast<std::uint8_t>(i);
                return;
            }
        }
        lists[listCount] = grown;
        listOf[key] = static_cast<std::uint8_t>(listCount++);
    }
};
constexpr PairTable pairTable;

// The finding of candidate Item of list List when its text stands around the
// pair at position p, else 0. Each is compiled with its text, length and
// offset as constants.
template <std::size_t List, std::size_t Item>
inline TextSet probe(std::size_t p, const unsigned char* b, std::size_t size) {
    constexpr Candidate candidate = pairTable.lists[List].items[Item];
    constexpr TextCheck check = checkOf(candidate.text);
    constexpr std::ptrdiff_t offset = candidate.offset;
    // The text must lie within the line; the pair always does (p < size).
    if constexpr (offset > 0) {
        if (p < static_cast<std::size_t>(offset)) return 0;
    }
    if (size - p < static_cast<std::size_t>(static_cast<std::ptrdiff_t>(check.length) - offset))
        return 0;
    const unsigned char* start = b + (static_cast<std::ptrdiff_t>(p) - offset);
    const unsigned char* last = start + (check.length - check.width);
    bool stands;
    if constexpr (check.width == 8)
        stands = eightBytes(start) == check.head && eightBytes(last) == check.tail;
    else if constexpr (check.width == 4)
        stands = fourBytes(start) == check.head && fourBytes(last) == check.tail;
    else
        stands = twoBytes(start) == check.head && twoBytes(last) == check.tail;
    return stands ? check.finding : 0;
}

template <std::size_t List, std::size_t... Item>
inline TextSet probeList([[maybe_unused]] std::size_t p, [[maybe_unused]] const unsigned char* b,
                         [[maybe_unused]] std::size_t size, std::index_sequence<Item...>) {
    return (TextSet{0} | ... | probe<List, Item>(p, b, size));
}

// The findings among the candidates of list List for the pair at position p.
template <std::size_t List>
TextSet textsAround(std::size_t p, const unsigned char* b, std::size_t size) {
    return probeList<List>(p, b, size, std::make_index_sequence<pairTable.lists[List].count>());
}

using TextsAround = TextSet (*)(std::size_t p, const unsigned char* b, std::size_t size);

template <std::size_t... List>
constexpr std::array<TextsAround, sizeof...(List)> textsAroundFor(std::index_sequence<List...>) {
    return {{&textsAround<List>...}};
}
constexpr auto textsAroundList = textsAroundFor(std::make_index_sequence<pairTable.listCount>());

} // namespace

TextSet findTexts(std::string_view line) {
    const std::size_t size = line.size();
    if (size < shortestRuleText) return 0; // holds none of the texts
    const auto* const b = reinterpret_cast<const unsigned char*>(line.data());
    const std::uint8_t* const listOf = pairTable.listOf;

    TextSet found = 0;
    std::size_t p = 0;
    // Four positions at a time while the pair at the fourth lies in the line.
    if (size > 3 * stride + 1) {
        const unsigned char* const stop = b + (size - 3 * stride - 1);
        const unsigned char* q = b;
        for (; q < stop; q += 4 * stride) {
            const unsigned l0 = listOf[twoBytes(q)];
            const unsigned l1 = listOf[twoBytes(q + stride)];
            const unsigned l2 = listOf[twoBytes(q + 2 * stride)];
            const unsigned l3 = listOf[twoBytes(q + 3 * stride)];
            if (!(l0 | l1 | l2 | l3)) continue;
            const auto at = static_cast<std::size_t>(q - b);
            if (l0) found |= textsAroundList[l0](at, b, size);
            if (l1) found |= textsAroundList[l1](at + stride, b, size);
            if (l2) found |= textsAroundList[l2](at + 2 * stride, b, size);
            if (l3) found |= textsAroundList[l3](at + 3 * stride, b, size);
        }
        p = static_cast<std::size_t>(q - b);
    }
    for (; p + 1 < size; p += stride) {
        const unsigned l = listOf[twoBytes(b + p)];
        if (l) found |= textsAroundList[l](p, b, size);
    }
    return found;
}

namespace {

// A candidate as data: its text and the bytes of the two words that hold it,
// its pair's offset and its length.
struct CandidateCheck {
    unsigned char text[16] = {};
    unsigned char care[16] = {};
    std::ptrdiff_t offset = 0;
    std::ptrdiff_t length = 0;
    TextSet finding = 0;
};

// The candidates of list l: count[l] of them from checks + first[l].
struct ListChecks {
    CandidateCheck checks[listCapacity * listLength] = {};
    std::uint16_t first[listCapacity] = {};
    std::uint8_t count[listCapacity] = {};

    constexpr ListChecks() {
        std::size_t n = 0;
        for (std::size_t l = 0; l < pairTable.listCount; ++l) {
            const CandidateList& list = pairTable.lists[l];
            first[l] = static_cast<std::uint16_t>(n);
            count[l] = static_cast<std::uint8_t>(list.count);
            for (std::size_t i = 0; i < list.count; ++i) {
                const std::string_view text = scannedTexts[list.items[i].text].chars;
                CandidateCheck& check = checks[n++];
                for (std::size_t k = 0; k < text.size(); ++k) {
                    check.text[k] = static_cast<unsigned char>(text[k]);
                    check.care[k] = 0xff;
                }
                check.offset = list.items[i].offset;
                check.length = static_cast<std::ptrdiff_t>(text.size());
                check.finding = TextSet{1} << list.items[i].text;
            }
        }
    }
};
constexpr ListChecks listChecks;
static_assert(sizeof CandidateCheck::text >= longestAllowedText, "a text fits its check");

// The texts of list l (not 0) that stand around the pair at p of the line at
// b with `size` characters. Reads 16 bytes from a candidate's start when the
// text lies within the line, else from the line's start: nothing 16 bytes or
// more past its end.
inline TextSet checkedAround(unsigned l, std::size_t p, const unsigned char* b, std::size_t size) {
    TextSet found = 0;
    const std::size_t first = listChecks.first[l];
    const std::size_t last = first + listChecks.count[l];
    std::size_t k = first;
    do {
        const CandidateCheck& c = listChecks.checks[k];
        const std::ptrdiff_t start = static_cast<std::ptrdiff_t>(p) - c.offset;
        const bool inLine = start >= 0 && start + c.length <= static_cast<std::ptrdiff_t>(size);
        std::uint64_t w[2], t[2], m[2];
        std::memcpy(w, b + (inLine ? start : 0), sizeof w);
        std::memcpy(t, c.text, sizeof t);
        std::memcpy(m, c.care, sizeof m);
        const bool stands = (((w[0] ^ t[0]) & m[0]) | ((w[1] ^ t[1]) & m[1])) == 0;
        found |= c.finding & (TextSet{0} - TextSet{inLine && stands});
    } while (++k < last);
    return found;
}

// What findInBlockLine may read past the line it is given.
constexpr std::size_t blockLineSlack = 16;

// findTexts for a line after which blockLineSlack more bytes may be read.
// A pair past the line may name a list; its candidates then lie past it too
// and are not counted.
inline TextSet findInBlockLine(const unsigned char* b, std::size_t size) {
    constexpr std::size_t group = 4 * stride;
    const std::uint8_t* const listOf = pairTable.listOf;
    TextSet found = 0;
    std::size_t at = 0;
    for (; at + 3 * stride + 1 < size; at += group) {
        const unsigned char* const q = b + at;
        const unsigned l0 = listOf[twoBytes(q)];
        const unsigned l1 = listOf[twoBytes(q + stride)];
        const unsigned l2 = listOf[twoBytes(q + 2 * stride)];
        const unsigned l3 = listOf[twoBytes(q + 3 * stride)];
        if (l0) found |= checkedAround(l0, at, b, size);
        if (l1) found |= checkedAround(l1, at + stride, b, size);
        if (l2) found |= checkedAround(l2, at + 2 * stride, b, size);
        if (l3) found |= checkedAround(l3, at + 3 * stride, b, size);
    }
    // The last three positions, looked up whatever the line's length (reading
    // up to 8 bytes past it) and dropped where their pair is not within it.
    const unsigned char* const q = b + at;
    const unsigned l0 = listOf[twoBytes(q)] & (0u - unsigned{at + 1 < size});
    const unsigned l1 = listOf[twoBytes(q + stride)] & (0u - unsigned{at + stride + 1 < size});
    const unsigned l2 =
        listOf[twoBytes(q + 2 * stride)] & (0u - unsigned{at + 2 * stride + 1 < size});
    if (l0) found |= checkedAround(l0, at, b, size);
    if (l1) found |= checkedAround(l1, at + stride, b, size);
    if (l2) found |= checkedAround(l2, at + 2 * stride, b, size);
    return found;
}

// The lines of the block from its position one at a time, while each ends in
// it before any Ctrl-Z with its line end known. The position is left at the
// first line that does not; it, or its Ctrl-Z, goes the general way.
template <bool lineFeedEnds> void walkLines(ReadAhead& ahead, BlockCredit& credit) {
    const char* const block = ahead.block;
    const std::size_t end = ahead.end;
    const std::size_t textEnd = textLayer::textEndOf(ahead);
    const std::size_t known = textEnd < end ? textEnd : textLayer::knownEnds(block, end);
    std::size_t p = ahead.pos;
    while (p < known) {
        const std::size_t at = p + textLayer::lineEndIn(block + p, known - p, lineFeedEnds);
        if (at == known) break;
        const std::size_t kept = textLayer::keptOf(at - p);
        const auto* const line = reinterpret_cast<const unsigned char*>(block + p);
        // Near the block's end, the matcher that reads nothing past the line.
        const TextSet found = end - at >= blockLineSlack
                                  ? findInBlockLine(line, kept)
                                  : findTexts(std::string_view(block + p, kept));
        creditLine(credit, found, p, at);
        p = at + textLayer::endSizeAt(block + at);
    }
    ahead.pos = p;
}

bool portableCredit(ReadAhead& ahead, bool lineFeedEnds, CallTallies& tallies, FastSpace& space) {
    if (lineFeedEnds)
        walkLines<true>(ahead, space.credit);
    else
        walkLines<false>(ahead, space.credit);
    // Before the block is read again: the tails lie in it.
    settleBlock<searchedFirstOf>(tallies, reinterpret_cast<const unsigned char*>(ahead.block),
                                 space.credit);
    return false;
}

} // namespace

const FastWay portableWay = {"portable", portableCredit};

} // namespace tally
