/*
 * Builds a fast way of the block walk from two plain byte loops, one that finds pieces and one
 * that searches for a character.
 */
#include "support/byte_filter.h"

#include "analysis/block_walk.h"

#include <cstddef>

namespace tally {

namespace {

void bytePieces(const unsigned char* block, std::size_t base, std::size_t count, bool lineFeedEnds,
                PieceBits* out) {
    for (std::size_t i = 0; i < count; ++i)
        out[i] =
            lastPiece(block, base + i * pieceSize, base + i * pieceSize + pieceReach, lineFeedEnds);
}

// The result counts from `start`, not from the beginning of the block, and is `length` when `c`
// does not occur in the range.
std::size_t byteFirstOf(const unsigned char* block, std::size_t start, std::size_t length,
                        unsigned char c) {
    std::size_t at = 0;
    while (at < length && block[start + at] != c)
        ++at;
    return at;
}

bool byteWalk(ReadAhead& ahead, bool lineFeedEnds, CallTallies& tallies, FastSpace& space) {
    return blockWalk::walk<bytePieces, byteFirstOf, blockWalk::standsInWords>(ahead, lineFeedEnds,
                                                                              tallies, space);
}

} // namespace

const FastWay byteWay = {"byte", byteWalk};

} // namespace tally
