#include "analysis/block_filter.h"
#include "analysis/rules.h"

#include <cstddef>
#include <cstdint>

// The portable block filter.
//
// Line ends: eight words of 8 bytes, each compared with the line-end bytes
// all at once, the flags gathered into 8 bits by one multiplication.
//
// Starts: the pair of characters at every third place of the block (counted
// from the block's start, so that every piece sees the same places) is looked
// up in a 64 KiB table. A text starting at s covers one of those places at
// s, s + 1 or s + 2, depending on s modulo 3; so each text is known by its
// pairs at offsets 0, 1 and 2, or, for a 3-character text, 0, 1 and -1 (the
// character before it and its first, listed for all 256 characters before).
// A listed pair gives the offsets at which a text may stand around it.

namespace tally {

namespace {

constexpr std::size_t stride = 3;

// Bit j of an entry: a text may start 2 - j places before the pair.
struct OffsetTable {
    std::uint8_t bits[65536] = {};

    constexpr OffsetTable() {
        for (const Rule& rule : rules) {
            const std::string_view text = rule.text;
            const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
            mark(at(0), at(1), 0);
            mark(at(1), at(2), 1);
            if (text.size() > 3) {
                mark(at(2), at(3), 2);
            } else {
                for (unsigned before = 0; before < 256; ++before)
                    mark(before, at(0), -1);
            }
        }
    }
    constexpr void mark(unsigned first, unsigned second, int offset) {
        bits[first | second << 8] |= static_cast<std::uint8_t>(1u << (2 - offset));
    }
};
constexpr OffsetTable offsetTable;

// n bytes from p as one number, the first byte lowest, whatever the
// machine's byte order (compilers make one load of it where the order fits).
inline std::uint64_t eightBytes(const unsigned char* b) {
    return std::uint64_t{b[0]} | std::uint64_t{b[1]} << 8 | std::uint64_t{b[2]} << 16 |
           std::uint64_t{b[3]} << 24 | std::uint64_t{b[4]} << 32 | std::uint64_t{b[5]} << 40 |
           std::uint64_t{b[6]} << 48 | std::uint64_t{b[7]} << 56;
}

constexpr std::uint64_t ones = 0x0101'0101'0101'0101u;
constexpr std::uint64_t highs = 0x8080'8080'8080'8080u;

// The high bit of each byte of w that equals c; exact, no carry between bytes.
inline std::uint64_t bytesEqual(std::uint64_t w, unsigned char c) {
    const std::uint64_t x = w ^ (ones * c);
    return ~(((x & ~highs) + ~highs) | x) & highs;
}

// The high bits of the 8 bytes as bits 0 to 7.
inline std::uint64_t gathered(std::uint64_t flags) {
    return ((flags >> 7) * 0x0102'0408'1020'4080u) >> 56;
}

PieceBits portablePiece(const unsigned char* block, std::size_t base, bool lineFeedEnds) {
    PieceBits bits;
    const unsigned char* const p = block + base;
    for (std::size_t w = 0; w < pieceSize / 8; ++w) {
        const std::uint64_t word = eightBytes(p + 8 * w);
        std::uint64_t flags = bytesEqual(word, '\r') | bytesEqual(word, '\x1a');
        if (lineFeedEnds) flags |= bytesEqual(word, '\n');
        bits.ends |= gathered(flags) << (8 * w);
    }
    // The places q of the pairs that can name a start in the piece, from
    // base - 1 to base + 65; bit j of an entry names a start at q - 2 + j.
    std::size_t q = base == 0 ? 0 : base - 1;
    q += (stride - q % stride) % stride;
    // Bit j of the entry at q names a start at q - 2 + j: relative to base
    // a shift of the entry by q - base - 2. The first place lies before
    // base + 2, so some of its starts fall before the piece.
    std::uint64_t starts =
        std::uint64_t{offsetTable.bits[block[q] | block[q + 1] << 8]} >> (base + 2 - q);
    for (q += stride; q < base + pieceSize + 2; q += stride)
        starts |= std::uint64_t{offsetTable.bits[block[q] | block[q + 1] << 8]} << (q - base - 2);
    bits.starts = starts;
    return bits;
}

} // namespace

const BlockFilter portableFilter = {"portable", portablePiece};

} // namespace tally
