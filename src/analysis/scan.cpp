#include "analysis/scan.h"

#include "analysis/block_filter.h"
#include "analysis/classify.h"
#include "analysis/matcher.h"
#include "analysis/rule_slots.h"
#include "share/check_segments.h"
#include "share/text_file.h"

#include <array>
#include <cstring>

namespace tally {

namespace {
constexpr std::uint16_t segment = checkSegment::scan;

using textLayer::carriageReturn;
using textLayer::endOfText;
using textLayer::lineFeed;

constexpr std::size_t blockCapacity = sizeof ReadAhead::block;

// The block walk: the lines of the read-ahead block from its position, each
// classified when its end goes by, with the texts found at the starts the
// filter let through.
// The counter each text raises when it wins, by text number; the rate
// markers' and the one past the last text (a line without a keyword or a
// speed) point at a spare, so that a line is credited without a branch.
struct Counters {
    std::int32_t* byText[32] = {};
    std::int32_t spare = 0;
    explicit Counters(CallTallies& tallies) {
        for (std::int32_t*& counter : byText)
            counter = &spare;
        for (std::size_t t = 0; t < ruleCount; ++t)
            if (rules[t].counter) byText[t] = &(tallies.*rules[t].counter);
    }
};
constexpr TextSet noWinner = TextSet{1} << 31;
static_assert(ruleCount < 32, "a text set has a bit left for no winner");

constexpr std::array<Tail, 32> tailsByText() {
    std::array<Tail, 32> tails{};
    for (std::size_t t = 0; t < ruleCount; ++t)
        tails[t] = rules[t].tail;
    return tails;
}
inline constexpr std::array<Tail, 32> tailOf = tailsByText();

// A line whose winner has a tail, credited after the block's walk, so that
// the walk takes no branch on which tail it is: its start in the block and
// its length within the first 255 characters.
constexpr unsigned lengthBits = 8;
static_assert(LineText::capacity < (1u << lengthBits), "a line's length fits its field");
static_assert(sizeof ReadAhead::block <= (std::size_t{1} << (32 - lengthBits)),
              "a line's start fits its field");
// Each such line holds its keyword and a line end.
constexpr std::size_t tailLinesPerBlock = sizeof ReadAhead::block / (shortestRuleText + 1) + 1;

struct TailLines {
    std::uint32_t doors[tailLinesPerBlock + 1];
    std::uint32_t bulletins[tailLinesPerBlock + 1];
    std::size_t doorCount = 0;
    std::size_t bulletinCount = 0;
};

struct Walk {
    Counters& counters;
    TailLines& tails;
    const unsigned char* block;
    std::size_t end;       // of the data in the block
    std::size_t lineStart; // of the line being walked
    // The LF of a CR LF pair, which is part of the line end before it.
    std::size_t pairedLineFeed = SIZE_MAX;
    TextSet found = 0;
};

// classifyFound for a line of the walk, without a branch on what it found;
// the tails wait in w.tails.
inline void creditLine(Walk& w, std::size_t length) {
    const TextSet found = w.found;
    const unsigned winner = lowestBit((found & keywordTexts) | noWinner);
    addOne(*w.counters.byText[winner]);
    const std::uint32_t line =
        static_cast<std::uint32_t>(w.lineStart) << lengthBits | static_cast<std::uint32_t>(length);
    const Tail tail = tailOf[winner];
    w.tails.doors[w.tails.doorCount] = line;
    w.tails.doorCount += tail == Tail::DoorLetter;
    w.tails.bulletins[w.tails.bulletinCount] = line;
    w.tails.bulletinCount += tail == Tail::BulletinNumber;
    const TextSet rated = TextSet{0} - TextSet{(found & rateMarkerTexts) != 0};
    addOne(*w.counters.byText[lowestBit((found & speedTexts & rated) | noWinner)]);
}

inline std::string_view tailLine(const unsigned char* block, std::uint32_t line) {
    return {reinterpret_cast<const char*>(block + (line >> lengthBits)),
            line & ((1u << lengthBits) - 1)};
}

void creditTails(CallTallies& tallies, const unsigned char* block, TailLines& tails) {
    for (std::size_t i = 0; i < tails.doorCount; ++i)
        creditTail(tallies, tailLine(block, tails.doors[i]), Tail::DoorLetter);
    for (std::size_t i = 0; i < tails.bulletinCount; ++i)
        creditTail(tallies, tailLine(block, tails.bulletins[i]), Tail::BulletinNumber);
    tails.doorCount = 0;
    tails.bulletinCount = 0;
}

enum class Stop { AtBlockEnd, AtLineAcrossTheEdge, AtCtrlZ };

// Whether the text of slot stands at p, all of whose bytes lie in the data:
// as two 8-byte words where the block has room for them, each compared where
// the text has characters.
inline bool standsAt(const unsigned char* p, const slots::Slot& slot, bool roomForWords) {
    if (!roomForWords) return std::memcmp(p, slot.text, slot.length) == 0;
    static_assert(slots::compared == 16, "a text is compared as two 8-byte words");
    std::uint64_t a[2], t[2], m[2];
    std::memcpy(a, p, sizeof a);
    std::memcpy(t, slot.text, sizeof t);
    std::memcpy(m, slot.care, sizeof m);
    return (((a[0] ^ t[0]) & m[0]) | ((a[1] ^ t[1]) & m[1])) == 0;
}

// The texts at the starts in `starts` (bit i for base + i), all in the line
// being walked, go to its finding when they lie within its first 255
// characters. One that would run past the data belongs to the line across
// the block's edge, which is read again in the general way.
__attribute__((always_inline)) inline void confirm(Walk& w, std::size_t base,
                                                   std::uint64_t starts) {
    while (starts) {
        const std::size_t q = base + lowestBit(starts);
        starts &= starts - 1;
        const slots::Slot& slot = slots::slotAt(w.block + q);
        const std::size_t stop = q + slot.length;
        if (stop > w.end || stop - w.lineStart > LineText::capacity) continue;
        // Without a branch: about one start in five that passed holds no text.
        const bool stands = standsAt(w.block + q, slot, q + slots::compared <= blockCapacity);
        w.found |= slot.finding & (TextSet{0} - stands);
    }
}

inline Stop walkPiece(Walk& w, std::size_t base, PieceBits bits) {
    while (bits.ends) {
        const std::size_t at = base + lowestBit(bits.ends);
        bits.ends &= bits.ends - 1;
        if (at == w.pairedLineFeed) continue;
        const std::uint64_t before = bits.starts & ((std::uint64_t{1} << (at - base)) - 1);
        confirm(w, base, before);
        bits.starts ^= before;
        const unsigned char byte = w.block[at];
        // An LF may follow in the next block.
        if (byte == carriageReturn && at + 1 == w.end) return Stop::AtLineAcrossTheEdge;
        const std::size_t length = at - w.lineStart;
        creditLine(w, length < LineText::capacity ? length : LineText::capacity);
        w.found = 0;
        if (byte == endOfText) {
            w.lineStart = at;
            return Stop::AtCtrlZ;
        }
        std::size_t next = at + 1;
        if (byte == carriageReturn && w.block[next] == lineFeed) w.pairedLineFeed = next++;
        w.lineStart = next;
    }
    confirm(w, base, bits.starts);
    return Stop::AtBlockEnd;
}

// The filter runs over this many pieces at a time before they are walked,
// while their bytes are still at hand for the walk (16 and 128 measured
// the same).
constexpr std::size_t piecesPerRun = 32;

// True when the data ended at a Ctrl-Z; the block's position is then on it,
// else at the start of the first line that does not end in the block.

bool walkBlock(const BlockFilter& filter, ReadAhead& ahead, bool lineFeedEnds, CallTallies& tallies,
               Counters& counters, TailLines& tails) {
    Walk w{counters, tails, reinterpret_cast<const unsigned char*>(ahead.block), ahead.end,
           ahead.pos};
    Stop stop = Stop::AtBlockEnd;
    PieceBits run[piecesPerRun];
    for (std::size_t first = ahead.pos; first < w.end && stop == Stop::AtBlockEnd;
         first += piecesPerRun * pieceSize) {
        const std::size_t count = (w.end - first + pieceSize - 1) / pieceSize < piecesPerRun
                                      ? (w.end - first + pieceSize - 1) / pieceSize
                                      : piecesPerRun;
        // The filter's loads stay within the block; the last piece of a
        // full block is read byte by byte.
        std::size_t loaded = 0;
        if (first + pieceReach <= blockCapacity) {
            loaded = (blockCapacity - pieceReach - first) / pieceSize + 1;
            if (loaded > count) loaded = count;
        }
        filter.pieces(w.block, first, loaded, lineFeedEnds, run);
        for (std::size_t i = loaded; i < count; ++i)
            run[i] = lastPiece(w.block, first + i * pieceSize, w.end, lineFeedEnds);
        for (std::size_t i = 0; i < count && stop == Stop::AtBlockEnd; ++i) {
            const std::size_t base = first + i * pieceSize;
            PieceBits bits = run[i];
            // Only the data ends lines; a start past it finds no text (confirm).
            if (const std::size_t n = w.end - base; n < pieceSize)
                bits.ends &= (std::uint64_t{1} << n) - 1;
            stop = walkPiece(w, base, bits);
        }
    }
    creditTails(tallies, w.block, tails);
    ahead.pos = w.lineStart;
    return stop == Stop::AtCtrlZ;
}

// The lines of the block from its position one at a time, while each ends
// in it before any Ctrl-Z: a CR followed by a byte, so that its LF is known.
// The position is left at the first line that does not; its Ctrl-Z, or the
// line across the block's edge, goes the general way. CR rules only (in LF
// mode every line goes the general way).
void walkLines(ReadAhead& ahead, decltype(Matcher::find) find, Counters& counters, TailLines& tails,
               CallTallies& tallies) {
    const unsigned char* const block = reinterpret_cast<const unsigned char*>(ahead.block);
    const unsigned char* p = block + ahead.pos;
    const unsigned char* const end = block + ahead.end;
    // The lines end before the first Ctrl-Z; one that ends at it is left.
    const void* eot = std::memchr(p, endOfText, static_cast<std::size_t>(end - p));
    const unsigned char* const textEnd = eot ? static_cast<const unsigned char*>(eot) : end;
    Walk w{counters, tails, block, ahead.end, ahead.pos};
    while (p < textEnd) {
        const void* cr = std::memchr(p, carriageReturn, static_cast<std::size_t>(textEnd - p));
        // The CR must have a byte after it.
        if (!cr || static_cast<const unsigned char*>(cr) + 1 == end) break;
        const auto* const at = static_cast<const unsigned char*>(cr);
        const std::size_t length = static_cast<std::size_t>(at - p);
        const std::size_t kept = length < LineText::capacity ? length : LineText::capacity;
        w.lineStart = static_cast<std::size_t>(p - block);
        w.found = find(std::string_view(reinterpret_cast<const char*>(p), kept));
        creditLine(w, kept);
        p = at + 1 + (at[1] == lineFeed);
    }
    creditTails(tallies, block, tails);
    ahead.pos = static_cast<std::size_t>(p - block);
}

} // namespace

void scanCallerLogWith(const BlockFilter* filter, Io& io, std::string_view path,
                       CallTallies& tallies, ScanListener& listener) {
    TextFile log(io);
    assignShared(log, path);
    openForReading(log);
    io.check({segment, 0x0010});
    resetTallies(tallies);

    LineText line;
    // The first line only dates the report; none of it is counted.
    readLine(log, line);
    io.check({segment, 0x0020});
    tallies.firstLogDate = logDateOf(line.view());
    listener.afterFirstLine();

    const auto find = chosenMatcher().find;
    Counters counters(tallies);
    TailLines tails;
    bool done;
    do {
        // The lines that end in the read-ahead block, from filter passes
        // over it (or, with lineWalk, one at a time in CR mode); the one
        // across its edge, every line where the block cannot be walked, and
        // every line without a filter, in the general way (which the block,
        // holding the text buffer's bytes again, also serves in place).
        if (ReadAhead* ahead = blockInPlace(log); ahead && filter) {
            if (filter->pieces) {
                if (walkBlock(*filter, *ahead, log.lineFeedEnds, tallies, counters, tails)) break;
            } else if (!log.lineFeedEnds) {
                walkLines(*ahead, find, counters, tails, tallies);
            }
        }
        std::string_view text = readLineInPlace(log, line);
        io.check({segment, 0x0030});
        classifyFound(tallies, text, find(text));
        done = atEnd(log);
        io.check({segment, 0x0040});
    } while (!done);

    closeFile(log);
    io.check({segment, 0x0050});
    pickMostReadBulletin(tallies);
    pickMostUsedDoor(tallies);
}

void scanCallerLog(Io& io, std::string_view path, CallTallies& tallies, ScanListener& listener) {
    scanCallerLogWith(chosenFilter(), io, path, tallies, listener);
}

} // namespace tally
