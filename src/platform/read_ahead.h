// The block that a platform reads a file ahead into, so that the text
// layer's 128-byte reads cost no system call each. Once it is used up the
// system is asked again, which sees whatever was appended meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tally {

struct ReadAhead {
    static constexpr std::size_t unknown = SIZE_MAX;

    std::size_t pos = 0;
    std::size_t end = 0;
    // Where the text reader found the first Ctrl-Z at or after the position
    // it first looked from, or end; unknown until it looks, and again after
    // each fill.
    std::size_t textEnd = unknown;
    char block[64 * 1024];

    bool usedUp() const { return pos == end; }
    // Bytes the system has given that the reader has not taken yet.
    std::size_t unread() const { return end - pos; }
    void filled(std::size_t count) {
        pos = 0;
        end = count;
        textEnd = unknown;
    }
    void drop() {
        pos = end = 0;
        textEnd = unknown;
    }
    // Up to count bytes of the block; fewer when less is left.
    std::uint16_t take(void* buffer, std::uint16_t count) {
        std::size_t n = count < unread() ? count : unread();
        std::memcpy(buffer, block + pos, n);
        pos += n;
        return static_cast<std::uint16_t>(n);
    }
};

} // namespace tally
