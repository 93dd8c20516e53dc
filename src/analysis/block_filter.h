// The block filter: one pass over 64 bytes of the read-ahead block gives a
// bitmask of the line ends there and one of the places where a rule text may
// start; the block walk (analysis/block_walk.h) then walks both masks in
// order. A filter gives the line ends exactly and at least every start. One
// is kept only where it makes the whole run faster than the portable way
// (measured: AVX2 alone).
#pragma once

#include "analysis/rules.h"

#include <cstddef>
#include <cstdint>

namespace tally {

constexpr std::size_t pieceSize = 64;
// How far past a piece's start a filter may read: its 64 bytes, the two after
// them that a start at its last byte needs, and room for whole loads.
constexpr std::size_t pieceReach = pieceSize + 16;

struct PieceBits {
    // Bit i: byte i ends a line (textLayer::endsLine) or is a Ctrl-Z.
    std::uint64_t ends = 0;
    // Bit i: a rule text may start at byte i; every place where one does is
    // set, others may be (the walk checks each).
    std::uint64_t starts = 0;
};

// The piece at block + base, of which only the bytes before end are data,
// reading nothing else, looking at each byte in turn: exact for its line ends
// and for the first two characters of each start. What the last piece of a
// full block gets, where a filter's loads would run past it.
PieceBits lastPiece(const unsigned char* block, std::size_t base, std::size_t end,
                    bool lineFeedEnds);

namespace blockWalk {

// The filter runs over this many pieces at a time before they are walked,
// while their bytes are still at hand (16 and 128 measured the same).
constexpr std::size_t piecesPerRun = 32;
constexpr std::size_t runBytes = piecesPerRun * pieceSize;
// spread writes this many positions whatever the count.
constexpr std::size_t spreadAlways = 4;

// What a walk keeps between its runs and its blocks. found is 0 but for its
// first entry, the line carried from one run into the next.
struct Space {
    PieceBits bits[piecesPerRun];
    // The number of line ends in the run before each piece.
    std::uint32_t endsBefore[piecesPerRun];
    std::uint32_t endAt[runBytes + spreadAlways];
    std::uint32_t startAt[runBytes + spreadAlways];
    // Line k of the run holds found[k] and, where the run's starts are
    // checked against the cut, starts at lineStart[k]; line 0 is the one that
    // began before the run.
    std::uint32_t lineStart[runBytes + 1];
    TextSet found[runBytes + 1] = {};
};

} // namespace blockWalk

} // namespace tally
