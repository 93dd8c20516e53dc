// The report module: the formatting helpers (suites GroupThousands,
// PercentOf, TodayStamp, CentreLine), the statistic line and the layout.
#include "analysis/tallies.h"
#include "report/format.h"
#include "report/layout.h"
#include "report/stat_line.h"
#include "settings/config.h"
#include "settings/doors.h"
#include "share/text_file.h"
#include "support/fake_platform.h"
#include "support/random.h"
#include "support/stat_line_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace tally;

namespace {

// ---------------------------------------------------------------------------
// groupThousands

TEST(GroupThousands, KnownValues) {
    struct Case {
        std::int64_t value;
        const char* text;
    };
    // The cases step over the places where a comma appears: 999 has none, 1000 gets its first, and
    // 100000 has a full group in front, where a careless loop would put a comma before the first
    // digit.
    const Case cases[] = {
        {0, "0"},
        {7, "7"},
        {100, "100"},
        {999, "999"},
        {1000, "1,000"},
        {100000, "100,000"},
        {123456, "123,456"},
        {1000000, "1,000,000"},
        {1234567, "1,234,567"},
        {2147483647, "2,147,483,647"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(groupThousands(c.value).view(), c.text) << c.value;
}

TEST(GroupThousands, BeyondThirtyTwoBits) {
    // Both values are too large for a signed 32-bit integer. The second is 100 times 2^31, the
    // magnitude percentOf reaches for INT32_MIN of 1.
    EXPECT_EQ(groupThousands(4294967295LL).view(), "4,294,967,295");
    EXPECT_EQ(groupThousands(214748364800LL).view(), "214,748,364,800");
    EXPECT_EQ(groupThousands(std::numeric_limits<std::int64_t>::max()).view(),
              "9,223,372,036,854,775,807");
}

TEST(GroupThousands, NegativeValuesGetAMinusBeforeTheGroupedMagnitude) {
    EXPECT_EQ(groupThousands(-1).view(), "-1");
    EXPECT_EQ(groupThousands(-999).view(), "-999");
    EXPECT_EQ(groupThousands(-1000).view(), "-1,000");
    EXPECT_EQ(groupThousands(-1234567).view(), "-1,234,567");
    // The smallest 64-bit value has no positive counterpart in its own type, so negating it before
    // grouping would overflow. The magnitude has to be formed in an unsigned type or digit by
    // digit.
    EXPECT_EQ(groupThousands(std::numeric_limits<std::int64_t>::min()).view(),
              "-9,223,372,036,854,775,808");
}

TEST(GroupThousands, SeparatorsAgainstPlainDigits) {
    // Drop the commas and the digits are the plain decimal text; a comma
    // stands exactly before every third digit from the right.
    std::int64_t value = 0;
    for (int i = 0; i < 2000; ++i) {
        value = value * 3 + i; // grows through every length
        // Keeps the next value * 3 + i far from the 64-bit limit. A value that passes fifteen
        // digits falls back to about ten, and the climb starts again, so after the first climb the
        // loop covers ten to fifteen digits over and over.
        if (value > 999999999999999LL) value /= 1000003;
        std::string text(groupThousands(value).view());
        std::string digits = std::to_string(value);
        std::string expected;
        for (std::size_t k = 0; k < digits.size(); ++k) {
            std::size_t fromRight = digits.size() - k;
            // The test for k > 0 keeps a comma from the front when the digit count is a multiple
            // of three. In 123456 the first digit has fromRight 6 and gets none, while the 4 has
            // fromRight 3 and gets one.
            if (k > 0 && fromRight % 3 == 0) expected += ',';
            expected += digits[k];
        }
        ASSERT_EQ(text, expected) << value;
    }
}

// ---------------------------------------------------------------------------
// percentOf
//
// The model: an independent reading of the three rounding steps, by exact
// rational comparisons on unbounded integers. Where percentOf does long
// division and adds half an ulp before shifting, the model finds the two
// neighbouring 40-bit values by bisection and picks the nearer one by
// comparing distances.

class Big {
  public:
    // Splits the value into 32-bit limbs. Zero becomes an empty vector, its one representation,
    // which shifted, operator* and compare all rely on.
    Big(std::uint64_t v = 0) {
        while (v) {
            limbs_.push_back(static_cast<std::uint32_t>(v));
            v >>= 32;
        }
    }
    // Whole limbs of the shift become zeros at the bottom; the remaining 0 to 31 bits are moved
    // limb by limb, with the overflow carried upward. 1 shifted by 33 gives the limbs 0 and 2. The
    // count must not be negative, so callers choose which side of a comparison to shift.
    Big shifted(int bits) const { // left
        Big out;
        if (limbs_.empty()) return out;
        out.limbs_.assign(static_cast<std::size_t>(bits / 32), 0);
        int rest = bits % 32;
        std::uint32_t carry = 0;
        for (std::uint32_t limb : limbs_) {
            std::uint64_t wide = (static_cast<std::uint64_t>(limb) << rest) | carry;
            out.limbs_.push_back(static_cast<std::uint32_t>(wide));
            carry = static_cast<std::uint32_t>(wide >> 32);
        }
        // If the top limb's low half became 0, its bits are all in the carry, so pushing a nonzero
        // carry keeps the rule that no zero limb is on top.
        if (carry) out.limbs_.push_back(carry);
        return out;
    }
    // Long multiplication, one row for each limb of x. The sums are kept in 64-bit cells that hold
    // less than 2^32 between steps.
    friend Big operator*(const Big& x, const Big& y) {
        Big out;
        if (x.limbs_.empty() || y.limbs_.empty()) return out;
        std::vector<std::uint64_t> acc(x.limbs_.size() + y.limbs_.size() + 1, 0);
        for (std::size_t i = 0; i < x.limbs_.size(); ++i) {
            std::uint64_t carry = 0;
            for (std::size_t j = 0; j < y.limbs_.size(); ++j) {
                // This cannot overflow: the largest product of two limbs plus the largest cell
                // plus the largest carry is (2^32-1)^2 + 2(2^32-1), which is exactly 2^64-1.
                std::uint64_t cur =
                    acc[i + j] + static_cast<std::uint64_t>(x.limbs_[i]) * y.limbs_[j] + carry;
                acc[i + j] = cur & 0xFFFFFFFFu;
                carry = cur >> 32;
            }
            // The row's last carry goes into the cell just above it. Earlier rows have not reached
            // that cell, so it is still 0 and the loop runs at most once.
            std::size_t k = i + y.limbs_.size();
            while (carry) {
                std::uint64_t cur = acc[k] + carry;
                acc[k++] = cur & 0xFFFFFFFFu;
                carry = cur >> 32;
            }
        }
        for (std::uint64_t limb : acc)
            out.limbs_.push_back(static_cast<std::uint32_t>(limb));
        // The accumulator has at least one cell more than the product needs. The zeros on top must
        // go, or compare would take the longer vector for the larger number.
        while (!out.limbs_.empty() && out.limbs_.back() == 0)
            out.limbs_.pop_back();
        return out;
    }
    // Gives -1, 0 or 1. With no zero limb on top, more limbs means a larger number; at equal
    // length the highest limb that differs decides.
    friend int compare(const Big& x, const Big& y) {
        if (x.limbs_.size() != y.limbs_.size()) return x.limbs_.size() < y.limbs_.size() ? -1 : 1;
        // Counts down to 0 with an unsigned index: the test comes before the decrement, so the
        // body sees size-1 to 0 and the loop ends without wrapping into an access.
        for (std::size_t i = x.limbs_.size(); i-- > 0;)
            if (x.limbs_[i] != y.limbs_[i]) return x.limbs_[i] < y.limbs_[i] ? -1 : 1;
        return 0;
    }

  private:
    std::vector<std::uint32_t> limbs_; // least significant first, no zero on top
};

// What the model found: the signed percentage, and whether either rounding to 40 bits met an exact
// tie, where the choice of neighbour would be a convention and not a matter of distance.
struct ModelResult {
    std::int64_t percent = 0;
    bool stepOneTie = false; // a/b lay exactly halfway between two 40-bit values
    bool stepTwoTie = false;
};

// The value is widened before it is negated, because -INT32_MIN does not fit 32 bits. It comes out
// as 2147483648.
std::uint64_t magnitude(std::int32_t v) {
    return v < 0 ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(v))
                 : static_cast<std::uint64_t>(v);
}

// Works on magnitudes and sets the sign last. For 1 of 8: k is -3, n is 2^39 exactly, the product
// 100 * 2^39 needs no rounding, f is 42, and the value is 12.5, which goes up to 13. For 21 of 40
// the quotient 0.525 has no finite binary form, and the roundings leave the value just below 52.5,
// so the result is 52.
ModelResult model(std::int32_t part, std::int32_t whole) {
    ModelResult r;
    // Both zeros must leave here. With part 0 the search for the binade below would never end,
    // since 0 reaches no power of two; with whole 0 there is no quotient to bracket.
    if (part == 0 || whole == 0) return r;
    const std::uint64_t a = magnitude(part), b = magnitude(whole);
    const std::uint64_t two39 = std::uint64_t{1} << 39, two40 = std::uint64_t{1} << 40;

    // The binade: 2^k <= a / b < 2^(k+1).
    auto atLeastPowerOfTwo = [&](int k) {
        // Compares a / b with 2^k without dividing: for positive k as a >= b * 2^k, for negative k
        // as a * 2^-k >= b. Both shift counts are therefore never negative.
        return compare(Big(a).shifted(k < 0 ? -k : 0), Big(b).shifted(k > 0 ? k : 0)) >= 0;
    };
    // The largest quotient is 2^31 / 1, so no k above 31 is needed; the smallest, 1 / 2^31, stops
    // the loop at -31.
    int k = 31;
    while (!atLeastPowerOfTwo(k))
        --k;

    // Step 1. a / b * 2^(39-k) = num / den lies in [2^39, 2^40); bisect for
    // the neighbours lo <= num / den < hi = lo + 1.
    const int t = 39 - k;
    // Since k is at most 31, t is at least 8: the shift falls on a, and den stays b.
    const Big num = Big(a).shifted(t > 0 ? t : 0);
    const Big den = Big(b).shifted(t < 0 ? -t : 0);
    // The loop keeps lo * den <= num < hi * den. It holds at the start because the quotient lies
    // in [2^39, 2^40), and the gap of 2^39 halves each time, so 39 rounds leave two neighbours.
    std::uint64_t lo = two39, hi = two40;
    while (hi - lo > 1) {
        std::uint64_t mid = lo + (hi - lo) / 2;
        if (compare(Big(mid) * den, num) <= 0)
            lo = mid;
        else
            hi = mid;
    }
    // Nearer neighbour: compare num / den with (lo + hi) / 2.
    const int side = compare(num.shifted(1), Big(lo + hi) * den);
    // No pair of 32-bit inputs gets here with side 0. A tie would make a * 2^(t+1) / b equal to
    // the odd number lo + hi, which is above 2^40, but the odd part of a divided by the odd part
    // of b is at most 2^31.
    r.stepOneTie = side == 0;
    const std::uint64_t n = side > 0 ? hi : lo; // the quotient is n * 2^(k-39)

    // Step 2. The product is 100 n * 2^(k-39); its 40-bit neighbours are the
    // multiples of 2^s around 100 n, s = its bit count less 40.
    const std::uint64_t product = 100 * n;
    // n lies from 2^39 to 2^40, so 100 n has 46 or 47 bits and s ends as 6 or 7. The product
    // itself is far from the 64-bit limit.
    int s = 0;
    while ((product >> s) >= two40)
        ++s;
    // Shifting down and back clears the low s bits. A product that is already a multiple of 2^s
    // gives itself, at distance 0, and is kept unchanged.
    const std::uint64_t down = (product >> s) << s;
    const std::uint64_t up = down + (std::uint64_t{1} << s);
    r.stepTwoTie = product - down == up - product;
    const std::uint64_t m = product - down < up - product ? down : up; // a tie goes up

    // Step 3. The value m * 2^(k-39) = m / 2^f, to the nearest integer,
    // halves up (away from zero for the magnitude).
    const int f = 39 - k; // 8 .. 71
    std::uint64_t result = 0;
    // Shifting a 64-bit value by 64 or more is undefined in C++, so very small quotients skip the
    // arithmetic and keep the result 0.
    if (f < 64) {
        const std::uint64_t integer = m >> f;
        const std::uint64_t fraction = m - (integer << f);
        // The fraction is compared with one half in units of 2^-f, so a value of exactly one half
        // goes up: 12.5 becomes 13.
        result = fraction >= (std::uint64_t{1} << (f - 1)) ? integer + 1 : integer;
    } // else m / 2^f < 2^48 / 2^64: 0
    r.percent = static_cast<std::int64_t>(result);
    // The sign is applied after rounding, which makes halves go away from zero on both sides: -1
    // of 8 is -13, as 1 of 8 is 13. A result of 0 stays plain 0.
    if ((part < 0) != (whole < 0)) r.percent = -r.percent;
    return r;
}

// The part * 100 / whole rounded to the nearest integer in exact arithmetic,
// halves up; for 0 <= part and 0 < whole.
std::int64_t exactRounded(std::int64_t part, std::int64_t whole) {
    // The floor of 100 * part / whole + 1/2, scaled by 2 * whole to stay in integers. For 1 of 8
    // that is 208 / 16 = 13. The 64-bit arguments keep 200 * part from overflowing for every
    // 32-bit part.
    return (200 * part + whole) / (2 * whole);
}

bool exactlyHalfway(std::int64_t part, std::int64_t whole) {
    // The percentage is a half when twice its value, 200 * part / whole, is an odd integer. 3 of 8
    // gives 75, so 37.5 is a half; 1 of 4 gives 50, so 25 is not.
    return (200 * part) % whole == 0 && ((200 * part) / whole) % 2 == 1;
}

// A whole of 0 is a case the reports meet, with a log that has no callers. It must give 0 whatever
// the part's sign, not a division by zero.
TEST(PercentOf, PartOrWholeZeroGivesZero) {
    EXPECT_EQ(percentOf(0, 0), 0);
    EXPECT_EQ(percentOf(0, 17), 0);
    EXPECT_EQ(percentOf(17, 0), 0);
    EXPECT_EQ(percentOf(-17, 0), 0);
    EXPECT_EQ(percentOf(INT32_MIN, 0), 0);
}

// The last case fixes that a share above 100 is neither capped nor refused: doors can be used more
// often than there are callers.
TEST(PercentOf, KnownExamples) {
    EXPECT_EQ(percentOf(7, 7), 100);
    EXPECT_EQ(percentOf(1, 3), 33);
    EXPECT_EQ(percentOf(2, 3), 67);
    EXPECT_EQ(percentOf(250, 100), 250);
}

TEST(PercentOf, KnownHalfways) {
    struct Case {
        std::int32_t part, whole;
        std::int64_t percent;
    };
    // Each pair is an exact half in decimal. 12.5 goes up because 1/8 is exact in binary; 52.5,
    // 222.5, 457.5 and 100.5 go down because their quotients are rounded to slightly less on the
    // way. Changing percentOf to exact arithmetic would break these four.
    const Case cases[] = {
        {1, 8, 13},   {3, 40, 8},      {31, 40, 78},      {1, 200, 1},
        {21, 40, 52}, {890, 400, 222}, {4575, 1000, 457}, {3618, 3600, 100},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percentOf(c.part, c.whole), c.percent) << c.part << " of " << c.whole;
        // The same table is put to the model, so the model is tied to known values before the
        // larger tests lean on it.
        EXPECT_EQ(model(c.part, c.whole).percent, c.percent)
            << "model: " << c.part << " of " << c.whole;
    }
}

TEST(PercentOf, NoSixteenBitCut) {
    // 32800 is just beyond the signed 16-bit limit of 32767, and the INT32_MAX case shows that the
    // result needs more than 32 bits too.
    EXPECT_EQ(percentOf(328, 1), 32800);
    EXPECT_EQ(percentOf(1000, 1), 100000);
    EXPECT_EQ(percentOf(INT32_MAX, 1), 214748364700LL);
    EXPECT_EQ(percentOf(INT32_MAX, INT32_MAX), 100);
    EXPECT_EQ(percentOf(1, INT32_MAX), 0);
    EXPECT_EQ(percentOf(40000, 40000), 100);
    EXPECT_EQ(percentOf(65536, 3), 2184533);
}

TEST(PercentOf, SignsFollowTheQuotient) {
    EXPECT_EQ(percentOf(-1, 8), -13);
    EXPECT_EQ(percentOf(1, -8), -13);
    EXPECT_EQ(percentOf(-1, -8), 13);
    EXPECT_EQ(percentOf(-21, 40), -52);
    EXPECT_EQ(percentOf(INT32_MIN, 1), -214748364800LL);
    // INT32_MIN divided by -1 does not fit 32 bits, so percentOf has to widen its arguments before
    // it takes their magnitudes or their quotient.
    EXPECT_EQ(percentOf(INT32_MIN, -1), 214748364800LL);
    EXPECT_EQ(percentOf(INT32_MIN, INT32_MIN), 100);
    EXPECT_EQ(percentOf(1, INT32_MIN), 0);
    EXPECT_EQ(percentOf(-1, INT32_MIN), 0);
    EXPECT_EQ(percentOf(INT32_MAX, INT32_MIN), -100);
    // Flipping one sign must negate the result and flipping both must restore it. Rounding toward
    // a fixed direction, say always upward, would fail here at the halves.
    for (std::int32_t part = 1; part < 300; part += 7)
        for (std::int32_t whole = 1; whole < 300; whole += 3) {
            std::int64_t p = percentOf(part, whole);
            ASSERT_EQ(percentOf(-part, whole), -p);
            ASSERT_EQ(percentOf(part, -whole), -p);
            ASSERT_EQ(percentOf(-part, -whole), p);
        }
}

// Every exact half with a whole up to 2,000 and a part up to twice the
// whole: the 40-bit result is one of the two neighbours, and the model's.
TEST(PercentOf, SmallHalfwaysAgainstModel) {
    int checked = 0, roundedDown = 0;
    for (std::int32_t whole = 1; whole <= 2000; ++whole)
        for (std::int32_t part = 1; part <= 2 * whole; ++part) {
            if (!exactlyHalfway(part, whole)) continue;
            ++checked;
            // For an exact half this is the upper neighbour, so the two permitted results are up
            // and up - 1.
            const std::int64_t up = exactRounded(part, whole);
            const std::int64_t got = percentOf(part, whole);
            ASSERT_TRUE(got == up || got == up - 1) << part << " of " << whole;
            if (got == up - 1) ++roundedDown;
            const ModelResult m = model(part, whole);
            ASSERT_FALSE(m.stepOneTie) << part << " of " << whole;
            ASSERT_EQ(got, m.percent) << part << " of " << whole;
        }
    // Guards against an empty test: if exactlyHalfway stopped finding pairs, the loop would pass
    // without checking anything.
    EXPECT_GT(checked, 5000);
    // Most halves round up, some round down.
    EXPECT_GT(roundedDown, 0);
    EXPECT_LT(roundedDown, checked / 2);
}

using tally::test::Random;

// Numbers of every size: a random bit count first, then the bits.
std::uint64_t anySize(Random& random, int maxBits) {
    // Choosing the length first gives small numbers as much weight as large ones; plain random
    // bits would nearly always be close to full length. maxBits must stay below 64 for the shifts
    // to be defined.
    int bits = 1 + static_cast<int>(random.next() % static_cast<std::uint64_t>(maxBits));
    std::uint64_t v = random.next() & ((std::uint64_t{1} << bits) - 1);
    // Sets the top bit, so the number has exactly the chosen length and is never 0, which lets
    // callers divide by it.
    return v | (std::uint64_t{1} << (bits - 1));
}

// Exact halves of every size up to the 32-bit limits. 100 a / b is a half
// when 200 a = k b with k odd, so b = 8 c, and a = k c / 25.
TEST(PercentOf, LargeHalfwaysAgainstModel) {
    Random random(12345);
    int checked = 0;
    while (checked < 4000) {
        const std::uint64_t c = anySize(random, 28); // b = 8c <= 2^31
        // The least factor k needs for k * c to be divisible by 25: it is 25 divided by what c
        // already contributes. With c = 10 the step is 5, and k = 5 gives a = 2 and b = 80, which
        // is 2.5 percent, or k / 2.
        const std::uint64_t step = c % 25 == 0 ? 1 : c % 5 == 0 ? 5 : 25;
        // The bound keeps k * c at no more than two thousand million before the adjustments below,
        // so a stays well inside 32 bits. A k that falls to 0 is lifted to one step.
        std::uint64_t k = anySize(random, 40) % (2'000'000'000ull / c + 1);
        k -= k % step;                      // a multiple of the step ...
        if ((k / step) % 2 == 0) k += step; // ... and odd (step is odd)
        const std::uint64_t a = k * c / 25, b = 8 * c;
        if (a == 0 || a > INT32_MAX || b > static_cast<std::uint64_t>(INT32_MAX)) continue;
        const auto part = static_cast<std::int32_t>(a);
        const auto whole = static_cast<std::int32_t>(b);
        // Checks the construction above, not percentOf: a pair that was no half would make the
        // comparison with the two neighbours weaker than it looks.
        ASSERT_TRUE(exactlyHalfway(part, whole)) << part << " of " << whole;
        const ModelResult m = model(part, whole);
        ASSERT_FALSE(m.stepOneTie) << part << " of " << whole;
        ASSERT_EQ(percentOf(part, whole), m.percent) << part << " of " << whole;
        const std::int64_t up = exactRounded(part, whole);
        ASSERT_TRUE(m.percent == up || m.percent == up - 1) << part << " of " << whole;
        ++checked;
    }
}

// Any pair: the model agrees, including the signs; and every result that is
// not an exact half is part * 100 / whole rounded in exact arithmetic.
TEST(PercentOf, RandomPairsAgainstModelAndExactRounding) {
    Random random(99);
    for (int i = 0; i < 20000; ++i) {
        auto a = static_cast<std::int64_t>(anySize(random, 31));
        auto b = static_cast<std::int64_t>(anySize(random, 31));
        // One pair in eight gets a share of up to about 57 times the whole, close to a multiple of
        // a seventh; independent numbers seldom give such ratios. The product is formed in 64 bits
        // and cut to the 32-bit range afterwards.
        if (random.next() % 8 == 0) a = b * static_cast<std::int64_t>(random.next() % 400) / 7 + 1;
        if (a > INT32_MAX) a = INT32_MAX;
        if (b > INT32_MAX) b = INT32_MAX;
        const auto part = static_cast<std::int32_t>(a);
        const auto whole = static_cast<std::int32_t>(b);
        const std::int64_t got = percentOf(part, whole);
        // A share that is not a half lies at least 1/(2b) from the nearest one. The model's two
        // roundings to 40 bits move it by no more than about 0.39/b together, so they cannot carry
        // it across, and the exact rounding must match.
        if (!exactlyHalfway(a, b)) {
            ASSERT_EQ(got, exactRounded(a, b)) << a << " of " << b;
        }
        if (i % 4 == 0) {
            ASSERT_EQ(got, model(part, whole).percent) << a << " of " << b;
            const bool negPart = random.next() & 1, negWhole = random.next() & 1;
            // Negating is defined here because both values lie between 1 and INT32_MAX.
            const std::int32_t sp = negPart ? -part : part, sw = negWhole ? -whole : whole;
            ASSERT_EQ(percentOf(sp, sw), model(sp, sw).percent) << sp << " of " << sw;
        }
    }
}

TEST(PercentOf, ExtremesAgainstModel) {
    // Powers of two and their neighbours, the limits of 8, 16 and 32 bits, and both ends of the
    // negative range. Every value is paired with every other and with itself, 625 pairs in all.
    const std::int32_t values[] = {1,
                                   2,
                                   3,
                                   7,
                                   8,
                                   100,
                                   200,
                                   255,
                                   256,
                                   32767,
                                   32768,
                                   65535,
                                   65536,
                                   1000000,
                                   16777216,
                                   16777217,
                                   99999999,
                                   1073741824,
                                   INT32_MAX - 1,
                                   INT32_MAX,
                                   -1,
                                   -8,
                                   -100,
                                   INT32_MIN + 1,
                                   INT32_MIN};
    for (std::int32_t p : values) {
        for (std::int32_t w : values) {
            ASSERT_EQ(percentOf(p, w), model(p, w).percent) << p << " of " << w;
        }
    }
}

// ---------------------------------------------------------------------------
// dateStamp

TEST(DateStamp, Dates) {
    // Month and day are padded to two digits, and the year is cut by character position rather
    // than by remainder: year mod 100 would give 45 for 12345 and 99 for 999, and both would fail
    // here.
    struct Case {
        CalendarDate date;
        const char* stamp;
    };
    const Case cases[] = {
        {FakePlatform().today(), "03-07-93"}, // the fake's fixed date, 7 March 1993
        {{2000, 1, 5}, "01-05-00"},
        {{1999, 12, 31}, "12-31-99"},
        {{2005, 11, 9}, "11-09-05"},
        {{1993, 10, 10}, "10-10-93"},
        {{2024, 2, 29}, "02-29-24"},
        {{1980, 1, 1}, "01-01-80"},
        {{12345, 6, 7}, "06-07-34"}, // the year's 3rd and 4th characters
        {{999, 6, 7}, "06-07-9"},    // only a 3rd character
    };
    for (const auto& c : cases)
        EXPECT_EQ(dateStamp(c.date).view(), c.stamp);
}

// ---------------------------------------------------------------------------
// centreLine

TEST(CentreLine, Lengths) {
    EXPECT_EQ(centreLine("").view(), std::string(78, ' '));
    for (std::size_t n = 0; n <= 300; ++n) {
        std::string text(n, 'x');
        const LineText line = centreLine(text);
        // The text gets the same number of blanks on both sides and the line is at least 78 wide,
        // so an odd length needs 79: 75 characters get two on each side. From 77 on there is one
        // blank on each side, hence n + 2.
        std::size_t expected = n <= 76 ? (n % 2 == 0 ? 78 : 79) : n + 2;
        // A line holds at most 255 characters, so longer ones lose their end.
        if (expected > 255) expected = 255;
        ASSERT_EQ(line.length, expected) << n;
        // The same number of spaces on both sides, unless the end was cut.
        const std::string_view v = line.view();
        const std::size_t lead = v.find_first_not_of(' ');
        // An all-blank line has no first character to find and lead is npos; the arithmetic below
        // would be meaningless.
        if (n == 0) continue;
        // What fits of the text after the leading blanks. With one blank in front that is 254
        // characters: at n = 254 the trailing blank is lost, at n = 255 the last character of the
        // text as well.
        const std::size_t kept = n < 255 - lead ? n : 255 - lead;
        ASSERT_EQ(v.substr(lead, kept), std::string(kept, 'x')) << n;
        const std::size_t trail = v.size() - lead - kept;
        if (n + 2 <= 255) {
            ASSERT_EQ(lead, trail) << n;
        } else {
            ASSERT_EQ(lead, 1u) << n;
            ASSERT_EQ(trail, 0u) << n;
        }
    }
}

TEST(CentreLine, KnownExamples) {
    std::string t76(76, 'a'), t75(75, 'b'), t100(100, 'c');
    EXPECT_EQ(centreLine(t76).view(), " " + t76 + " ");
    EXPECT_EQ(centreLine(t75).view(), "  " + t75 + "  ");
    EXPECT_EQ(centreLine(t100).view(), " " + t100 + " ");
    EXPECT_EQ(centreLine("TALLY v.2.01").view(),
              std::string(33, ' ') + "TALLY v.2.01" + std::string(33, ' '));
}

TEST(CentreLine, CutToTwoHundredFiftyFiveCharacters) {
    // The three lengths around the limit: 253 still fits with both blanks, 254 loses the trailing
    // one, and 255 also loses its last character.
    std::string t254(254, 'd');
    EXPECT_EQ(centreLine(t254).view(), " " + t254);
    std::string t255(255, 'e');
    EXPECT_EQ(centreLine(t255).view(), " " + std::string(254, 'e'));
    std::string t253(253, 'f');
    EXPECT_EQ(centreLine(t253).view(), " " + t253 + " ");
}

} // namespace

// The statistic line and the report layout.
namespace {

const std::string esc = "\x1b[";

// The length counts the closing head of the bar: 25 stands for 24 bodies and a head. Length 0
// still stands for the head alone, which is what a share of 0 percent draws.
std::string bar(std::size_t length) {
    return tally::test::barText(length);
}

std::string spaces(std::size_t n) {
    return std::string(n, ' ');
}

// A fresh pair of reports, "p" and "a", open on a platform of their own.
struct OpenReports {
    // The order of these members matters: io refers to fake and both files refer to io, so each
    // has to be constructed before, and destroyed after, what uses it.
    FakePlatform fake;
    Io io{fake};
    TextFile plain{io};
    TextFile ansi{io};
    OpenReports() {
        assignStandard(plain, "p");
        assignStandard(ansi, "a");
        openForWriting(plain);
        openForWriting(ansi);
    }
};

// GoogleTest builds a new fixture for each test, so switches, counters and files start fresh. A
// test that needs several reports uses OpenReports, because write closes the files of the fixture.
struct Reports : ::testing::Test {
    FakePlatform fake;
    Io io{fake};
    TextFile plain{io};
    TextFile ansi{io};
    ReportConfig config;
    CallTallies tallies;
    DoorNames doors;

    void SetUp() override {
        resetTallies(tallies);
        assignStandard(plain, "plain");
        assignStandard(ansi, "ansi");
        openForWriting(plain);
        openForWriting(ansi);
    }
    void on(Statistic s) { config.switches[static_cast<std::size_t>(s)] = 1; }

    // Both reports, as the run leaves them.
    std::pair<std::string, std::string> write(std::string_view bbsName = "EXAMPLE BBS") {
        // The opening goes to the ANSI file alone and must come before the reports, as the
        // expected bytes show: the colour sequence and a line end stand in front of the first
        // mark. Both files are closed before their bytes are read back.
        writeAnsiOpening(ansi);
        writeReports({plain, ansi}, {config, tallies, doors, bbsName, fake.today()});
        closeFile(ansi);
        closeFile(plain);
        EXPECT_EQ(io.pendingError, 0);
        return {fake.files["plain"], fake.files["ansi"]};
    }

    std::string statLinePlain(std::string_view label, std::size_t barLength, std::string_view count,
                              std::string_view percent) {
        return std::string(label) + bar(barLength) + " " + std::string(count) + " (" +
               std::string(percent) + "%)\r\n";
    }
    std::string statLineAnsi(std::string_view label, std::size_t barLength, std::string_view count,
                             std::string_view percent) {
        // One line passes through five colours: the bar, the count, the bracket, the number, and
        // the percent sign with its bracket. The last sequence returns to white, so the next label
        // needs no sequence of its own.
        return std::string(label) + esc + "1;36m" + bar(barLength) + esc + "1;34m " +
               std::string(count) + esc + "1;35m (" + esc + "1;33m" + std::string(percent) + esc +
               "0;35m%)" + esc + "1;37m\r\n";
    }
};

TEST_F(Reports, WorkedExampleInBothFiles) {
    tallies.firstLogDate.assign("03-01-93");
    for (Statistic s :
         {Statistic::DoorsUsage, Statistic::FilesDownloaded, Statistic::Connects2400,
          Statistic::Connects9600, Statistic::MostReadBulletin, Statistic::MostUsedDoor})
        on(s);
    // The shares follow from 40 callers: 52 doors are 130 percent and a bar of 130 / 4 = 32,
    // dropping the remainder; 31 files are 77.5, shown as 78 with a bar of 19; 3 connects are 7.5,
    // shown as 8 with a bar of 2.
    tallies.callers = 40;
    tallies.doorsUsed = 52;
    tallies.filesDownloaded = 31;
    tallies.connects2400 = 12;
    tallies.connects9600 = 20;
    tallies.connects14400 = 3;
    tallies.bulletinsRead = 18;
    tallies.bulletinHits[3] = 7;
    tallies.bulletinHits[5] = 2;
    tallies.doorHits['C' - 'A'] = 30;
    tallies.doorHits['A' - 'A'] = 4;
    // The winners are picked from the hit counts, so these calls must follow the assignments
    // above. Bulletin 3 wins with 7 of 18 reads, shown as 39 percent.
    pickMostReadBulletin(tallies);
    pickMostUsedDoor(tallies);
    doors.names['C' - 'A'].assign("Chess");

    auto [plainBytes, ansiBytes] = write();

    // The first header line has 47 characters and the second 23. Both are odd, so their padding of
    // 16 and 28 makes lines of 79, while the 12 characters of the banner make 78.
    const std::string header1 =
        spaces(16) + "Statistics based on callers to EXAMPLE BBS from" + spaces(16);
    const std::string header2 = spaces(28) + "03-01-93 until 03-07-93" + spaces(28);
    const std::string banner = spaces(33) + "TALLY v.2.01" + spaces(33);

    std::string expectedPlain = "\x05" + header1 + "\r\n" + header2 + "\r\n\r\n" +
                                statLinePlain("NUMBER OF CALLERS  : ", 25, "40", "100") +
                                statLinePlain("DOORS USAGE        : ", 32, "52", "130") +
                                statLinePlain("FILES DOWNLOADED   : ", 19, "31", "78") +
                                statLinePlain("2400 BAUD CONNECTS : ", 7, "12", "30") +
                                statLinePlain("9600 BAUD CONNECTS : ", 12, "20", "50") +
                                statLinePlain("14400 BAUD CONNECTS: ", 2, "3", "8") +
                                "MOST READ BULLETIN : BULLETIN #3 @ 7 times. (39% of Bulletins)\r\n"
                                "MOST USED DOOR     : DOOR \"C\" @ 30 times. (Chess)\r\n"
                                "\r\n" +
                                banner + "\r\n\x05\x10\r\n";
    EXPECT_EQ(plainBytes, expectedPlain);

    // The two winner lines differ in their ends: the bulletin line closes its bracket in 0;35 and
    // returns to 1;37, the door line closes in 1;35 and leaves the colour to the reset after it.
    std::string expectedAnsi =
        esc + "1;30m\r\n" + "\x05" + esc + "1;37m" + header1 + "\r\n" + header2 + esc +
        "1;37m\r\n\r\n" + statLineAnsi("NUMBER OF CALLERS  : ", 25, "40", "100") +
        statLineAnsi("DOORS USAGE        : ", 32, "52", "130") +
        statLineAnsi("FILES DOWNLOADED   : ", 19, "31", "78") +
        statLineAnsi("2400 BAUD CONNECTS : ", 7, "12", "30") +
        statLineAnsi("9600 BAUD CONNECTS : ", 12, "20", "50") +
        statLineAnsi("14400 BAUD CONNECTS: ", 2, "3", "8") + "MOST READ BULLETIN : " + esc +
        "1;36mBULLETIN #3" + esc + "1;34m @ 7 times." + esc + "1;35m (" + esc +
        "1;33m39% of Bulletins" + esc + "0;35m)" + esc + "1;37m\r\n" +
        "MOST USED DOOR     : " + esc + "1;36mDOOR \"C\"" + esc + "1;34m @ 30 times." + esc +
        "1;35m (" + esc + "1;33mChess" + esc + "1;35m)\r\n" + esc + "0m\r\n" + esc + "1;30m" +
        banner + esc + "0m\r\n\x05\x10\r\n";
    EXPECT_EQ(ansiBytes, expectedAnsi);
}

TEST_F(Reports, StatLineWorkedExampleBytes) {
    // Called without the layout, to fix the line byte by byte with the escape sequences written
    // out. 1234 of 5000 is 24.68 percent, shown as 25, and 25 / 4 gives a bar of 6: five bodies
    // and the head.
    writeStatLine({plain, ansi}, 25, 1234, 5000);
    closeFile(plain);
    closeFile(ansi);
    const std::string fiveAndTee = std::string(5, barBody) + barHead;
    EXPECT_EQ(fake.files["plain"], fiveAndTee + " 1,234 (25%)\r\n");
    EXPECT_EQ(fake.files["ansi"], "\x1B[1;36m" + fiveAndTee +
                                      "\x1B[1;34m 1,234\x1B[1;35m (\x1B[1;33m25\x1B[0;35m%)"
                                      "\x1B[1;37m\r\n");
}

TEST_F(Reports, StatLineTable) {
    // The bar's length is the percentage divided by 4 without remainder, and its last character is
    // the head. So 7 percent has a head alone, 8 percent one body and a head, and 250 percent 62
    // characters with 61 bodies.
    struct Case {
        std::int64_t barPercent;
        std::int32_t count, total;
        std::size_t bodies;
        std::string text;
    } cases[] = {
        {0, 0, 0, 0, " 0 (0%)"},
        {0, 5, 0, 0, " 5 (0%)"},
        {7, 7, 100, 0, " 7 (7%)"},
        {8, 8, 100, 1, " 8 (8%)"},
        {100, 40, 40, 24, " 40 (100%)"},
        {250, 30, 12, 61, " 30 (250%)"},
        {1500, 1500, 100, 374, " 1,500 (1500%)"},
        // Beyond 32,767 the true values are shown and the bar keeps growing.
        {100000, 40000, 40, 24999, " 40,000 (100000%)"},
    };
    for (const auto& c : cases) {
        OpenReports open;
        FakePlatform& f = open.fake;
        TextFile &p = open.plain, &a = open.ansi;
        writeStatLine({p, a}, c.barPercent, c.count, c.total);
        closeFile(p);
        closeFile(a);
        std::string barBytes = std::string(c.bodies, barBody) + barHead;
        EXPECT_EQ(f.files["p"], barBytes + c.text + "\r\n") << c.count << " of " << c.total;
        // The colour sequence takes 7 characters, two for the introducer and five for 1;36m, so
        // the comparison ends right after the bar.
        EXPECT_EQ(f.files["a"].substr(0, 7 + barBytes.size()), esc + "1;36m" + barBytes);
    }
}

// The manual's examples: the share is rounded (a half mostly up), and the
// bar is drawn for the rounded share, not for the exact one.
TEST(StatisticLines, BarFollowsTheRoundedShare) {
    struct Case {
        std::int32_t callers, doors;
        std::size_t barLength;
        const char* percent;
    } cases[] = {
        {8, 3, 9, "38"},    // 37.5% goes up
        {200, 15, 2, "8"},  // 7.5% goes up to 8%, and so the bar to two
        {40, 21, 13, "52"}, // 52.5% is no exact binary fraction and goes down
    };
    for (const auto& c : cases) {
        OpenReports open;
        ReportConfig config;
        config.switches[static_cast<std::size_t>(Statistic::DoorsUsage)] = 1;
        CallTallies tallies;
        resetTallies(tallies);
        tallies.callers = c.callers;
        tallies.doorsUsed = c.doors;
        DoorNames doors;
        writeReports({open.plain, open.ansi}, {config, tallies, doors, "", open.fake.today()});
        closeFile(open.plain);
        const std::string line = "DOORS USAGE        : " + bar(c.barLength) + " " +
                                 std::to_string(c.doors) + " (" + c.percent + "%)\r\n";
        EXPECT_NE(open.fake.files["p"].find(line), std::string::npos)
            << c.doors << " of " << c.callers << ":\n"
            << open.fake.files["p"];
    }
}

TEST_F(Reports, AllSwitchesOff) {
    tallies.callers = 3;
    tallies.doorsUsed = 9;
    auto [plainBytes, ansiBytes] = write();
    std::string body = statLinePlain("NUMBER OF CALLERS  : ", 25, "3", "100");
    // The first empty line ends the header, so the comparison starts at the statistics. The
    // callers line is there with every switch off, while the nine door uses leave no trace.
    EXPECT_EQ(plainBytes.substr(plainBytes.find("\r\n\r\n") + 4),
              body + "\r\n" + spaces(33) + "TALLY v.2.01" + spaces(33) + "\r\n\x05\x10\r\n");
    // The header of the ANSI report ends in a colour sequence of 7 characters and two line ends,
    // 11 in all, which are skipped.
    EXPECT_EQ(ansiBytes.substr(ansiBytes.find(esc + "1;37m\r\n\r\n") + 11),
              statLineAnsi("NUMBER OF CALLERS  : ", 25, "3", "100") + esc + "0m\r\n" + esc +
                  "1;30m" + spaces(33) + "TALLY v.2.01" + spaces(33) + esc + "0m\r\n\x05\x10\r\n");
}

// Which speed rows the plain report holds, in its order, for the 9600 switch
// and the counters.
TEST_F(Reports, FasterSpeedsFollow9600) {
    using Counts = std::vector<std::pair<std::int32_t CallTallies::*, std::int32_t>>;
    // The cases fix three rules: with the 9600 switch off no speed row appears whatever the
    // counters hold; with it on the 9600 row appears even at 0; and a faster speed appears when
    // its counter is not 0. In the report's order 19200 comes before 16800.
    struct Case {
        bool show9600;
        Counts counts;
        std::string rows; // the first five characters of each speed label
    } cases[] = {
        {false,
         {{&CallTallies::connects9600, 5},
          {&CallTallies::connects14400, 3},
          {&CallTallies::connects19200, 3},
          {&CallTallies::connects16800, 3},
          {&CallTallies::connects38400, 3}},
         ""},
        {true, {}, "9600 "},
        {true, {{&CallTallies::connects14400, 3}}, "9600 14400"},
        {true,
         {{&CallTallies::connects9600, 1},
          {&CallTallies::connects14400, 2},
          {&CallTallies::connects38400, 4}},
         "9600 1440038400"},
        {true,
         {{&CallTallies::connects9600, 1},
          {&CallTallies::connects14400, 1},
          {&CallTallies::connects19200, 1},
          {&CallTallies::connects16800, 1},
          {&CallTallies::connects38400, 1}},
         "9600 14400192001680038400"},
    };
    for (const auto& c : cases) {
        OpenReports open;
        FakePlatform& f = open.fake;
        TextFile &p = open.plain, &a = open.ansi;
        ReportConfig cfg;
        // The other tests switch a statistic on with 1 and this one with 255, so a report that
        // compared the byte with 1 would fail.
        cfg.switches[static_cast<std::size_t>(Statistic::Connects9600)] = c.show9600 ? 255 : 0;
        CallTallies t;
        resetTallies(t);
        t.callers = 10;
        for (const auto& [counter, count] : c.counts)
            t.*counter = count;
        DoorNames d;
        writeReports({p, a}, {cfg, t, d, "", f.today()});
        closeFile(p);
        std::string rows;
        const std::string& text = f.files["p"];
        for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
             start = end + 2) {
            std::string line = text.substr(start, end - start);
            // Five characters are enough to tell the speeds apart; for 9600 the fifth is the blank
            // after the number.
            if (line.find("BAUD CONNECTS") != std::string::npos) rows += line.substr(0, 5);
        }
        EXPECT_EQ(rows, c.rows) << c.show9600 << " " << c.counts.size();
    }
}

// Each counter set to 1 alone, every switch on: a line of each report that
// the all-zero reports lack shows its 1 (a statistic counted and never
// reported fails here).
TEST(StatisticLines, EveryCounterHasItsLineInBothReports) {
    const auto reports = [](const CallTallies& t) {
        OpenReports open;
        ReportConfig cfg;
        // Statistic::Count serves as the number of switches, so a statistic added before it is
        // switched on here without a change to the test.
        for (std::size_t s = 0; s < static_cast<std::size_t>(Statistic::Count); ++s)
            cfg.switches[s] = 255;
        DoorNames d;
        writeReports({open.plain, open.ansi}, {cfg, t, d, "", open.fake.today()});
        closeFile(open.plain);
        closeFile(open.ansi);
        EXPECT_EQ(open.io.pendingError, 0);
        return std::pair{open.fake.files["p"], open.fake.files["a"]};
    };
    const auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        // Cuts the text at each CR LF and leaves out whatever follows the last one.
        for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
             start = end + 2)
            out.push_back(text.substr(start, end - start));
        return out;
    };
    CallTallies zero;
    resetTallies(zero);
    const auto [zeroPlain, zeroAnsi] = reports(zero);
    // Going through counterList rather than naming counters brings a newly listed counter under
    // this check by itself. Each round starts from the zeroed copy, so exactly one counter is 1.
    for (const NamedCounter& c : counterList) {
        CallTallies t = zero;
        t.*c.member = 1;
        const auto [plainBytes, ansiBytes] = reports(t);
        for (const auto& [bytes, zeroBytes] :
             {std::pair{plainBytes, zeroPlain}, std::pair{ansiBytes, zeroAnsi}}) {
            const std::vector<std::string> before = lines(zeroBytes);
            std::size_t found = 0;
            for (const std::string& line : lines(bytes)) {
                // A line that also stands in the all-zero report says nothing about this counter.
                // Lines are compared whole, so a changed count, share or bar makes a line new.
                if (std::find(before.begin(), before.end(), line) != before.end()) continue;
                ++found;
                EXPECT_NE(line.find('1'), std::string::npos) << c.name << ": " << line;
            }
            EXPECT_GT(found, 0u) << c.name << " has no line of its own";
        }
    }
}

TEST_F(Reports, NoCallersGivesSingleTeeBars) {
    // Zero callers make the whole of every share 0. The count of 12 is still printed, with 0
    // percent and the head of the bar alone.
    on(Statistic::DoorsUsage);
    tallies.doorsUsed = 12;
    auto [plainBytes, ansiBytes] = write();
    EXPECT_NE(plainBytes.find(statLinePlain("NUMBER OF CALLERS  : ", 0, "0", "0")),
              std::string::npos);
    EXPECT_NE(plainBytes.find(statLinePlain("DOORS USAGE        : ", 0, "12", "0")),
              std::string::npos);
}

TEST_F(Reports, HeaderEdgeCases) {
    struct Case {
        std::string bbsName;
        std::string firstLogDate;
        std::string line1, line2;
    } cases[] = {
        {"", "", spaces(21) + "Statistics based on callers to  from" + spaces(21),
         spaces(32) + " until 03-07-93" + spaces(32)},
        {std::string(60, 'N'), "03-01-93",
         " Statistics based on callers to " + std::string(60, 'N') + " from ",
         spaces(28) + "03-01-93 until 03-07-93" + spaces(28)},
    };
    for (const auto& c : cases) {
        OpenReports open;
        FakePlatform& f = open.fake;
        TextFile &p = open.plain, &a = open.ansi;
        CallTallies t;
        resetTallies(t);
        t.firstLogDate.assign(c.firstLogDate);
        DoorNames d;
        writeReports({p, a}, {config, t, d, c.bbsName, f.today()});
        closeFile(p);
        // The length counts the mark in front of the first line and two characters for each line
        // end.
        EXPECT_EQ(f.files["p"].substr(0, 1 + c.line1.size() + 2 + c.line2.size() + 2),
                  "\x05" + c.line1 + "\r\n" + c.line2 + "\r\n");
    }
}

TEST_F(Reports, WinnerLines) {
    on(Statistic::MostReadBulletin);
    on(Statistic::MostUsedDoor);
    // No winners: the "none" forms; the door label then shows in the cyan
    // that the bulletin line left behind.
    auto [plainNone, ansiNone] = write();
    EXPECT_NE(plainNone.find("MOST READ BULLETIN : None Read Yet.\r\n"
                             "MOST USED DOOR     : None Used Yet.\r\n"),
              std::string::npos);
    EXPECT_NE(ansiNone.find("MOST READ BULLETIN : " + esc + "1;36mNone Read Yet.\r\n" +
                            "MOST USED DOOR     : " + esc + "1;36mNone Used Yet.\r\n"),
              std::string::npos);

    // The call of write above closed the fixture's files, so the second half needs a pair of its
    // own.
    OpenReports open;
    FakePlatform& f = open.fake;
    TextFile &p = open.plain, &a = open.ansi;
    CallTallies t;
    resetTallies(t);
    // The percentage is taken from bulletinsRead, not from the sum of the hits: 1234 of 5000 gives
    // 25. Door C has hits but no name, so its brackets stay empty.
    t.bulletinsRead = 5000;
    t.bulletinHits[12] = 1234;
    t.doorHits['C' - 'A'] = 7;
    pickMostReadBulletin(t);
    pickMostUsedDoor(t);
    DoorNames d;
    writeReports({p, a}, {config, t, d, "", f.today()});
    closeFile(p);
    EXPECT_NE(f.files["p"].find(
                  "MOST READ BULLETIN : BULLETIN #12 @ 1,234 times. (25% of Bulletins)\r\n"),
              std::string::npos);
    EXPECT_NE(f.files["p"].find("MOST USED DOOR     : DOOR \"C\" @ 7 times. ()\r\n"),
              std::string::npos);
}

TEST_F(Reports, WriteFailureStopsTheRun) {
    OpenReports open;
    FakePlatform& f = open.fake;
    TextFile &p = open.plain, &a = open.ansi;
    // The failure is set on the first write to the platform, before the reports start. It must
    // surface while writeReports is still running: the files are not closed here, so an error held
    // back until closing would count as unnoticed.
    f.failCall(PlatformCall::Write, 1, dosError::shortTextWrite);
    CallTallies t;
    resetTallies(t);
    DoorNames d;
    try {
        writeReports({p, a}, {config, t, d, std::string(60, 'x'), f.today()});
        ADD_FAILURE() << "the full disk went unnoticed";
    } catch (const RunTimeError& e) {
        EXPECT_EQ(e.number, 101);
    }
}

} // namespace
