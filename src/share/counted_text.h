// Length-prefixed text of fixed capacity: a length byte, then the characters.
// Characters are single bytes taken as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tally {

template <std::size_t Capacity> struct CountedText {
    static_assert(Capacity <= 255, "the length is one byte");
    static constexpr std::size_t capacity = Capacity;

    std::uint8_t length = 0;
    char text[Capacity] = {};

    std::string_view view() const { return {text, length}; }
    void clear() { length = 0; }
    // A value longer than the capacity is cut to it.
    void assign(std::string_view value) {
        length = static_cast<std::uint8_t>(value.size() < Capacity ? value.size() : Capacity);
        if (length) std::memcpy(text, value.data(), length);
    }
    void append(std::string_view value) {
        std::size_t room = Capacity - length;
        std::size_t n = value.size() < room ? value.size() : room;
        if (n) std::memcpy(text + length, value.data(), n);
        length = static_cast<std::uint8_t>(length + n);
    }
};

using LineText = CountedText<255>;

} // namespace tally
