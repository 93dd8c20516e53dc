// A fast way of the block walk whose filter looks at each byte in turn
// (lastPiece for every piece), so that the tests and the fuzzers run the
// block walk on every CPU, also where the program has no block filter.
#pragma once

#include "analysis/fast_way.h"

namespace tally {

extern const FastWay byteWay;

} // namespace tally
