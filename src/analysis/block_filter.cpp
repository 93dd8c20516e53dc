/*
 * Marks the line ends and possible rule text starts of one piece in two masks, a byte at a time.
 */
#include "analysis/block_filter.h"

#include "analysis/rule_slots.h"
#include "share/text_file.h"

namespace tally {

PieceBits lastPiece(const unsigned char* block, std::size_t base, std::size_t end,
                    bool lineFeedEnds) {
    PieceBits bits;
    const unsigned char* p = block + base;
    const std::size_t n = end - base < pieceSize ? end - base : pieceSize;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = p[i];
        if (textLayer::endsLine(c, lineFeedEnds) || c == textLayer::endOfText)
            bits.ends |= std::uint64_t{1} << i;
        // The bound is the data's end, not the piece's: with 100 bytes left, byte 63 is still
        // tested, though the two after it lie in the next piece.
        if (i + 2 < end - base) {
            const slots::Slot& slot = slots::slotAt(p + i);
            if (slot.length && slot.text[0] == c && slot.text[1] == p[i + 1])
                bits.starts |= std::uint64_t{1} << i;
        }
    }
    return bits;
}

} // namespace tally
