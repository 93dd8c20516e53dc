#include "analysis/scan.h"

#include "analysis/block_filter.h"
#include "analysis/classify.h"
#include "analysis/matcher.h"
#include "analysis/rule_slots.h"
#include "share/text_file.h"

#include <cstring>

namespace tally {

namespace {
constexpr std::uint16_t segment = 0x0003;

using textLayer::carriageReturn;
using textLayer::endOfText;
using textLayer::lineFeed;

constexpr std::size_t blockCapacity = sizeof ReadAhead::block;

// The block walk: the lines of the read-ahead block from its position, each
// classified when its end goes by, with the texts found at the starts the
// filter let through.
struct Walk {
    CallTallies& tallies;
    const unsigned char* block;
    std::size_t end;       // of the data in the block
    std::size_t lineStart; // of the line being walked
    // The LF of a CR LF pair, which is part of the line end before it.
    std::size_t pairedLineFeed = SIZE_MAX;
    TextSet found = 0;
};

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
        classifyFound(w.tallies,
                      std::string_view(reinterpret_cast<const char*>(w.block + w.lineStart),
                                       length < LineText::capacity ? length : LineText::capacity),
                      w.found);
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

// True when the data ended at a Ctrl-Z; the block's position is then on it,
// else at the start of the first line that does not end in the block.
bool walkBlock(const BlockFilter& filter, ReadAhead& ahead, bool lineFeedEnds,
               CallTallies& tallies) {
    Walk w{tallies, reinterpret_cast<const unsigned char*>(ahead.block), ahead.end, ahead.pos};
    Stop stop = Stop::AtBlockEnd;
    for (std::size_t base = ahead.pos; base < w.end && stop == Stop::AtBlockEnd;
         base += pieceSize) {
        const bool whole = base + pieceReach <= w.end;
        PieceBits bits = whole || base + pieceReach <= blockCapacity
                             ? filter.piece(w.block, base, lineFeedEnds)
                             : lastPiece(w.block, base, w.end, lineFeedEnds);
        // Only the data ends lines; a start past it finds no text (confirm).
        if (const std::size_t n = w.end - base; n < pieceSize)
            bits.ends &= (std::uint64_t{1} << n) - 1;
        stop = walkPiece(w, base, bits);
    }
    ahead.pos = w.lineStart;
    return stop == Stop::AtCtrlZ;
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
    bool done;
    do {
        // The lines that end in the read-ahead block, from one filter pass
        // over it; the one across its edge, every line where the block
        // cannot be walked, and every line without a filter, in the general
        // way (which the block, holding the text buffer's bytes again, also
        // serves in place).
        if (ReadAhead* ahead = blockInPlace(log); ahead && filter) {
            if (walkBlock(*filter, *ahead, log.lineFeedEnds, tallies)) break;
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
