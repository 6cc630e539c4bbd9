/*
 * Tests SupportRectangle, an inclusive rectangle given by two SupportPoint corners on one level z,
 * with sizes held in 64 bits. Construction checks the corners. An empty rectangle keeps a normal
 * form whose second corner is one less than the first on an axis. Intersection, translation and
 * subtraction keep that form, or throw GeometryException when a coordinate overflows.
 */
#include "qm_exception.h"
#include "qm_supportRectangle.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace Quillmark {
namespace {

const std::string invalidCorners =
    "[4][2360]Error constructing rectangle object: [4][2362]Points do not specify a valid "
    "rectangle..";
const std::string differentLevels = "[4][2360]Error constructing rectangle object: [4][2363]Points "
                                    "are not in the same z plane..";

// Answers the exception text, or an empty string when the corners are accepted.
std::string failureOf(const SupportPoint& first, const SupportPoint& second) {
    try {
        SupportRectangle rectangle(first, second);
        return "";
    } catch (const GeometryException& e) {
        return e.text();
    }
}

TEST(SupportRectangle, CornersAreValidated) {
    // A second corner one less than the first on an axis is an accepted empty rectangle, while two
    // less is refused. Corners are checked before levels, so bad corners on different levels
    // report invalidCorners.
    const struct {
        SupportPoint first, second;
        const std::string& expected;
    } cases[] = {
        {{5, 5, 0}, {4, 9, 0}, ""},
        {{5, 5, 0}, {9, 4, 0}, ""},
        {{5, 5, 0}, {3, 9, 0}, invalidCorners},
        {{5, 5, 0}, {9, 3, 0}, invalidCorners},
        {{0, 0, 0}, {9, 9, 1}, differentLevels},
        {{5, 5, 0}, {3, 9, 1}, invalidCorners},
        {{INT_MIN, INT_MIN, 2}, {INT_MAX, INT_MAX, 2}, ""},
        {{INT_MAX, 0, 0}, {INT_MIN, 0, 0}, invalidCorners},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failureOf(c.first, c.second), c.expected)
            << c.first.x << "," << c.first.y << " " << c.second.x << "," << c.second.y;
}

TEST(SupportRectangle, SizesAreSixtyFourBit) {
    const SupportRectangle whole({INT_MIN, 0, 0}, {INT_MAX, 0, 0});
    EXPECT_EQ(whole.width(), int64_t(1) << 32);
    EXPECT_EQ(whole.height(), 1);
    // The width INT_MAX - INT_MIN + 1 = 2^32 does not fit 32 bits. The centre of -2^31 to 2^31-1
    // lies at -0.5 and comes out as 0.
    EXPECT_EQ(whole.anchorPoint(Anchor::centre), SupportPoint(0, 0, 0));
}

TEST(SupportRectangle, DefaultIsTheEmptyNormalForm) {
    const SupportRectangle empty;
    // The first corner 0,1 and the second corner -1,0 are one less on both axes.
    EXPECT_EQ(empty.firstCorner(), SupportPoint(0, 1, 0));
    EXPECT_EQ(empty.secondCorner(), SupportPoint(-1, 0, 0));
    EXPECT_TRUE(empty.isEmpty());
}

TEST(SupportRectangle, AnchorPoints) {
    const SupportRectangle rectangle({0, 0, 2}, {9, 4, 2});
    // Codes 1 to 9 give the centre, the left and right middles, the top left, centre and right,
    // then the bottom left, centre and right. The centre x, (0+9)/2 = 4.5, comes out as 5.
    const SupportPoint expected[] = {
        {0, 0, 2}, // unknown code 0: top-left
        {5, 2, 2}, {0, 2, 2}, {9, 2, 2}, {0, 0, 2}, {5, 0, 2},
        {9, 0, 2}, {0, 4, 2}, {5, 4, 2}, {9, 4, 2}, {0, 0, 2}, // unknown code 10
    };
    for (int32_t anchor = 0; anchor <= 10; ++anchor)
        EXPECT_EQ(rectangle.anchorPoint(anchor), expected[anchor]) << anchor;
}

TEST(SupportRectangle, IntersectionKeepsTheEmptyNormalForms) {
    const SupportRectangle a({0, 0, 3}, {9, 9, 3});
    // The result keeps a's level 3. An axis with no overlap is reset to 0..-1 for x and 1..0 for
    // y, as in the default. An axis that only touches, 10..12 against 0..9, clips to 10..9, which
    // is already an empty form and is kept.
    const struct {
        SupportRectangle other;
        SupportPoint first, second;
    } cases[] = {
        {SupportRectangle({20, 20, 0}, {29, 29, 0}), {0, 1, 3}, {-1, 0, 3}},
        {SupportRectangle({5, 20, 0}, {29, 29, 0}), {5, 1, 3}, {9, 0, 3}},
        {SupportRectangle({20, 5, 0}, {29, 29, 0}), {0, 5, 3}, {-1, 9, 3}},
        {SupportRectangle({5, -5, 0}, {7, 3, 0}), {5, 0, 3}, {7, 3, 3}},
        {SupportRectangle({10, 0, 0}, {12, 9, 0}), {10, 0, 3}, {9, 9, 3}},
    };
    for (const auto& c : cases) {
        const SupportRectangle result = intersectRectangles(a, c.other);
        EXPECT_EQ(result.firstCorner(), c.first) << c.other.x0() << "," << c.other.y0();
        EXPECT_EQ(result.secondCorner(), c.second) << c.other.x0() << "," << c.other.y0();
    }
}

TEST(SupportRectangle, TranslationAndSubtraction) {
    const SupportRectangle rectangle({1, 2, 0}, {5, 6, 0});
    // Translation adds all three coordinates, the level included.
    EXPECT_EQ(translateRectangle(rectangle, {10, 20, 1}),
              SupportRectangle({11, 22, 1}, {15, 26, 1}));
    EXPECT_EQ(subtractFromRectangle(rectangle, {1, 2, 0}), SupportRectangle({0, 0, 0}, {4, 4, 0}));
    // With two points, the first is subtracted from the first corner and the second from the
    // second corner: 1,2 minus 1,1 gives 0,1 and 5,6 minus 0,1 gives 5,5. Points on different
    // levels throw.
    EXPECT_EQ(subtractFromRectangle(rectangle, {1, 1, 0}, {0, 1, 0}),
              SupportRectangle({0, 1, 0}, {5, 5, 0}));
    EXPECT_THROW(subtractFromRectangle(rectangle, {0, 0, 0}, {0, 0, 1}), GeometryException);
}

TEST(SupportRectangle, TranslationBeyondThirtyTwoBitsThrowsAndKeepsTheRectangle) {
    SupportRectangle rectangle({0, 0, 0}, {INT_MAX - 5, 9, 0});
    const SupportRectangle before = rectangle;
    try {
        rectangle.translate({10, 0, 0});
        ADD_FAILURE();
    } catch (const GeometryException& e) {
        EXPECT_EQ(std::string(e.text()), "[4][2353]Overflow exception.");
    }
    // The failed translation must leave the rectangle as it was.
    EXPECT_EQ(rectangle, before);
    // 0 - INT_MIN is 2^31, past INT_MAX, so this subtraction throws as well.
    EXPECT_THROW(rectangle.subtract({INT_MIN, 0, 0}), GeometryException);
}

} // namespace
} // namespace Quillmark
