// The block filter: one pass over 64 bytes of the read-ahead block gives a
// bitmask of the line ends there and one of the places where a rule text may
// start. The scan then walks both masks in order (analysis/scan.cpp). Every
// version gives the same line ends and at least the same starts; one is kept
// only where it makes the whole run faster than the line-at-a-time reading
// (measured: AVX2 alone).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tally {

constexpr std::size_t pieceSize = 64;
// How far past a piece's start a filter may read: its 64 bytes, the two after
// them that a start at its last byte needs, and room for whole loads.
constexpr std::size_t pieceReach = pieceSize + 16;

struct PieceBits {
    // Bit i: byte i is a CR, a Ctrl-Z, or an LF where that ends lines.
    std::uint64_t ends = 0;
    // Bit i: a rule text may start at byte i; every place where one does is
    // set, others may be (the scan checks each).
    std::uint64_t starts = 0;
};

struct ReadAhead;
struct BlockCredit;
struct CallTallies;
namespace blockWalk {
struct Space;
}

struct BlockFilter {
    const char* name;
    // Walks the lines of the read-ahead block with this filter's masks
    // (analysis/block_walk.h), built for the CPU that runs the filter; none
    // for lineWalk.
    bool (*walk)(ReadAhead& ahead, bool lineFeedEnds, CallTallies& tallies, BlockCredit& credit,
                 blockWalk::Space& space);
};

// No filter: the scan takes the lines of the block one at a time, each end
// found with the C library's byte search and each line's texts with the
// portable matcher, but without the general path's per-line checks. What
// every CPU without a vector filter that pays runs ("portable").
extern const BlockFilter lineWalk;

// The AVX2 version, or nullptr where it is not built or the CPU lacks AVX2.
const BlockFilter* avx2Filter();

// The versions built into this program that the CPU can run, fastest first;
// none on a CPU without a vector unit that pays (the scan then reads line
// at a time, with the portable matcher).
std::size_t usableFilters(const BlockFilter* (&list)[1]);

// The first usable one, or lineWalk when there is none or when the
// environment variable TALLY_MATCHER says "portable" (for measurements;
// "avx2" names the AVX2 filter).
const BlockFilter* chosenFilter();

// The piece at block + base, of which only the bytes before end are data,
// reading nothing else, looking at each byte in turn: exact for its line ends
// and for the first two characters of each start. What the last piece of a
// full block gets, where a filter's loads would run past it.
PieceBits lastPiece(const unsigned char* block, std::size_t base, std::size_t end,
                    bool lineFeedEnds);

} // namespace tally
