/*
 * Checks resizeAboutAnchor and moveAnchorTo, which place a rectangle of inclusive corners so that
 * the chosen anchor point stays where it was or lands on a given point. Centring truncates half
 * sizes toward zero, and an unchanged size returns the rectangle as it is. Any corner that would
 * leave the 32-bit range raises GeometryException.
 */
#include "qm_exception.h"
#include "qm_rectanglePlacement.h"

#include <gtest/gtest.h>

#include <limits>

namespace Quillmark {
namespace {

SupportRectangle rectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return {SupportPoint(x0, y0, 0), SupportPoint(x1, y1, 0)};
}

TEST(ResizeAboutAnchor, EachAnchorKeepsItsPoint) {
    const SupportRectangle square = rectangle(0, 0, 9, 9);
    // Growing the 10 by 10 square to 20 about its centre moves each side out by 5; anchor 0 places
    // the rectangle as topLeft does.
    const struct {
        int32_t anchor;
        SupportRectangle grown;  // to 20 x 20
        SupportRectangle shrunk; // to 4 x 4
    } cases[] = {
        {Anchor::centre, rectangle(-5, -5, 14, 14), rectangle(3, 3, 6, 6)},
        {Anchor::leftMiddle, rectangle(0, -5, 19, 14), rectangle(0, 3, 3, 6)},
        {Anchor::rightMiddle, rectangle(-10, -5, 9, 14), rectangle(6, 3, 9, 6)},
        {Anchor::topLeft, rectangle(0, 0, 19, 19), rectangle(0, 0, 3, 3)},
        {Anchor::topMiddle, rectangle(-5, 0, 14, 19), rectangle(3, 0, 6, 3)},
        {Anchor::topRight, rectangle(-10, 0, 9, 19), rectangle(6, 0, 9, 3)},
        {Anchor::bottomLeft, rectangle(0, -10, 19, 9), rectangle(0, 6, 3, 9)},
        {Anchor::bottomMiddle, rectangle(-5, -10, 14, 9), rectangle(3, 6, 6, 9)},
        {Anchor::bottomRight, rectangle(-10, -10, 9, 9), rectangle(6, 6, 9, 9)},
        {0, rectangle(0, 0, 19, 19), rectangle(0, 0, 3, 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resizeAboutAnchor(square, Dimensions(20, 20), c.anchor), c.grown)
            << "anchor " << c.anchor;
        EXPECT_EQ(resizeAboutAnchor(square, Dimensions(4, 4), c.anchor), c.shrunk)
            << "anchor " << c.anchor;
    }
}

TEST(ResizeAboutAnchor, CentringTruncatesTowardZero) {
    // Centre 496 minus half of 63 is 464.5.
    EXPECT_EQ(resizeAboutAnchor(rectangle(496, 304, 496, 304), Dimensions(63, 38), Anchor::centre),
              rectangle(464, 285, 526, 322));
    // Centre 0 minus half of 63 is -31.5.
    EXPECT_EQ(resizeAboutAnchor(rectangle(0, 0, 0, 0), Dimensions(63, 1), Anchor::centre),
              rectangle(-31, 0, 31, 0));
}

TEST(ResizeAboutAnchor, AnUnchangedSizeChangesNothing) {
    // Re-centring would move this one by a pixel.
    const SupportRectangle odd = rectangle(1, 1, 63, 38);
    EXPECT_EQ(resizeAboutAnchor(odd, Dimensions(63, 38), Anchor::centre), odd);
}

TEST(ResizeAboutAnchor, CornersBeyondThirtyTwoBitsAreRefused) {
    const int32_t top = std::numeric_limits<int32_t>::max();
    // topLeft keeps x0 at max - 9 and would need x1 at max + 10. topRight keeps x1 at max and puts
    // x0 at max - 19, which fits.
    const SupportRectangle atEdge = rectangle(top - 9, 0, top, 9);
    EXPECT_THROW(resizeAboutAnchor(atEdge, Dimensions(20, 10), Anchor::topLeft), GeometryException);
    EXPECT_EQ(resizeAboutAnchor(atEdge, Dimensions(20, 10), Anchor::topRight),
              rectangle(top - 19, 0, top, 9));
}

TEST(MoveAnchorTo, PutsTheAnchorAtThePoint) {
    const SupportRectangle region = rectangle(0, 0, 62, 37);
    EXPECT_EQ(moveAnchorTo(region, 256, 128, Anchor::topLeft), rectangle(256, 128, 318, 165));
    // bottomRight puts (256, 128) at the far corner, so the near corner is 62 and 37 less.
    EXPECT_EQ(moveAnchorTo(region, 256, 128, Anchor::bottomRight), rectangle(194, 91, 256, 128));
    EXPECT_EQ(moveAnchorTo(region, 0, 0, Anchor::centre), rectangle(-31, -19, 31, 18));
    // topLeft at INT32_MAX would need the far corner at INT32_MAX + 62.
    EXPECT_THROW(moveAnchorTo(region, std::numeric_limits<int32_t>::max(), 0, Anchor::topLeft),
                 GeometryException);
}

} // namespace
} // namespace Quillmark
