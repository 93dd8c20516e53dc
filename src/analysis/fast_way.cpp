/*
 * Picks the way on the first call and returns that same choice afterwards.
 */
#include "analysis/fast_way.h"

#include <cstdlib>
#include <cstring>

namespace tally {

const FastWay& chosenWay() {
    static const FastWay& chosen = []() -> const FastWay& {
        const char* wanted = std::getenv("TALLY_BLOCK_WALK");
        const FastWay* avx2 = avx2Way();
        // Only the exact word "portable" turns AVX2 down.
        return avx2 && !(wanted && std::strcmp(wanted, "portable") == 0) ? *avx2 : portableWay;
    }();
    return chosen;
}

} // namespace tally
