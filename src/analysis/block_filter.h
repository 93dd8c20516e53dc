// The block filter: one pass over 64 bytes of the read-ahead block gives a
// bitmask of the line ends there and one of the places where a rule text may
// start. The scan then walks both masks in order (analysis/scan.cpp). Several
// versions give the same line ends and at least the same starts; the first
// one that the CPU runs is chosen once.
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

struct BlockFilter {
    const char* name;
    // The piece at block + base; reads block[base - 1, base + pieceReach),
    // the byte before only when base > 0. Bytes past the data give bits that
    // the scan drops.
    PieceBits (*piece)(const unsigned char* block, std::size_t base, bool lineFeedEnds);
};

// The version for every CPU: words of 8 bytes for the line ends, a table of
// character pairs at every third place for the starts.
extern const BlockFilter portableFilter;

// The AVX2 version, or nullptr where it is not built or the CPU lacks AVX2.
const BlockFilter* avx2Filter();

// The versions built into this program that the CPU can run, fastest first;
// the portable one is always there.
std::size_t usableFilters(const BlockFilter* (&list)[2]);

// The first usable one, unless the environment variable TALLY_MATCHER names
// another usable one (for measurements: "portable", "avx2").
const BlockFilter& chosenFilter();

// The piece at block + base, of which only the bytes before end are data,
// reading nothing else: the last piece of a full block, where a filter's
// loads would run past it.
PieceBits lastPiece(const unsigned char* block, std::size_t base, std::size_t end,
                    bool lineFeedEnds);

} // namespace tally
