// The block walk: the lines of the read-ahead block from its position,
// classified from the masks a block filter gives for a run of pieces. It
// takes no branch on the data for the common lines: the ends and the
// candidate starts are first written out as positions, each start then goes
// to the line that the count of ends before it names, and each line is
// credited from what its starts found (analysis/line_credit.h).
//
// Each filter's unit builds its own copy, with the filter inlined and for
// its CPU (analysis/block_filter_avx2.cpp), so the functions here are always
// inlined into that copy and take the filter as a template argument.
#pragma once

#include "analysis/block_filter.h"
#include "analysis/classify.h"
#include "analysis/fast_way.h"
#include "analysis/line_credit.h"
#include "analysis/rule_slots.h"
#include "platform/read_ahead.h"
#include "share/counted_text.h"
#include "share/text_file.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tally::blockWalk {

#define TALLY_WALK_INLINE __attribute__((always_inline)) inline

constexpr std::size_t capacity = sizeof ReadAhead::block;
static_assert(capacity == blockBytes, "the credit's tail lists fit the block");
static_assert((capacity & (capacity - 1)) == 0, "a place past the block wraps to its start");

using Pieces = void (*)(const unsigned char* block, std::size_t base, std::size_t count,
                        bool lineFeedEnds, PieceBits* out);

// base plus the place of each set bit of bits, from out on; returns their
// count. The first few are written whatever the count (out has room), so that
// the common counts take no branch.
TALLY_WALK_INLINE std::uint32_t spread(std::uint32_t* out, std::uint32_t base, std::uint64_t bits) {
    const auto n = static_cast<std::uint32_t>(__builtin_popcountll(bits));
    constexpr std::uint64_t top = std::uint64_t{1} << 63;
#pragma GCC unroll 4
    for (std::size_t i = 0; i < spreadAlways; ++i) {
        out[i] = base + lowestBit(bits | top);
        bits &= bits - 1;
    }
    for (std::uint32_t i = spreadAlways; i < n; ++i) {
        out[i] = base + lowestBit(bits);
        bits &= bits - 1;
    }
    return n;
}

TALLY_WALK_INLINE std::uint64_t below(std::size_t n) {
    return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
}

// Whether the text of slot stands at p, whose 16 bytes can be read: each
// compared where the text has characters.
using Stands = bool (*)(const unsigned char* p, const slots::Slot& slot);

// As two 8-byte words.
TALLY_WALK_INLINE bool standsInWords(const unsigned char* p, const slots::Slot& slot) {
    static_assert(slots::compared == 16, "a text is compared as two 8-byte words");
    std::uint64_t a[2], t[2], m[2];
    std::memcpy(a, p, sizeof a);
    std::memcpy(t, slot.text, sizeof t);
    std::memcpy(m, slot.care, sizeof m);
    return (((a[0] ^ t[0]) & m[0]) | ((a[1] ^ t[1]) & m[1])) == 0;
}

// Whether the text of slot stands at q: with `stands` where the block has
// room for 16 bytes (every start of a piece the filter loaded), else byte by
// byte within the data.
template <bool roomForWords, Stands stands>
TALLY_WALK_INLINE bool standsAt(const unsigned char* block, std::size_t q, std::size_t end,
                                const slots::Slot& slot) {
    if constexpr (!roomForWords)
        return q + slot.length <= end && std::memcmp(block + q, slot.text, slot.length) == 0;
    else
        return stands(block + q, slot);
}

// A text in a line of at most this many characters ends within its kept
// characters.
constexpr std::size_t longestShortLine = textLayer::cut - slots::compared;

// The starts startAt[from, to) to the lines that hold them: a text found
// there counts when it stands within the line's kept characters, which needs
// no check where every line is short.
template <bool roomForWords, bool checkCut, Stands stands>
TALLY_WALK_INLINE void confirmStarts(Space& s, const unsigned char* block, std::size_t first,
                                     std::size_t end, std::uint32_t from, std::uint32_t to) {
    for (std::uint32_t j = from; j < to; ++j) {
        const std::size_t q = s.startAt[j];
        const std::size_t place = q - first;
        const std::size_t piece = place / pieceSize;
        const std::size_t line =
            s.endsBefore[piece] + static_cast<std::size_t>(__builtin_popcountll(
                                      s.bits[piece].ends & below(place % pieceSize)));
        const slots::Slot& slot = slots::slotAt(block + q);
        const bool inCut = !checkCut || textLayer::withinCut(q - s.lineStart[line], slot.length);
        const bool found = standsAt<roomForWords, stands>(block, q, end, slot);
        s.found[line] |= slot.finding & (TextSet{0} - (inCut & found));
    }
}

// Where the line after the end at `at` starts. A CR is never the data's last
// byte in a walk, so the byte after it is data; after another line end it
// counts for nothing, and past the block's end the block's first is read.
TALLY_WALK_INLINE std::uint32_t startAfter(const unsigned char* block, std::uint32_t at) {
    return at + static_cast<std::uint32_t>(
                    textLayer::endSize(block[at], block[(at + 1) & (capacity - 1)]));
}

// Walks the block from its position and credits its lines to the tallies;
// true when the data ended at a Ctrl-Z, the block's position then on it,
// else at the start of the first line that does not end in the block (its
// CR is the data's last byte, its LF may follow), which goes the general
// way. The texts of a line count when they stand in its kept characters;
// one that runs past the data belongs to that last line.
template <Pieces filter, FirstOf firstOf, Stands stands>
TALLY_WALK_INLINE bool walk(ReadAhead& ahead, bool lineFeedEnds, CallTallies& tallies,
                            FastSpace& space) {
    BlockCredit& credit = space.credit;
    Space& s = space.walk;
    const auto* const block = reinterpret_cast<const unsigned char*>(ahead.block);
    // The data ends with its first Ctrl-Z, which ends the last line.
    const std::size_t textEnd = textLayer::textEndOf(ahead);
    const bool eot = textEnd < ahead.end;
    const std::size_t end = eot ? textEnd + 1 : ahead.end;
    const std::size_t endsEnd = textLayer::knownEnds(ahead.block, end);
    std::uint32_t lineStart = static_cast<std::uint32_t>(ahead.pos);
    for (std::size_t first = ahead.pos; first < end; first += runBytes) {
        const std::size_t left = (end - first + pieceSize - 1) / pieceSize;
        const std::size_t count = left < piecesPerRun ? left : piecesPerRun;
        // The filter's loads stay within the block; the last piece of a
        // full block is read byte by byte.
        std::size_t loaded = 0;
        if (first + pieceReach <= capacity) {
            loaded = (capacity - pieceReach - first) / pieceSize + 1;
            if (loaded > count) loaded = count;
        }
        filter(block, first, loaded, lineFeedEnds, s.bits);
        for (std::size_t i = loaded; i < count; ++i)
            s.bits[i] = lastPiece(block, first + i * pieceSize, end, lineFeedEnds);
        // Only the data ends lines and starts texts.
        if (first + count * pieceSize >= end) {
            const std::size_t lastBase = first + (count - 1) * pieceSize;
            s.bits[count - 1].ends &= below(endsEnd - lastBase);
            s.bits[count - 1].starts &= below(end - lastBase);
        }

        // A line that starts and ends in the run is short unless two pieces
        // in a row hold no line end.
        std::uint32_t lines = 0;
        bool endless = false, longLine = false;
        for (std::size_t i = 0; i < count; ++i) {
            s.endsBefore[i] = lines;
            const bool none = s.bits[i].ends == 0;
            longLine |= none & endless;
            endless = none;
            lines += spread(s.endAt + lines, static_cast<std::uint32_t>(first + i * pieceSize),
                            s.bits[i].ends);
        }
        // So may be the line that began before the run and the one that
        // goes on after it.
        const std::uint32_t lastStart = lines ? startAfter(block, s.endAt[lines - 1]) : lineStart;
        longLine |= (lines && s.endAt[0] - lineStart > longestShortLine) ||
                    first + count * pieceSize - lastStart > longestShortLine;
        // Where the cut is checked, each start needs the start of its line:
        // in a run with a long line, and for the last piece of a full block.
        const bool cutChecked = longLine || loaded < count;
        if (cutChecked) {
            s.lineStart[0] = lineStart;
            for (std::uint32_t k = 0; k < lines; ++k)
                s.lineStart[k + 1] = startAfter(block, s.endAt[k]);
        }

        // The starts of the pieces the filter loaded, then those of the
        // last piece of a full block.
        std::uint32_t starts = 0;
        for (std::size_t i = 0; i < loaded; ++i)
            starts += spread(s.startAt + starts, static_cast<std::uint32_t>(first + i * pieceSize),
                             s.bits[i].starts);
        if (longLine)
            confirmStarts<true, true, stands>(s, block, first, end, 0, starts);
        else
            confirmStarts<true, false, stands>(s, block, first, end, 0, starts);
        const std::uint32_t startsLoaded = starts;
        for (std::size_t i = loaded; i < count; ++i)
            starts += spread(s.startAt + starts, static_cast<std::uint32_t>(first + i * pieceSize),
                             s.bits[i].starts);
        confirmStarts<false, true, stands>(s, block, first, end, startsLoaded, starts);

        for (std::uint32_t k = 0; k < lines; ++k) {
            // An LF paired with the CR before it ends a line of its own that
            // holds nothing, and ends before it starts.
            const std::uint32_t at = s.endAt[k];
            creditLine(credit, s.found[k], lineStart, at);
            s.found[k] = 0;
            lineStart = startAfter(block, at);
        }
        const TextSet carried = s.found[lines];
        s.found[lines] = 0;
        s.found[0] = carried;
    }
    s.found[0] = 0;
    // Before the block is read again: the tails lie in it.
    settleBlock<firstOf>(tallies, block, credit);
    if (eot) {
        ahead.pos = end - 1;
        return true;
    }
    ahead.pos = lineStart;
    return false;
}

#undef TALLY_WALK_INLINE

} // namespace tally::blockWalk
