// The check of a candidate start: no two rule texts begin with the same two
// characters (rules.h), so the two characters at a start name the one text
// that can stand there, found by a multiplicative hash of them in a table of
// slots. As no text holds a line end, one that stands in the data lies within
// one line.
#pragma once

#include "analysis/rules.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tally::slots {

// A text is compared as 16 bytes (rules.h allows no longer one).
constexpr std::size_t compared = longestAllowedText;

// The first two characters as a number, the first lowest.
constexpr std::uint32_t pairOf(unsigned char first, unsigned char second) {
    return std::uint32_t{first} | std::uint32_t{second} << 8;
}
constexpr std::uint32_t pairOf(std::string_view text) {
    return pairOf(static_cast<unsigned char>(text[0]), static_cast<unsigned char>(text[1]));
}

constexpr unsigned slotBits = 7;
constexpr std::uint32_t slotOf(std::uint32_t pair, std::uint32_t multiplier) {
    return (pair * multiplier) >> (32 - slotBits);
}

constexpr bool hashIsClean(std::uint32_t multiplier) {
    bool used[1u << slotBits] = {};
    for (const Rule& rule : rules) {
        const std::uint32_t slot = slotOf(pairOf(rule.text), multiplier);
        if (used[slot]) return false;
        used[slot] = true;
    }
    return true;
}

// The first odd multiplier from the golden ratio's that gives every text a
// slot of its own; 0 if none within the tries (for today's texts the 507th).
constexpr std::uint32_t hashMultiplier() {
    std::uint32_t multiplier = 0x9E37'79B1u;
    for (int tries = 0; tries < 4096; ++tries, multiplier += 2)
        if (hashIsClean(multiplier)) return multiplier;
    return 0;
}
inline constexpr std::uint32_t multiplier = hashMultiplier();
static_assert(multiplier != 0, "no hash gives the rule texts a slot each: raise slotBits");

// A slot: the text that hashes there, NUL-padded, its length and the bit it
// finds; an empty slot has length 0 and finds nothing.
struct Slot {
    unsigned char text[compared] = {};
    // 0xFF where the text has a character, 0 after it.
    unsigned char care[compared] = {};
    std::uint8_t length = 0;
    TextSet finding = 0;
};

struct Slots {
    Slot slots[1u << slotBits] = {};
};

constexpr Slots slotTexts() {
    Slots s;
    for (std::size_t t = 0; t < ruleCount; ++t) {
        const std::string_view text = rules[t].text;
        Slot& slot = s.slots[slotOf(pairOf(text), multiplier)];
        for (std::size_t i = 0; i < text.size(); ++i) {
            slot.text[i] = static_cast<unsigned char>(text[i]);
            slot.care[i] = 0xFF;
        }
        slot.length = static_cast<std::uint8_t>(text.size());
        slot.finding = TextSet{1} << t;
    }
    return s;
}
inline constexpr Slots table = slotTexts();

// The slot of the text that may start at p (p[0] and p[1] readable).
inline const Slot& slotAt(const unsigned char* p) {
    return table.slots[slotOf(pairOf(p[0], p[1]), multiplier)];
}

} // namespace tally::slots
