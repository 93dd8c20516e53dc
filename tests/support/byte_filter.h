// A block filter that looks at each byte in turn (lastPiece for every
// piece), so that the tests and the fuzzers run the block walk on every CPU,
// also where the program has no block filter.
#pragma once

#include "analysis/block_filter.h"

namespace tally {

extern const BlockFilter byteFilter;

} // namespace tally
