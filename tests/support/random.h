// A deterministic source of numbers for the tests, the fuzzers' helpers and
// the log generator: the same start gives the same numbers on every machine.
// The standard distributions differ between library vendors, so nothing of
// <random> is used.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tally::test {

class Random {
  public:
    explicit Random(std::uint64_t start) : state_(start) {}

    // splitmix64.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1, for n > 0: the upper half of a number scaled to n.
    std::uint32_t below(std::uint32_t n) {
        return static_cast<std::uint32_t>(((next() >> 32) * n) >> 32);
    }
    // The same for an index into something of n elements, n < 2^32.
    std::size_t index(std::size_t n) {
        return static_cast<std::size_t>(((next() >> 32) * n) >> 32);
    }
    int between(int low, int high) {
        return low + static_cast<int>(below(static_cast<std::uint32_t>(high - low + 1)));
    }
    bool oneIn(std::uint32_t n) { return below(n) == 0; }
    bool percent(std::uint32_t p) { return below(100) < p; }

  private:
    std::uint64_t state_;
};

} // namespace tally::test
