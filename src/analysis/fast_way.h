// The fast door: the one entry through which the scan (analysis/scan.cpp)
// has the lines of a read-ahead block counted faster than the general way's
// line at a time. A fast way credits every line that ends in the block, with
// the counts classifyFound would give, and leaves the block's position at the
// first line that does not; that one, and its Ctrl-Z, go the general way.
//
// The words of the fast ways' code:
// - a piece: 64 bytes of the block, which a block filter looks at in one pass
//   to give a bitmask of its line ends and one of its starts;
// - a start: a place where a rule text may begin, confirmed against the one
//   text its first two characters can begin (analysis/rule_slots.h);
// - the credit of a block: what its lines count for, gathered without a
//   branch on what each holds (analysis/line_credit.h): its wins, the count
//   of each winning text, and its tails, the lines whose winning keyword
//   credits a door or a bulletin;
// - to settle a block: to add its wins to the tallies and read its tails,
//   before the block is read again.
#pragma once

#include "analysis/block_filter.h"
#include "analysis/line_credit.h"

namespace tally {

struct ReadAhead;

// What a way keeps between its blocks, made once a scan.
struct FastSpace {
    BlockCredit credit;
    blockWalk::Space walk;
};

struct FastWay {
    const char* name;
    // Credits and settles the lines of the block from its position on; true
    // when the data ended at a Ctrl-Z in it (the position then on it), else
    // the position is left at the first line that does not end in the block.
    bool (*creditBlock)(ReadAhead& ahead, bool lineFeedEnds, CallTallies& tallies,
                        FastSpace& space);
};

// For every CPU: each line end found with the C library's byte search, each
// line's texts with the portable matcher's table of pairs.
extern const FastWay portableWay;

// The AVX2 block filter and the block walk (analysis/block_walk.h), or
// nullptr where it is not built or the CPU cannot run it.
const FastWay* avx2Way();

// The way this run takes, chosen once: AVX2 where the CPU has it, unless the
// environment variable TALLY_BLOCK_WALK says "portable" (for measurements).
const FastWay& chosenWay();

} // namespace tally
