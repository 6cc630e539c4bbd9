// The test-side forward 5/3 wavelet against values worked out by hand and
// against the plain reference synthesis.
#include "forward_wavelet.h"
#include "reference_synthesis.h"
#include "subblock_order.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <stdexcept>

namespace {

using mg3test::Decomposition;
using mg3test::Plane;

// Builds a Plane of w x h and then swaps in the given samples wholesale, so the vector must
// already hold w * h values; plane(1, 0, {}) is how an empty subband of width 1 is written.
Plane plane(std::uint32_t w, std::uint32_t h, std::vector<std::int32_t> samples) {
    Plane p(w, h);
    p.samples = std::move(samples);
    return p;
}

// Fills every sample with a uniform draw from lo to hi inclusive, taking values from the shared
// rng in sample order, so the images a test gets depend on the order of its calls.
Plane randomPlane(std::uint32_t w, std::uint32_t h, std::int32_t lo, std::int32_t hi,
                  std::mt19937& rng) {
    Plane p(w, h);
    std::uniform_int_distribution<std::int32_t> value(lo, hi);
    for (std::int32_t& v : p.samples)
        v = value(rng);
    return p;
}

// The size after r halvings rounding up, ceil(size / 2^r), summed in 64 bits so size + 2^r - 1
// cannot wrap; 13 at r = 3 gives (13 + 7) >> 3 = 2.
std::uint32_t reduced(std::uint32_t size, unsigned r) {
    return static_cast<std::uint32_t>((std::uint64_t{size} + (std::uint64_t{1} << r) - 1) >> r);
}

// Checks the round-half-to-even helpers against a table, against nearestEven for divisors 2 and 4
// on every value from -5000 to 5000, and near 2^40, beyond 32 bits.
TEST(ForwardWaveletRounding, BothFormsRoundHalvesToEven) {
    // The edge cases of the lifting steps: rhe(2 / 4) = 0, rhe(1 / 2) = 0,
    // rhe(3 / 2) = 2; and halves below zero.
    const struct {
        // An input with its expected rounded v / 2 and v / 4; 10 / 4 = 2.5 rounds to 2 and -6 / 4
        // = -1.5 to -2, the even neighbours.
        std::int64_t v, half, quarter;
    } cases[] = {{0, 0, 0},     {1, 0, 0},     {2, 1, 0},    {3, 2, 1},
                 {5, 2, 1},     {6, 3, 2},     {10, 5, 2},   {14, 7, 4},
                 {-1, 0, 0},    {-2, -1, 0},   {-3, -2, -1}, {-6, -3, -2},
                 {-10, -5, -2}, {-14, -7, -4}, {-5, -2, -1}, {7, 4, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(mg3test::rheHalf(c.v), c.half) << c.v;
        EXPECT_EQ(mg3test::rheQuarter(c.v), c.quarter) << c.v;
        EXPECT_EQ(mg3test::nearestEven(c.v, 2), c.half) << c.v;
        EXPECT_EQ(mg3test::nearestEven(c.v, 4), c.quarter) << c.v;
    }
    for (std::int64_t v = -5000; v <= 5000; ++v) {
        ASSERT_EQ(mg3test::rheHalf(v), mg3test::nearestEven(v, 2)) << v;
        ASSERT_EQ(mg3test::rheQuarter(v), mg3test::nearestEven(v, 4)) << v;
    }
    // big + 2 over 4 is 2^38 + 0.5, rounding down to the even 2^38; -big - 6 over 4 is -2^38 -
    // 1.5, whose even neighbour is -2^38 - 2.
    const std::int64_t big = std::int64_t{1} << 40;
    EXPECT_EQ(mg3test::rheQuarter(big + 2), big / 4);
    EXPECT_EQ(mg3test::rheQuarter(-big - 6), -big / 4 - 2);
}

// Sequences analysed by hand with the lifting formulas; the expected
// results are interleaved (low at even, high at odd positions).
TEST(ForwardWaveletLifting, MatchesHandWorkedSequences) {
    // The last case traces as: highs 4 - rhe(3 / 2) = 2 and 8 - rhe(5 / 2) = 6, then lows 1 +
    // rhe(4 / 4) = 2, 2 + rhe(8 / 4) = 4 and 3 + rhe(12 / 4) = 6, each end reusing its one
    // neighbour twice.
    const struct {
        std::vector<std::int32_t> samples, coefficients;
    } cases[] = {
        {{7}, {7}},                    // one sample: unchanged
        {{4, 9}, {6, 5}},              // 9 - 4 = 5; 4 + rhe(10 / 4) = 4 + 2
        {{0, 1, 1}, {0, 1, 1}},        // predict rhe(1 / 2) = 0, update rhe(2 / 4) = 0
        {{1, 0, 2}, {0, -2, 1}},       // predict rhe(3 / 2) = 2
        {{0, 0, 3}, {-1, -2, 2}},      // update rhe(-4 / 4) = -1 at both mirrored ends
        {{0, 0, -3}, {1, 2, -2}},      // predict rhe(-3 / 2) = -2
        {{0, 0, -1}, {0, 0, -1}},      // predict rhe(-1 / 2) = 0
        {{0, 5, 0}, {2, 5, 2}},        // update rhe(10 / 4) = 2, not 3
        {{2, 5, 4, 1}, {3, 2, 4, -3}}, // last odd sample mirrors x[2]
        {{1, 4, 2, 8, 3}, {2, 2, 4, 6, 6}},
    };
    for (const auto& c : cases) {
        std::vector<std::int32_t> x = c.samples;
        mg3test::forwardLifting(x);
        EXPECT_EQ(x, c.coefficients);
        // Synthesis must give back the original samples exactly, so each case also checks that the
        // lifting pair loses nothing.
        mg3test::synthesisLifting(x);
        EXPECT_EQ(x, c.samples);
    }
}

// Predict gives max - min, about 2^32, which no int32 holds; forwardLifting has to throw
// overflow_error instead of storing a wrapped value.
TEST(ForwardWaveletLifting, RefusesResultsBeyondThirtyTwoBits) {
    std::vector<std::int32_t> x = {std::numeric_limits<std::int32_t>::min(),
                                   std::numeric_limits<std::int32_t>::max()};
    EXPECT_THROW(mg3test::forwardLifting(x), std::overflow_error);
}

TEST(ForwardWaveletLevel, RunsRowsBeforeColumns) {
    // [[4, 9], [0, 2]]: rows give [6, 5] and [1, 2]; columns then give
    // [4, -5] and [3, -3]. Columns first would give -6 in the high-y band.
    const mg3test::LevelSubbands s = mg3test::analyseLevel(plane(2, 2, {4, 9, 0, 2}));
    EXPECT_EQ(s.approximation, plane(1, 1, {4}));
    // highX is the column-low half of the row-high column (3), and highY the column-high half of
    // the row-low column (-5).
    EXPECT_EQ(s.highX, plane(1, 1, {3}));
    EXPECT_EQ(s.highY, plane(1, 1, {-5}));
    EXPECT_EQ(s.highBoth, plane(1, 1, {-3}));
    EXPECT_EQ(mg3test::synthesiseLevel(s.approximation, s.highX, s.highY, s.highBoth),
              plane(2, 2, {4, 9, 0, 2}));
}

TEST(ForwardWaveletPyramid, StoresApproximationMinusCorrection) {
    // A 4 x 1 row over two levels. Group 2: [2, 5, 4, 1] -> low [3, 4], high
    // [2, -3]; correction [1, -1] leaves [2, 5] for group 1, which gives low
    // [4] and high [3]; correction [10] leaves -6 in subband 0.
    const std::vector<std::vector<std::int32_t>> corrections = {{}, {10}, {}, {}, {}, {1, -1}};
    // Corrections are looked up with at(), so any call for a subband other than 1 or 5, or for a
    // column past the listed ones, throws and fails the test.
    const Decomposition d = mg3test::forwardWavelet(
        plane(4, 1, {2, 5, 4, 1}), 2,
        [&](unsigned s, std::uint32_t x, std::uint32_t) { return corrections.at(s).at(x); });
    ASSERT_EQ(d.subbands.size(), 9u);
    EXPECT_EQ(d.subbands[0], plane(1, 1, {-6}));
    EXPECT_EQ(d.subbands[1], plane(1, 1, {10}));
    EXPECT_EQ(d.subbands[2], plane(1, 1, {3}));
    // One row has no odd rows, so at each level the vertically high subbands have height 0.
    EXPECT_EQ(d.subbands[3], plane(1, 0, {}));
    EXPECT_EQ(d.subbands[4], plane(1, 0, {}));
    EXPECT_EQ(d.subbands[5], plane(2, 1, {1, -1}));
    EXPECT_EQ(d.subbands[6], plane(2, 1, {2, -3}));
    EXPECT_EQ(d.subbands[7], plane(2, 0, {}));
    EXPECT_EQ(d.subbands[8], plane(2, 0, {}));
    ASSERT_EQ(d.approximations.size(), 3u);
    EXPECT_EQ(d.approximations[0], plane(4, 1, {2, 5, 4, 1}));
    EXPECT_EQ(d.approximations[1], plane(2, 1, {3, 4}));
    EXPECT_EQ(d.approximations[2], plane(1, 1, {4}));
    for (unsigned r = 0; r <= 2; ++r)
        EXPECT_EQ(mg3test::referenceSynthesis(d.subbands, 2, r), d.approximations[r]) << r;
}

TEST(ForwardWaveletPyramid, ConstantImageHasNoDetail) {
    // No correction source is passed, and the loop below expects zeros in every subband past 0; 13
    // x 6 reduces to 7 x 3, 4 x 2, then 2 x 1.
    const Decomposition d = mg3test::forwardWavelet(Plane(13, 6, 77), 3);
    for (std::size_t s = 1; s < d.subbands.size(); ++s)
        for (std::int32_t v : d.subbands[s].samples)
            ASSERT_EQ(v, 0) << "subband " << s;
    EXPECT_EQ(d.subbands[0], Plane(2, 1, 77));
    for (const Plane& a : d.approximations)
        EXPECT_EQ(a, Plane(a.width, a.height, 77));
}

// Whatever the size, level count and corrections: the subbands have the
// sizes of the stored layout, and the reference synthesis rebuilds the image
// and every reduced level exactly.
void expectExactPyramid(const Plane& image, unsigned levels,
                        const mg3test::CorrectionSource& corrections) {
    const Decomposition d = mg3test::forwardWavelet(image, levels, corrections);
    const auto sizes = mg3test::subbandSizes(image.width, image.height, levels, 16);
    ASSERT_EQ(d.subbands.size(), sizes.size());
    for (std::size_t s = 0; s < sizes.size(); ++s) {
        ASSERT_EQ(d.subbands[s].width, sizes[s].width) << s;
        ASSERT_EQ(d.subbands[s].height, sizes[s].height) << s;
    }
    ASSERT_EQ(d.approximations[0], image);
    // levels + 1 approximations are checked, each ceil(size / 2^r) on a side and rebuilt from the
    // subbands alone.
    for (unsigned r = 0; r <= levels; ++r) {
        ASSERT_EQ(d.approximations[r].width, reduced(image.width, r));
        ASSERT_EQ(d.approximations[r].height, reduced(image.height, r));
        ASSERT_EQ(mg3test::referenceSynthesis(d.subbands, levels, r), d.approximations[r])
            << image.width << " x " << image.height << ", " << levels << " levels, level " << r;
    }
}

// Every size up to 12 x 12 with 0 to 6 levels, including level counts that take a side down to 1
// well before the last level; each image is checked without and with random corrections.
TEST(ForwardWaveletPyramid, ReferenceSynthesisRebuildsEverySmallSize) {
    std::mt19937 rng(11);
    for (std::uint32_t h = 1; h <= 12; ++h)
        for (std::uint32_t w = 1; w <= 12; ++w)
            for (unsigned levels = 0; levels <= 6; ++levels) {
                const Plane image = randomPlane(w, h, 0, 255, rng);
                expectExactPyramid(image, levels, {});
                expectExactPyramid(image, levels, mg3test::randomCorrections(w * 100 + h, 40));
                // ASSERT failures inside expectExactPyramid only leave that helper, so the loop
                // checks here and stops.
                if (HasFatalFailure())
                    return;
            }
}

TEST(ForwardWaveletPyramid, ReferenceSynthesisRebuildsSampledSizesTo70) {
    std::mt19937 rng(12);
    std::uniform_int_distribution<std::uint32_t> side(1, 70);
    const struct {
        std::int32_t lo, hi;
    } ranges[] = {{0, 255}, {0, 65535}, {-32768, 32767}, {-(1 << 24), 1 << 24}};
    for (int i = 0; i < 400; ++i) {
        // The first four iterations force 70 x 69 and 70 x 70, and since i % 4 picks the range,
        // they also cover all four ranges.
        const std::uint32_t w = i < 4 ? 70 : side(rng), h = i < 4 ? 69 + (i & 1) : side(rng);
        const auto range = ranges[i % 4];
        const Plane image = randomPlane(w, h, range.lo, range.hi, rng);
        const unsigned levels = static_cast<unsigned>(i % 7);
        expectExactPyramid(image, levels, {});
        expectExactPyramid(image, levels, mg3test::randomCorrections(i, 1000));
        if (HasFatalFailure())
            return;
    }
}

} // namespace
