#include "analysis/block_filter.h"

#include "analysis/rule_slots.h"

#include <cstdlib>
#include <cstring>

namespace tally {

std::size_t usableFilters(const BlockFilter* (&list)[1]) {
    std::size_t n = 0;
    if (const BlockFilter* avx2 = avx2Filter()) list[n++] = avx2;
    return n;
}

namespace {
const BlockFilter* choose() {
    const BlockFilter* list[1] = {};
    const std::size_t n = usableFilters(list);
    if (const char* wanted = std::getenv("TALLY_MATCHER")) {
        if (std::strcmp(wanted, "portable") == 0) return &lineWalk;
        for (std::size_t i = 0; i < n; ++i)
            if (std::strcmp(list[i]->name, wanted) == 0) return list[i];
    }
    return n ? list[0] : &lineWalk;
}

} // namespace

const BlockFilter lineWalk = {"portable", nullptr};

const BlockFilter* chosenFilter() {
    static const BlockFilter* const chosen = choose();
    return chosen;
}

PieceBits lastPiece(const unsigned char* block, std::size_t base, std::size_t end,
                    bool lineFeedEnds) {
    PieceBits bits;
    const unsigned char* p = block + base;
    const std::size_t n = end - base < pieceSize ? end - base : pieceSize;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = p[i];
        if (c == '\r' || c == '\x1a' || (c == '\n' && lineFeedEnds))
            bits.ends |= std::uint64_t{1} << i;
        if (i + 2 < end - base) {
            const slots::Slot& slot = slots::slotAt(p + i);
            if (slot.length && slot.text[0] == c && slot.text[1] == p[i + 1])
                bits.starts |= std::uint64_t{1} << i;
        }
    }
    return bits;
}

} // namespace tally
