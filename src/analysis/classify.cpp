#include "analysis/classify.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <utility>

namespace tally {

namespace {

constexpr auto npos = std::string_view::npos;

// The tails of the door and bulletin rules for the fast classifyLine, once the
// scan has found the first 'r' or the first full stop (0-based). The literal
// countDoorUse and countBulletinRead below are written separately, so the
// differential test compares two independent readings of these rules too.
inline void creditDoorAt(CallTallies& tallies, std::string_view line, std::size_t firstR) {
    std::size_t at = firstR + 2; // the character between them is skipped
    if (at >= line.size()) return;
    char letter = line[at];
    if (letter >= 'A' && letter <= 'Z') ++tallies.doorHits[letter - 'A'];
}

inline void creditBulletinAt(CallTallies& tallies, std::string_view line, std::size_t firstStop) {
    std::size_t start = firstStop + 2; // the character right after it is skipped
    if (start >= line.size()) return;  // a full stop in one of the last two positions
    // The character at start is taken even when it is a blank; the text ends
    // before the first blank after it, or at the end of the line.
    std::size_t stop = start + 1;
    while (stop < line.size() && line[stop] != ' ')
        ++stop;
    std::int32_t number = readNumberText(line.substr(start, stop - start));
    if (number >= 1 && number <= 99) ++tallies.bulletinHits[number];
}

inline int digitValue(char c, int base) {
    if (c >= '0' && c <= '9') return c - '0';
    if (base == 16) {
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    }
    return -1;
}

} // namespace

std::int32_t readNumberText(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < n && text[i] == '$') {
        base = 16;
        ++i;
    }
    if (i == n) return 0; // no digit at all
    // The magnitude may reach 2^31 only for a negative value.
    const std::uint64_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
    std::uint64_t value = 0;
    for (; i < n; ++i) {
        int digit = digitValue(text[i], base);
        if (digit < 0) return 0;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        if (value > limit) return 0; // whatever follows, the text reads as 0
    }
    if (!negative) return static_cast<std::int32_t>(value);
    return static_cast<std::int32_t>(-static_cast<std::int64_t>(value));
}

void countDoorUse(CallTallies& tallies, std::string_view line) {
    ++tallies.doorsUsed;
    std::size_t i = line.find('r');
    if (i == npos) return;
    if (i + 2 >= line.size()) return; // the letter would lie beyond the line
    char letter = line[i + 2];
    if (letter < 'A' || letter > 'Z') return;
    ++tallies.doorHits[letter - 'A'];
}

void countBulletinRead(CallTallies& tallies, std::string_view line) {
    ++tallies.bulletinsRead;
    std::size_t p = line.find('.');
    if (p == npos) return;
    std::size_t start = p + 2;
    if (start >= line.size()) return; // a full stop in one of the last two positions
    std::size_t blank = line.find(' ', start + 1);
    std::string_view numberText =
        blank == npos ? line.substr(start) : line.substr(start, blank - start);
    std::int32_t number = readNumberText(numberText);
    if (number < 1 || number > 99) return;
    ++tallies.bulletinHits[number];
}

void countConnectSpeed(CallTallies& tallies, std::string_view line) {
    if (line.find("2400") != npos)
        ++tallies.connects2400;
    else if (line.find("1200") != npos)
        ++tallies.connects1200;
    else if (line.find("9600") != npos)
        ++tallies.connects9600;
    else if (line.find("14400") != npos)
        ++tallies.connects14400;
    else if (line.find("19200") != npos)
        ++tallies.connects19200;
    else if (line.find("38400") != npos)
        ++tallies.connects38400;
    else if (line.find("16800") != npos)
        ++tallies.connects16800;
}

LineText logDateOf(std::string_view line) {
    std::size_t dash = line.find('-');
    // 1-based: start = p - 2, at least 1; 0-based that is dash - 2, at least 0.
    std::size_t start = (dash == npos || dash < 2) ? 0 : dash - 2;
    LineText date;
    if (start < line.size()) date.assign(line.substr(start, 8));
    return date;
}

// ---------------------------------------------------------------------------
// The fast classifyLine.
//
// The 24 texts (15 keywords, 2 connect-rate markers, 7 speeds) are at least 3
// characters long. The scan looks up the pair of characters at every third
// position of the line (0, 3, 6, ...) in a 64 KiB table, 4 positions to one
// branch. An occurrence starting at s covers one or two of those positions,
// and which ones depends only on s modulo 3. So each text is known by three
// pairs, one for each start modulo 3: for a start at 0 modulo 3 the pair at
// some offset 0, 3, ... of the text, for 2 the pair at 1, 4, ..., and for 1
// the pair at 2, 5, ... or, instead, the pair of the character before the
// text and its first character (offset -1, listed for all 256 characters
// before it). For each start the offsets below pick the pair that is rarest
// on generated caller logs (mostly pairs with a capital or an uncommon
// letter), not the text's first pair: common English pairs such as "on" or
// "es" would send most words of a log to the comparisons.
//
// A listed pair names the texts, with their offsets, that may stand around
// it. Each list has its own comparison function, compiled with the texts,
// lengths and offsets as constants, and compares a text as two loads that may
// overlap. That makes a hit cheap enough that the speeds stay in the scan:
// the digits of times and dates cost fewer instructions there than a second
// pass over every line with a rate marker.
//
// Every text found anywhere in the line sets its bit. Afterwards the lowest
// keyword bit, which is the keyword earliest in the keyword chain's priority
// order (not the one earliest in the line), wins, and likewise for the speeds
// when a marker was found. Only a door or a bulletin line then looks for its
// first 'r' or first full stop, with one memchr. Nothing is allocated, and no
// byte outside the line is read.

namespace {

enum Keyword : unsigned {
    kCaller,          // "CALLER #"
    kLocal,           // "LOCAL"
    kPassword,        // "Password"
    kComment,         // "Comment"
    kExecuted,        // "Executed"
    kErrorCorrection, // "Error Correction"
    kDownloaded,      // "Downloaded"
    kUploaded,        // "Uploaded"
    kBulletin,        // "Bulletin"
    kMessage,         // "Message "
    kAnsi,            // "ANSI"
    kRequested,       // "Requested"
    kNonPublic,       // "Non-Publ"
    kNewUser,         // "NEW USER"
    kImproper,        // "Improper"
    keywordCount
};

enum Speed : unsigned { s2400, s1200, s9600, s14400, s19200, s38400, s16800, speedCount };

// The counter that each keyword raises (door and bulletin lines raise theirs
// and then credit their table).
constexpr std::int32_t CallTallies::*keywordCounter[keywordCount] = {
    &CallTallies::callers,           &CallTallies::localLogOns,   &CallTallies::passwordFailures,
    &CallTallies::commentsToSysop,   &CallTallies::doorsUsed,     &CallTallies::errorCorrection,
    &CallTallies::filesDownloaded,   &CallTallies::filesUploaded, &CallTallies::bulletinsRead,
    &CallTallies::messagesDeleted,   &CallTallies::ansiSelected,  &CallTallies::chatsRequested,
    &CallTallies::nonPublicMessages, &CallTallies::newUsers,      &CallTallies::droppedCarriers,
};

constexpr std::int32_t CallTallies::*speedCounter[speedCount] = {
    &CallTallies::connects2400,  &CallTallies::connects1200,  &CallTallies::connects9600,
    &CallTallies::connects14400, &CallTallies::connects19200, &CallTallies::connects38400,
    &CallTallies::connects16800,
};

// The findings of one line: bit k for keyword k, and one bit for either
// connect-rate marker.
constexpr unsigned rateMarkerBit = 1u << keywordCount;
constexpr unsigned keywordBits = rateMarkerBit - 1;
constexpr unsigned firstSpeedBit = keywordCount + 1;
static_assert(firstSpeedBit + speedCount <= 32, "the findings must fit 32 bits");
constexpr unsigned speedBit(Speed s) {
    return 1u << (firstSpeedBit + s);
}

constexpr std::size_t stride = 3;

struct ScannedText {
    const char* chars;
    unsigned finding;
    int offsets[stride]; // one of each modulo 3 (-1 counting as 2)
};

constexpr ScannedText scannedTexts[] = {
    {"CALLER #", 1u << kCaller, {0, 1, 5}},
    {"LOCAL", 1u << kLocal, {0, 1, 2}},
    {"Password", 1u << kPassword, {3, 4, 2}},
    {"Comment", 1u << kComment, {0, 1, 2}},
    {"Executed", 1u << kExecuted, {3, 1, 2}},
    {"Error Correction", 1u << kErrorCorrection, {0, 1, 11}},
    {"Downloaded", 1u << kDownloaded, {3, 1, 2}},
    {"Uploaded", 1u << kUploaded, {0, 1, -1}},
    {"Bulletin", 1u << kBulletin, {0, 1, 2}},
    {"Message ", 1u << kMessage, {0, 4, 2}},
    {"ANSI", 1u << kAnsi, {0, 1, 2}},
    {"Requested", 1u << kRequested, {0, 1, 2}},
    {"Non-Publ", 1u << kNonPublic, {3, 4, 2}},
    {"NEW USER", 1u << kNewUser, {3, 4, 5}},
    {"Improper", 1u << kImproper, {0, 1, 5}},
    {"baud.", rateMarkerBit, {0, 1, 2}},
    {"bps", rateMarkerBit, {0, 1, -1}},
    {"2400", speedBit(s2400), {0, 1, 2}},
    {"1200", speedBit(s1200), {0, 1, 2}},
    {"9600", speedBit(s9600), {0, 1, 2}},
    {"14400", speedBit(s14400), {0, 1, 2}},
    {"19200", speedBit(s19200), {0, 1, 2}},
    {"38400", speedBit(s38400), {0, 1, 2}},
    {"16800", speedBit(s16800), {0, 1, 2}},
};
constexpr std::size_t textCount = std::size(scannedTexts);
constexpr std::size_t shortestText = 3; // "bps"
constexpr std::size_t longestText = 16; // "Error Correction"

constexpr std::size_t lengthOf(const char* text) {
    std::size_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

// Every start modulo 3 has a pair that lies within the line whenever the text
// does: an offset of the right class, from -1 (a start at 0 is never of that
// class) up to the text's last pair.
constexpr bool everyStartIsCovered() {
    for (const ScannedText& text : scannedTexts) {
        const std::size_t length = lengthOf(text.chars);
        if (length < shortestText || length > longestText) return false;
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

// n bytes as one number, the first byte lowest, whatever the machine's byte
// order (compilers make one load of the fixed-size ones where the order fits).
constexpr std::uint64_t bytesOf(const char* p, std::size_t n) {
    std::uint64_t value = 0;
    for (std::size_t i = n; i-- > 0;)
        value = value << 8 | static_cast<unsigned char>(p[i]);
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
    unsigned finding = 0;
};

constexpr TextCheck checkOf(const ScannedText& text) {
    TextCheck check;
    check.length = lengthOf(text.chars);
    check.width = check.length >= 8 ? 8 : check.length >= 4 ? 4 : 2;
    check.head = bytesOf(text.chars, check.width);
    check.tail = bytesOf(text.chars + check.length - check.width, check.width);
    check.finding = text.finding;
    return check;
}

// The key of the pair first, second.
constexpr unsigned pairKey(unsigned first, unsigned second) {
    return first | second << 8;
}

struct Candidate {
    std::uint8_t text = 0;  // index into scannedTexts
    std::int8_t offset = 0; // of the pair within the text
};

// Up to 4 texts that may stand around one pair (a longer list, or more than
// 128 distinct lists, stops the table from compiling).
struct CandidateList {
    std::size_t count = 0;
    Candidate items[4] = {};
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
    CandidateList lists[128] = {}; // lists[0] is empty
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
inline unsigned probe(std::size_t p, const unsigned char* b, std::size_t size) {
    constexpr Candidate candidate = pairTable.lists[List].items[Item];
    constexpr TextCheck check = checkOf(scannedTexts[candidate.text]);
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
inline unsigned probeList([[maybe_unused]] std::size_t p, [[maybe_unused]] const unsigned char* b,
                          [[maybe_unused]] std::size_t size, std::index_sequence<Item...>) {
    return (0u | ... | probe<List, Item>(p, b, size));
}

// The findings among the candidates of list List for the pair at position p.
template <std::size_t List>
unsigned textsAround(std::size_t p, const unsigned char* b, std::size_t size) {
    return probeList<List>(p, b, size, std::make_index_sequence<pairTable.lists[List].count>());
}

using TextsAround = unsigned (*)(std::size_t p, const unsigned char* b, std::size_t size);

template <std::size_t... List>
constexpr std::array<TextsAround, sizeof...(List)> textsAroundFor(std::index_sequence<List...>) {
    return {{&textsAround<List>...}};
}
constexpr auto textsAroundList = textsAroundFor(std::make_index_sequence<pairTable.listCount>());

// The index of the lowest set bit of a nonzero 32-bit number, by a de Bruijn
// multiplication.
constexpr unsigned char bitPosition[32] = {0,  1,  28, 2,  29, 14, 24, 3,  30, 22, 20,
                                           15, 25, 17, 4,  8,  31, 27, 13, 23, 21, 19,
                                           16, 7,  26, 12, 18, 6,  11, 5,  10, 9};

constexpr unsigned lowestBit(std::uint32_t bits) {
    return bitPosition[static_cast<std::uint32_t>((bits & (0u - bits)) * 0x077CB531u) >> 27];
}

constexpr bool lowestBitIsRight() {
    for (unsigned i = 0; i < 32; ++i) {
        if (lowestBit(std::uint32_t{1} << i) != i) return false;
        if (lowestBit(~std::uint32_t{0} << i) != i) return false;
    }
    return true;
}
static_assert(lowestBitIsRight(), "the de Bruijn table is wrong");

} // namespace

void classifyLine(CallTallies& tallies, std::string_view line) {
    const std::size_t size = line.size();
    if (size < shortestText) return; // holds none of the texts
    const auto* const b = reinterpret_cast<const unsigned char*>(line.data());
    const std::uint8_t* const listOf = pairTable.listOf;

    unsigned found = 0;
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

    if (const unsigned keywords = found & keywordBits) {
        const unsigned winner = lowestBit(keywords);
        ++(tallies.*keywordCounter[winner]);
        if (winner == kExecuted) {
            const void* r = std::memchr(b, 'r', size);
            if (r)
                creditDoorAt(tallies, line,
                             static_cast<std::size_t>(static_cast<const unsigned char*>(r) - b));
        } else if (winner == kBulletin) {
            const void* stop = std::memchr(b, '.', size);
            if (stop)
                creditBulletinAt(
                    tallies, line,
                    static_cast<std::size_t>(static_cast<const unsigned char*>(stop) - b));
        }
    }
    if (found & rateMarkerBit) {
        if (const unsigned speeds = found >> firstSpeedBit)
            ++(tallies.*speedCounter[lowestBit(speeds)]);
    }
}

} // namespace tally
