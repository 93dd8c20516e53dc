#include "analysis/classify.h"

#include <cstddef>
#include <cstring>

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
// characters long, so each occurrence covers a pair of characters that starts
// at an even position of the line: its first pair when it starts at an even
// position, its second pair when it starts at an odd one. The scan therefore
// reads the line 8 bytes at a time and looks the 4 pairs at even positions up
// in a table of the pairs that are the first or second pair of a text; almost
// every word of a real log passes with one branch. Where a pair is listed,
// the texts that may start there (or one position before, for a second pair)
// are compared in place. Every text found anywhere in the line sets its bit;
// afterwards the lowest keyword bit, that is the keyword earliest in the
// keyword chain's priority order (not the one earliest in the line), wins, and likewise
// for the speeds. Only a door or a bulletin line then looks for its first 'r'
// or first full stop, with one memchr. Nothing is allocated, and no byte
// outside the line is read.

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

// Every text that the scan looks for; noteTextsAt must compare the same ones.
constexpr const char* scannedTexts[] = {
    "CALLER #",   "LOCAL",    "Password", "Comment",  "Executed", "Error Correction",
    "Downloaded", "Uploaded", "Bulletin", "Message ", "ANSI",     "Requested",
    "Non-Publ",   "NEW USER", "Improper", "baud.",    "bps",      "2400",
    "1200",       "9600",     "14400",    "19200",    "38400",    "16800",
};
constexpr std::size_t shortestText = 3; // "bps"

constexpr bool allAtLeastShortest() {
    for (const char* text : scannedTexts)
        for (std::size_t i = 0; i < shortestText; ++i)
            if (text[i] == 0) return false;
    return true;
}
static_assert(allAtLeastShortest(), "the even-position scan needs texts of 3 or more");

// The key of the pair first, second.
constexpr unsigned pairKey(unsigned first, unsigned second) {
    return first | second << 8;
}

constexpr std::uint8_t firstPair = 1;  // a text may start at the pair
constexpr std::uint8_t secondPair = 2; // a text may start one before the pair

// One byte for each of the 65,536 pairs of characters. 64 KiB, of which a
// log's text touches only a few cache lines' worth.
struct PairTable {
    std::uint8_t kind[65536] = {};
    constexpr PairTable() {
        for (const char* text : scannedTexts) {
            const auto c0 = static_cast<unsigned char>(text[0]);
            const auto c1 = static_cast<unsigned char>(text[1]);
            const auto c2 = static_cast<unsigned char>(text[2]);
            kind[pairKey(c0, c1)] |= firstPair;
            kind[pairKey(c1, c2)] |= secondPair;
        }
    }
};
constexpr PairTable pairTable;

// Eight bytes as one number, the first byte lowest, whatever the machine's
// byte order (compilers make one load of it where the order fits).
inline std::uint64_t eightBytes(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return std::uint64_t{b[0]} | std::uint64_t{b[1]} << 8 | std::uint64_t{b[2]} << 16 |
           std::uint64_t{b[3]} << 24 | std::uint64_t{b[4]} << 32 | std::uint64_t{b[5]} << 40 |
           std::uint64_t{b[6]} << 48 | std::uint64_t{b[7]} << 56;
}

// True when `word` (a literal) stands at p, within [p, end).
template <std::size_t N>
inline bool standsAt(const char* p, const char* end, const char (&word)[N]) {
    constexpr std::size_t length = N - 1;
    return static_cast<std::size_t>(end - p) >= length && std::memcmp(p, word, length) == 0;
}

inline unsigned lowestBit(unsigned bits) {
    unsigned index = 0;
    while (!(bits & 1u)) {
        bits >>= 1;
        ++index;
    }
    return index;
}

struct Found {
    unsigned keywords = 0; // bit k: keyword k of the chain
    unsigned speeds = 0;   // bit s: speed text s
    bool rateMarker = false;
};

// Notes every text that begins at p.
inline void noteTextsAt(const char* p, const char* end, Found& found) {
    switch (static_cast<unsigned char>(*p)) {
    case 'C':
        if (standsAt(p, end, "CALLER #"))
            found.keywords |= 1u << kCaller;
        else if (standsAt(p, end, "Comment"))
            found.keywords |= 1u << kComment;
        break;
    case 'L':
        if (standsAt(p, end, "LOCAL")) found.keywords |= 1u << kLocal;
        break;
    case 'P':
        if (standsAt(p, end, "Password")) found.keywords |= 1u << kPassword;
        break;
    case 'E':
        if (standsAt(p, end, "Executed"))
            found.keywords |= 1u << kExecuted;
        else if (standsAt(p, end, "Error Correction"))
            found.keywords |= 1u << kErrorCorrection;
        break;
    case 'D':
        if (standsAt(p, end, "Downloaded")) found.keywords |= 1u << kDownloaded;
        break;
    case 'U':
        if (standsAt(p, end, "Uploaded")) found.keywords |= 1u << kUploaded;
        break;
    case 'B':
        if (standsAt(p, end, "Bulletin")) found.keywords |= 1u << kBulletin;
        break;
    case 'M':
        if (standsAt(p, end, "Message ")) found.keywords |= 1u << kMessage;
        break;
    case 'A':
        if (standsAt(p, end, "ANSI")) found.keywords |= 1u << kAnsi;
        break;
    case 'R':
        if (standsAt(p, end, "Requested")) found.keywords |= 1u << kRequested;
        break;
    case 'N':
        if (standsAt(p, end, "Non-Publ"))
            found.keywords |= 1u << kNonPublic;
        else if (standsAt(p, end, "NEW USER"))
            found.keywords |= 1u << kNewUser;
        break;
    case 'I':
        if (standsAt(p, end, "Improper")) found.keywords |= 1u << kImproper;
        break;
    case 'b':
        if (standsAt(p, end, "baud.") || standsAt(p, end, "bps")) found.rateMarker = true;
        break;
    case '1':
        if (standsAt(p, end, "1200"))
            found.speeds |= 1u << s1200;
        else if (standsAt(p, end, "14400"))
            found.speeds |= 1u << s14400;
        else if (standsAt(p, end, "19200"))
            found.speeds |= 1u << s19200;
        else if (standsAt(p, end, "16800"))
            found.speeds |= 1u << s16800;
        break;
    case '2':
        if (standsAt(p, end, "2400")) found.speeds |= 1u << s2400;
        break;
    case '3':
        if (standsAt(p, end, "38400")) found.speeds |= 1u << s38400;
        break;
    case '9':
        if (standsAt(p, end, "9600")) found.speeds |= 1u << s9600;
        break;
    default:
        break;
    }
}

} // namespace

void classifyLine(CallTallies& tallies, std::string_view line) {
    if (line.size() < shortestText) return; // holds none of the texts
    const char* const begin = line.data();
    const char* const end = begin + line.size();

    Found found;
    const std::size_t size = line.size();
    // The texts that may stand at the even position i or at i - 1.
    auto notePair = [&](std::size_t i, unsigned key) {
        const std::uint8_t kind = pairTable.kind[key];
        if (kind & firstPair) noteTextsAt(begin + i, end, found);
        if ((kind & secondPair) && i != 0) noteTextsAt(begin + i - 1, end, found);
    };
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        const std::uint64_t w = eightBytes(begin + i);
        const auto k0 = static_cast<unsigned>(w & 0xFFFF);
        const auto k1 = static_cast<unsigned>((w >> 16) & 0xFFFF);
        const auto k2 = static_cast<unsigned>((w >> 32) & 0xFFFF);
        const auto k3 = static_cast<unsigned>(w >> 48);
        if (!(pairTable.kind[k0] | pairTable.kind[k1] | pairTable.kind[k2] | pairTable.kind[k3]))
            continue;
        notePair(i, k0);
        notePair(i + 2, k1);
        notePair(i + 4, k2);
        notePair(i + 6, k3);
    }
    for (; i + 1 < size; i += 2)
        notePair(i, pairKey(static_cast<unsigned char>(begin[i]),
                            static_cast<unsigned char>(begin[i + 1])));
    const unsigned keywords = found.keywords;
    const unsigned speeds = found.speeds;
    const bool rateMarker = found.rateMarker;

    if (keywords) {
        const unsigned winner = lowestBit(keywords);
        ++(tallies.*keywordCounter[winner]);
        if (winner == kExecuted) {
            const void* r = std::memchr(begin, 'r', line.size());
            if (r)
                creditDoorAt(tallies, line,
                             static_cast<std::size_t>(static_cast<const char*>(r) - begin));
        } else if (winner == kBulletin) {
            const void* stop = std::memchr(begin, '.', line.size());
            if (stop)
                creditBulletinAt(tallies, line,
                                 static_cast<std::size_t>(static_cast<const char*>(stop) - begin));
        }
    }
    if (rateMarker && speeds) ++(tallies.*speedCounter[lowestBit(speeds)]);
}

} // namespace tally
