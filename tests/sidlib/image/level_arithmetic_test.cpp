/*
 * Tests arithmetic for resolution levels. scaleToLevel divides a coordinate by 2^level, or
 * multiplies it for negative levels, and dimensionsAtLevel, clipRectangle and regionAtLevel are
 * checked alongside it. Results that leave the 32-bit range throw GeometryException with one fixed
 * text, which scaled turns into an empty optional.
 */
#include "qm_exception.h"
#include "qm_levelArithmetic.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

namespace Quillmark {
namespace {

const std::string outOfRange = "[4][2018]Error: image dimensions exceed the supported range.";

// The scaled size, or nothing when it throws the out-of-range text.
std::optional<int32_t> scaled(int32_t n, int32_t level) {
    try {
        return scaleToLevel(n, level);
    } catch (const GeometryException& e) {
        EXPECT_EQ(e.text(), outOfRange);
        return std::nullopt;
    }
}

TEST(LevelArithmetic, ScaleToLevel) {
    const auto tooLarge = std::nullopt;
    // 1000 at level 3 is 1000/8 = 125. 1001/8 = 125.125 becomes 126 and -1001 becomes -126, so
    // division rounds away from zero and a nonzero value never reaches 0, even at level INT_MAX.
    // INT_MAX at level 1 is 1073741823.5, giving 1073741824. Negative levels multiply: 1 at -30 is
    // 2^30, 1 at -31 is 2^31 and too large, yet -1 at -31 is INT_MIN and fits. Zero stays zero at
    // any level.
    const struct {
        int32_t n, level;
        std::optional<int32_t> expected;
    } cases[] = {
        {1000, 3, 125},       {1001, 3, 126},
        {1, 20, 1},           {5, -2, 20},
        {-1001, 3, -126},     {0, 5, 0},
        {1000, 0, 1000},      {INT_MAX, 1, 1073741824},
        {INT_MAX, 30, 2},     {INT_MAX, 31, 1},
        {INT_MAX, 32, 1},     {1, 31, 1},
        {7, 100, 1},          {7, INT_MAX, 1},
        {-7, 100, -1},        {INT_MIN, 3, -268435456},
        {INT_MIN, 31, -1},    {1, -30, 1 << 30},
        {1, -31, tooLarge},   {-1, -31, INT_MIN},
        {3, -30, tooLarge},   {0, -31, 0},
        {0, -100, 0},         {1, -100, tooLarge},
        {-1, -100, tooLarge}, {1, INT_MIN, tooLarge},
        {0, INT_MIN, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scaled(c.n, c.level), c.expected) << c.n << " at " << c.level;
}

TEST(LevelArithmetic, DimensionsAtLevel) {
    // 601/4 = 150.25 rounds up to 151. At level -22 the width 1000·2^22 passes INT_MAX and throws.
    EXPECT_EQ(dimensionsAtLevel({1000, 601}, 2), Dimensions(250, 151));
    EXPECT_EQ(dimensionsAtLevel({1000, 601}, -1), Dimensions(2000, 1202));
    EXPECT_EQ(dimensionsAtLevel({1000, 601}, 40), Dimensions(1, 1));
    EXPECT_EQ(dimensionsAtLevel({0, 0}, -100), Dimensions(0, 0));
    EXPECT_THROW(dimensionsAtLevel({1000, 601}, -22), GeometryException);
}

TEST(LevelArithmetic, ClipRectangleEmptiesBothRangesAsZeroToMinusOne) {
    // The cases expect a rectangle outside the bounds on both axes to become 0,0,-1,-1. One
    // outside only vertically keeps its columns and gets rows 0 to -1. One outside only
    // horizontally keeps x0 = 10 and ends at the bound 9.
    const PlainRectangle bounds{0, 0, 9, 9};
    const struct {
        PlainRectangle rectangle, expected;
    } cases[] = {
        {{-5, -5, 4, 20}, {0, 0, 4, 9}},
        {{20, 20, 29, 29}, {0, 0, -1, -1}},
        {{3, 20, 5, 29}, {3, 0, 5, -1}},
        {{10, 3, 12, 5}, {10, 3, 9, 5}},
        {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {0, 0, 9, 9}},
    };
    for (const auto& c : cases) {
        PlainRectangle r = c.rectangle;
        clipRectangle(r, bounds);
        EXPECT_EQ(r, c.expected) << c.rectangle.x0 << "," << c.rectangle.y0;
    }
}

TEST(LevelArithmetic, RegionAtLevel) {
    const Dimensions image(100, 100);
    // Coordinates are divided by 2^change, with first corners rounding down and second corners up,
    // then clipped to the image at the target level; a negative change multiplies. A second corner
    // on the last pixel of its own level reaches the last pixel of the target, so 49 becomes 99
    // while 30 becomes 60. A change of 0 returns the rectangle unclipped. For the clipped case,
    // dividing by 4 gives -2,22,75,30, and the 50 by 50 image at level 1 clips that to 0,22,49,30.
    const struct {
        const char* what;
        PlainRectangle rectangle;
        int32_t change, level;
        PlainRectangle expected;
    } cases[] = {
        {"finer to level 0", {3, 3, 5, 5}, 1, 0, {1, 1, 3, 3}},
        {"coarser to level 0 on the edge", {40, 40, 49, 49}, -1, 0, {80, 80, 99, 99}},
        {"coarser to level 0 inside", {10, 20, 30, 40}, -1, 0, {20, 40, 60, 80}},
        {"coarser to a magnified level", {0, 0, 99, 49}, -1, -1, {0, 0, 199, 98}},
        {"unchanged", {-3, 7, 500, 9}, 0, 4, {-3, 7, 500, 9}},
        {"finer, clipped", {-8, 90, 300, 120}, 2, 1, {0, 22, 49, 30}},
        {"change 31", {0, 0, INT_MAX, INT_MAX}, 31, 0, {0, 0, 1, 1}},
        {"change 100", {-5, 0, 99, 99}, 100, 0, {0, 0, 1, 1}},
        {"change -31 of the top-left pixel", {0, 0, 0, 0}, -31, 0, {0, 0, 99, 99}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(regionAtLevel(c.rectangle, c.change, image, c.level), c.expected) << c.what;
}

TEST(LevelArithmetic, RegionAtLevelRefusesMagnificationsBeyondThirtyTwoBits) {
    const Dimensions image(100, 100);
    // 1·2^31 and (1<<29)·4 = 2^31 both pass INT_MAX, change -100 multiplies past any range, and at
    // level -30 the image itself is 100·2^30 wide.
    EXPECT_THROW(regionAtLevel({1, 0, 1, 0}, -31, image, 0), GeometryException);
    EXPECT_THROW(regionAtLevel({0, 0, 5, 5}, -100, image, 0), GeometryException);
    EXPECT_THROW(regionAtLevel({0, 0, 0, 0}, -1, image, -30), GeometryException);
    EXPECT_THROW(regionAtLevel({1 << 29, 0, 1 << 29, 0}, -2, image, 0), GeometryException);
}

} // namespace
} // namespace Quillmark
