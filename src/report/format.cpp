#include "report/format.h"

#include <cstddef>

namespace tally {

LineText groupThousands(std::int64_t value) {
    // The magnitude, also of the minimum, in unsigned arithmetic.
    std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    char digits[20]; // 2^64 has 20 decimal digits
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);

    char text[32];
    std::size_t length = 0;
    if (value < 0) text[length++] = '-';
    for (int i = count - 1; i >= 0; --i) {
        text[length++] = digits[i];
        // A separator before every 3rd, 6th, ... digit from the right that
        // has a digit before it.
        if (i > 0 && i % 3 == 0) text[length++] = ',';
    }
    LineText result;
    result.assign(std::string_view(text, length));
    return result;
}

// percentOf: three rounding steps in a binary floating point with a 40-bit
// significand, emulated in 64-bit integers. A value is m * 2^e with the
// significand m in [2^39, 2^40).
//
// Step 1 is never a tie, so its tie rule does not matter. Let a = |part| and
// b = |whole|, both in 1 .. 2^31. A tie would mean that a / b lies exactly
// halfway between two neighbours with 40-bit significands, that is
// a / b = k * 2^s with k an odd integer of 41 bits (2^40 <= k < 2^41). If
// s >= 0, then a >= k >= 2^40 > 2^31. If s < 0, then a * 2^-s = k * b, and as
// k is odd it divides a, so a >= k >= 2^40 again. Either way a is too big.
// (Step 2 can be a tie, and it goes to the larger magnitude; step 3
// can be one too, and it goes away from zero.)
namespace {

constexpr int significandBits = 40;
constexpr std::uint64_t significandTop = std::uint64_t{1} << significandBits; // 2^40
constexpr std::uint64_t significandLow = significandTop >> 1;                 // 2^39

struct Binary40 {
    std::uint64_t m; // 2^39 <= m < 2^40
    int e;           // the value is m * 2^e
};

// Step 1: a / b rounded to the nearest 40-bit value; 1 <= a, b <= 2^31.
Binary40 quotient(std::uint64_t a, std::uint64_t b) {
    // Long division, one quotient bit at a time: m is the quotient so far,
    // r the remainder, and a / b = (m + r / b) * 2^e throughout.
    std::uint64_t m = a / b; // < 2^32, so the loop below runs at least 8 times
    std::uint64_t r = a % b; // < b <= 2^31, so 2 * r fits easily
    int e = 0;
    while (m < significandLow) {
        r <<= 1;
        m <<= 1;
        if (r >= b) {
            r -= b;
            m |= 1;
        }
        --e;
    }
    // The next bit decides; the rest (sticky) can only matter at a tie,
    // which cannot happen (see above); were it to, this breaks it to even.
    r <<= 1;
    const bool roundBit = r >= b;
    if (roundBit) r -= b;
    const bool sticky = r != 0;
    if (roundBit && (sticky || (m & 1))) ++m;
    if (m == significandTop) { // carried into a 41st bit: 2^40 * 2^e = 2^39 * 2^(e+1)
        m = significandLow;
        ++e;
    }
    return {m, e};
}

// Step 2: q * 100 rounded to the nearest 40-bit value, ties away from zero.
Binary40 timesHundred(Binary40 q) {
    const std::uint64_t product = q.m * 100; // in [2^45.6, 2^46.7): 46 or 47 bits
    int bits = 0;
    while ((product >> bits) != 0)
        ++bits;
    const int drop = bits - significandBits; // 6 or 7
    std::uint64_t m = (product + (std::uint64_t{1} << (drop - 1))) >> drop;
    int e = q.e + drop;
    if (m == significandTop) {
        m = significandLow;
        ++e;
    }
    return {m, e};
}

// Step 3: to the nearest integer, halves away from zero.
std::uint64_t roundToInteger(Binary40 v) {
    if (v.e >= 0) return v.m << v.e; // never so in practice: the value is < 2^38
    const int shift = -v.e;
    if (shift > significandBits) return 0; // below 2^40 * 2^-41 = 1/2
    return (v.m + (std::uint64_t{1} << (shift - 1))) >> shift;
}

std::uint64_t magnitudeOf(std::int32_t value) {
    return value < 0 ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(value))
                     : static_cast<std::uint64_t>(value);
}

} // namespace

std::int64_t percentOf(std::int32_t part, std::int32_t whole) {
    if (part == 0 || whole == 0) return 0;
    const std::uint64_t magnitude =
        roundToInteger(timesHundred(quotient(magnitudeOf(part), magnitudeOf(whole))));
    const bool negative = (part < 0) != (whole < 0);
    return negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
}

namespace {
// The decimal text of an unsigned 16-bit number.
std::size_t decimalOf(std::uint16_t value, char (&out)[5]) {
    char reversed[5];
    std::size_t count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + value % 10);
        value = static_cast<std::uint16_t>(value / 10);
    } while (value != 0);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = reversed[count - 1 - i];
    return count;
}

// Month and day: their decimal text, with a "0" before a single digit.
void appendTwoDigits(LineText& text, std::uint16_t value) {
    char digits[5];
    std::size_t count = decimalOf(value, digits);
    if (count == 1) text.append("0");
    text.append(std::string_view(digits, count));
}
} // namespace

LineText dateStamp(CalendarDate date) {
    LineText stamp;
    appendTwoDigits(stamp, date.month);
    stamp.append("-");
    appendTwoDigits(stamp, date.day);
    stamp.append("-");
    // The year: the 3rd and 4th characters of its decimal text, as many of
    // them as there are (1993 gives 93; a year below 1000 gives fewer).
    char digits[5];
    std::size_t count = decimalOf(date.year, digits);
    if (count > 2) stamp.append(std::string_view(digits + 2, count - 2 < 2 ? count - 2 : 2));
    return stamp;
}

LineText centreLine(std::string_view text) {
    LineText line;
    line.assign(text);
    do {
        // One space before and one after, cut to the capacity.
        LineText padded;
        padded.assign(" ");
        padded.append(line.view());
        padded.append(" ");
        line = padded;
    } while (line.length < 78);
    return line;
}

} // namespace tally
