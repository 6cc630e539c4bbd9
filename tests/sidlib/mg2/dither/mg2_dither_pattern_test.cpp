/*
 * Checks the fixed dither table. Its first eight entries must match stored values exactly, and
 * every entry must be finite and within ±0.25. The table must hold many distinct values that
 * average near zero, and lookups must wrap at kMG2DitherSide.
 */
#include "mg2_dither_pattern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace Quillmark {
namespace {

TEST(MG2DitherPattern, StartsWithTheKnownValuesOfRowsZeroAndOne) {
    struct Case {
        std::size_t y, x;
        float value;
    };
    const Case cases[] = {{0, 0, -0.164586f}, {0, 1, 0.124951f}, {0, 2, -0.201814f},
                          {0, 3, 0.185233f},  {1, 0, 0.178876f}, {1, 1, 0.144467f},
                          {1, 2, 0.039238f},  {1, 3, -0.200255f}};
    // EXPECT_EQ compares floats exactly, so the table must reproduce these literals bit for bit;
    // the streamed y,x names the entry that differs.
    for (const Case& c : cases)
        EXPECT_EQ(mg2DitherValue(c.y, c.x), c.value) << c.y << "," << c.x;
}

TEST(MG2DitherPattern, EveryValueIsInRangeAndTheTableIsNotDegenerate) {
    const float* table = mg2DitherPattern();
    std::set<float> distinct;
    double sum = 0;
    for (std::size_t i = 0; i < kMG2DitherSide * kMG2DitherSide; ++i) {
        ASSERT_TRUE(std::isfinite(table[i]));
        ASSERT_GE(table[i], -0.25f);
        ASSERT_LE(table[i], 0.25f);
        distinct.insert(table[i]);
        sum += table[i];
    }
    // More than 16000 distinct values rules out a constant table or a short repeating run; a mean
    // within 0.01 of zero checks that the offsets balance out over the whole table.
    EXPECT_GT(distinct.size(), 16000u);
    EXPECT_NEAR(sum / (kMG2DitherSide * kMG2DitherSide), 0.0, 0.01);
}

TEST(MG2DitherPattern, CoordinatesWrapAtTheSide) {
    // 129 and 257 reduce to 1, so the side divides 128; with more than 16000 distinct values among
    // side × side entries, only a side of 128 fits. The third check ties the lookup to row-major
    // indexing y * side + x.
    EXPECT_EQ(mg2DitherValue(128, 129), mg2DitherValue(0, 1));
    EXPECT_EQ(mg2DitherValue(257, 3), mg2DitherValue(1, 3));
    EXPECT_EQ(mg2DitherValue(5, 7), mg2DitherPattern()[5 * kMG2DitherSide + 7]);
}

} // namespace
} // namespace Quillmark
