// The test-side colour steps against the worked examples and against a
// second, 32-bit implementation of both lifting transforms (a fast product
// while the inputs are small, split products otherwise).
#include "forward_colour.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using mg3test::Quad;
using mg3test::Triple;

// P(K, v) = floor((K v + 8192) / 16384) in 32 bits: biased so that the
// division truncates a positive number; valid for |K v| < 2^30.
std::int32_t productFast(std::int32_t k, std::int32_t v) {
    // The added 2^30 is 65536 × 16384, so the numerator stays positive, truncating division acts
    // as floor, and subtracting 65536 takes the bias back out. For example, K = −1 and v = 8192
    // give (−8192 + 2^30 + 8192) / 16384 − 65536 = 0.
    return (k * v + (1 << 30) + 8192) / 16384 - 65536;
}
// The same for any v: K x (v / 16384) plus P of the remainder.
std::int32_t productSplit(std::int32_t k, std::int32_t v) {
    // v / 16384 and v % 16384 both truncate toward zero, so v = 16384q + r exactly with |r| <
    // 16384. K·q is then an exact part of the floor, and productFast only sees the small
    // remainder.
    return k * (v / 16384) + productFast(k, v % 16384);
}
// floor((24279 a - 11469 b + 8192) / 16384), fast and split.
std::int32_t mixFast(std::int32_t a, std::int32_t b) {
    // The same bias trick for a two-term combination. It needs |24279a − 11469b| well below 2^30.
    return (24279 * a - 11469 * b + (1 << 30) + 8192) / 16384 - 65536;
}
std::int32_t mixSplit(std::int32_t a, std::int32_t b) {
    // Each operand is split like productSplit. The whole-multiple parts are exact, and only the
    // two remainders go through the biased floor.
    return 24279 * (a / 16384) - 11469 * (b / 16384) + mixFast(a % 16384, b % 16384);
}

std::int32_t magnitude(std::int32_t v) {
    return v < 0 ? -v : v;
}

Triple forward32(Triple x) {
    std::int32_t d0 = x.c0 - x.c1, d2 = x.c2 - x.c1, t = x.c1;
    // The bound 19911 keeps the widest mix in range: (24279 + 11469) × 19911 ≈ 7.1e8 < 2^30. Past
    // it, every step uses the split forms, and both paths must give the same numbers.
    const bool fast = magnitude(d0) <= 19911 && magnitude(d2) <= 19911;
    auto p = fast ? productFast : productSplit;
    const std::int32_t d = d0 + p(-22640, d2);
    t += fast ? mixFast(d2, d0) : mixSplit(d2, d0);
    const std::int32_t c = d + t;
    d2 += p(19309, d);
    t += p(19637, d2) - c;
    // Outputs in order: the sum c, the updated d2, and t.
    return {c, d2, t};
}

Triple inverse32(Triple y) {
    if (y.c0 == 0 && y.c1 == 0 && y.c2 == 0)
        return y;
    // The inverse has its own bound, set on the two stored differences.
    const bool fast = magnitude(y.c1) <= 18876 && magnitude(y.c2) <= 18876;
    auto p = fast ? productFast : productSplit;
    // The inverse undoes the forward steps in reverse order. Here t is rebuilt from c0 = c and c1
    // = d2 by removing p(19637, d2) − c.
    std::int32_t t = y.c2 + y.c0 - p(19637, y.c1);
    // c0 − t is the forward's d, so this restores d2 as it was before its update.
    const std::int32_t d2 = y.c1 - p(19309, y.c0 - t);
    // b is the forward's first difference d0, rebuilt as d − p(−22640, d2).
    const std::int32_t b = y.c0 - t - p(-22640, d2);
    t -= fast ? mixFast(d2, b) : mixSplit(d2, b);
    // Adding t back to each difference gives the three original components.
    return {b + t, t, d2 + t};
}

TEST(ForwardColour, WorkedExamples) {
    const struct {
        Triple rgb, yiq;
    } cases[] = {{{255, 0, 0}, {76, 301, 106}},  {{0, 255, 0}, {153, -141, -266}},
                 {{0, 0, 255}, {26, -160, 160}}, {{100, 100, 100}, {100, 0, 0}},
                 {{255, 255, 255}, {255, 0, 0}}, {{0, 0, 0}, {0, 0, 0}}};
    for (const auto& c : cases) {
        EXPECT_EQ(mg3test::rgbToYiqLifting(c.rgb), c.yiq);
        // Both implementations must match each expected triple, in each direction.
        EXPECT_EQ(forward32(c.rgb), c.yiq);
        EXPECT_EQ(mg3test::yiqToRgbLifting(c.yiq), c.rgb);
        EXPECT_EQ(inverse32(c.yiq), c.rgb);
    }
    // Differences beyond the fast product's range, both directions.
    const Triple wide{70000, -70000, 5};
    EXPECT_EQ(mg3test::yiqToRgbLifting(mg3test::rgbToYiqLifting(wide)), wide);
    EXPECT_EQ(mg3test::rgbToYiqLifting(mg3test::yiqToRgbLifting(wide)), wide);
    EXPECT_EQ(inverse32(forward32(wide)), wide);
}

TEST(ForwardColour, FixedPointProductRoundsHalvesUp) {
    EXPECT_EQ(mg3test::fixedPointProduct(1, 8192), 1);   // 0.5 -> 1
    EXPECT_EQ(mg3test::fixedPointProduct(-1, 8192), 0);  // -0.5 -> 0
    EXPECT_EQ(mg3test::fixedPointProduct(3, 8192), 2);   // 1.5 -> 2
    EXPECT_EQ(mg3test::fixedPointProduct(-3, 8192), -1); // -1.5 -> -1
    EXPECT_EQ(mg3test::fixedPointProduct(22640, 1), 1);  // 1.3818
    EXPECT_EQ(mg3test::fixedPointProduct(-22640, 1), -1);
    // 19309 × 2^24 / 2^14 is exactly 19309 × 2^10, so no rounding happens.
    EXPECT_EQ(mg3test::fixedPointProduct(19309, 1 << 24), 19309 << 10);
}

// A million triples, a third small, a third around the fast-product bounds,
// a third up to 2^24 in magnitude (components drawn independently): the two
// implementations agree and each direction undoes the other.
TEST(ForwardColour, RoundTripsAMillionTriplesBothWays) {
    std::mt19937 rng(2014);
    std::uniform_int_distribution<int> which(0, 2);
    std::uniform_int_distribution<std::int32_t> small(-300, 300), middle(-25000, 25000),
        large(-(1 << 24), 1 << 24);
    auto draw = [&] {
        switch (which(rng)) {
        case 0:
            return small(rng);
        case 1:
            return middle(rng);
        default:
            return large(rng);
        }
    };
    int wideInputs = 0;
    for (int i = 0; i < 1000000; ++i) {
        const Triple x{draw(), draw(), draw()};
        // Counts inputs that force forward32 onto the split path. The final check shows that path
        // was well exercised.
        if (magnitude(x.c0 - x.c1) > 19911 || magnitude(x.c2 - x.c1) > 19911)
            ++wideInputs;
        const Triple y = mg3test::rgbToYiqLifting(x);
        ASSERT_EQ(forward32(x), y) << x.c0 << " " << x.c1 << " " << x.c2;
        ASSERT_EQ(inverse32(y), x) << x.c0 << " " << x.c1 << " " << x.c2;
        ASSERT_EQ(mg3test::yiqToRgbLifting(y), x);
        // The other way round, as the forward of types 4 and 7 runs.
        const Triple r = mg3test::yiqToRgbLifting(x);
        // The same split holds in the other direction: inverse32 on any triple gives
        // yiqToRgbLifting, and forward32 takes it back.
        ASSERT_EQ(inverse32(x), r) << x.c0 << " " << x.c1 << " " << x.c2;
        ASSERT_EQ(forward32(r), x) << x.c0 << " " << x.c1 << " " << x.c2;
    }
    EXPECT_GT(wideInputs, 300000);
}

TEST(ForwardColour, ForwardAndInverseByTransformType) {
    const Triple x{200, -13, 4711};
    for (int type : {4, 7, 10, 13, 16}) {
        EXPECT_TRUE(mg3test::mixesBands(type));
        EXPECT_EQ(mg3test::inverseColour(type, mg3test::forwardColour(type, x)), x) << type;
    }
    // The decoder runs rgbToYiqLifting for 4 and 7, yiqToRgbLifting for the rest.
    EXPECT_EQ(mg3test::inverseColour(4, x), forward32(x));
    EXPECT_EQ(mg3test::inverseColour(7, x), forward32(x));
    EXPECT_EQ(mg3test::inverseColour(10, x), inverse32(x));
    EXPECT_EQ(mg3test::inverseColour(16, x), inverse32(x));
    for (int type : {1, 19, 20}) {
        EXPECT_TRUE(mg3test::knownTransformType(type));
        EXPECT_FALSE(mg3test::mixesBands(type));
        // Types that don't mix bands pass the triple through unchanged.
        EXPECT_EQ(mg3test::forwardColour(type, x), x);
    }
    for (int type : {0, 2, 3, 18, 21, 254})
        EXPECT_FALSE(mg3test::knownTransformType(type)) << type;
}

TEST(ForwardColour, LevelShifts) {
    const struct {
        std::int32_t min, max, shift;
    } cases[] = {{0, 255, -128}, {0, 65535, -32768}, {0, 256, -256},
                 {0, 1, -1},     {0, 0, -1},         {-128, 127, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(mg3test::levelShiftFor(c.min, c.max), c.shift) << c.min << " " << c.max;
    // levelShiftOf returns a positive amount, and only for the listed band of types 19 and 20.
    // Types 10 and 1 get none.
    EXPECT_EQ(mg3test::levelShiftOf(19, 2, 0, 255), 128);
    EXPECT_EQ(mg3test::levelShiftOf(20, 0, 0, 255), 128);
    EXPECT_EQ(mg3test::levelShiftOf(20, 1, 0, 255), 0);
    EXPECT_EQ(mg3test::levelShiftOf(20, 2, 0, 255), 0);
    EXPECT_EQ(mg3test::levelShiftOf(20, 3, 0, 65535), 32768);
    EXPECT_EQ(mg3test::levelShiftOf(10, 0, 0, 255), 0);
    EXPECT_EQ(mg3test::levelShiftOf(1, 0, 0, 255), 0);
}

TEST(ForwardColour, CmykUndercolour) {
    EXPECT_EQ(mg3test::reconstructCmyk({200, 150, 100, 30}, 0, 255, true), (Quad{130, 80, 30, 70}));
    // With the last flag false, the components are only clamped to [0, 255]: −5 becomes 0 and 300
    // becomes 255.
    EXPECT_EQ(mg3test::reconstructCmyk({-5, 300, 255, 0}, 0, 255, false), (Quad{0, 255, 255, 0}));
    for (std::int32_t maximum : {255, 65535}) {
        std::mt19937 rng(static_cast<unsigned>(maximum));
        std::uniform_int_distribution<std::int32_t> value(0, maximum);
        for (int i = 0; i < 20000; ++i) {
            // Every seventh quad has a zero fourth component, so that edge case is covered.
            const Quad q{value(rng), value(rng), value(rng), i % 7 == 0 ? 0 : value(rng)};
            ASSERT_EQ(mg3test::reconstructCmyk(mg3test::cmykForUndercolour(q), 0, maximum, true),
                      q);
        }
    }
}

} // namespace
