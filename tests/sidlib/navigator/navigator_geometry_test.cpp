/*
 * Checks how MrSIDNavigator places and scales its region over a 1000 by 601 image with levels 0 to
 * 4. The level is clamped to its range, and zooming rescales the region's centre by a power of two
 * while keeping its size. Moves, resizes and zooms that would need coordinates beyond 32 bits are
 * refused and leave the navigator unchanged.
 */
#include "fake_image.h"
#include "qm_exception.h"
#include "qm_messageCatalogue.h"
#include "qm_mrsidNavigator.h"

#include <gtest/gtest.h>

#include <limits>

namespace Quillmark::test {
namespace {

SupportRectangle rectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return {SupportPoint(x0, y0, 0), SupportPoint(x1, y1, 0)};
}

class NavigatorGeometry : public ::testing::Test {
protected:
    FakeImage image{{.width = 1000, .height = 601, .levels = 4}};
    MrSIDNavigator navigator{image};
};

TEST_F(NavigatorGeometry, StartsWithTheWholeImageAtTheCoarsestLevel) {
    EXPECT_EQ(navigator.level(), 4);
    // 63 by 38 is 1000/16 and 601/16 rounded up: the whole image at level 4.
    EXPECT_EQ(navigator.region(), rectangle(0, 0, 62, 37));
}

TEST_F(NavigatorGeometry, ZoomsAboutTheRegionsCentre) {
    const struct {
        int32_t level;
        SupportRectangle region;
    } cases[] = {
        // Centre (31, 19) doubled four times is (496, 304).
        {0, rectangle(464, 285, 526, 322)},
        // Centre (31, 19) doubled twice is (124, 76).
        {2, rectangle(92, 57, 154, 94)},
        // Centre (31, 19) doubled five times is (992, 608).
        {-1, rectangle(960, 589, 1022, 626)},
    };
    for (const auto& c : cases) {
        // A fresh navigator for each case, so each zoom starts from the initial region.
        MrSIDNavigator fresh(image);
        fresh.setLevel(c.level);
        EXPECT_EQ(fresh.level(), c.level);
        EXPECT_EQ(fresh.region(), c.region) << "level " << c.level;
    }
}

TEST_F(NavigatorGeometry, ZoomingOutHalvesTheCentre) {
    navigator.setLevel(0);
    navigator.moveTo(101, 51, Anchor::centre);
    navigator.zoom(-2);
    // (101, 51) halved twice with truncation is (25, 12).
    EXPECT_EQ(navigator.level(), 2);
    // The 63 by 38 region about (25, 12) runs from -6.5, truncated to -6, to 56, and from -7 to
    // 30; regions are not clipped to the image.
    EXPECT_EQ(navigator.region(), rectangle(-6, -7, 56, 30));
}

TEST_F(NavigatorGeometry, ZoomStopsAtTheFinestAndCoarsestLevels) {
    navigator.moveTo(0, 0, Anchor::centre);
    // Below the finest level, the level is clamped. With the centre at (0, 0), scaling leaves it
    // there, so the clamped zoom succeeds and the region keeps its size.
    navigator.setLevel(-200);
    EXPECT_EQ(navigator.level(), MrSIDNavigator::minimumLevel);
    EXPECT_EQ(navigator.region(), rectangle(-31, -19, 31, 18));
    navigator.setLevel(std::numeric_limits<int32_t>::max());
    EXPECT_EQ(navigator.level(), 4);
    navigator.setLevel(std::numeric_limits<int32_t>::min());
    EXPECT_EQ(navigator.level(), MrSIDNavigator::minimumLevel);
}

TEST_F(NavigatorGeometry, AZoomBoundToNothingChangesNothing) {
    navigator.moveTo(1, 1, Anchor::topLeft);
    // 50 clamps to 4, the current level, so the region is kept exactly rather than re-centred,
    // which would move this odd-sized region by a pixel.
    navigator.setLevel(50);
    EXPECT_EQ(navigator.level(), 4);
    EXPECT_EQ(navigator.region(), rectangle(1, 1, 63, 38));
    navigator.zoom(0);
    EXPECT_EQ(navigator.region(), rectangle(1, 1, 63, 38));
}

TEST_F(NavigatorGeometry, AZoomWhoseCentreLeavesThirtyTwoBitsIsRefused) {
    try {
        // Unlike (0, 0) above, the centre (31, 19) scaled to so fine a level does not fit in 32
        // bits, so the level and region stay as they were.
        navigator.setLevel(-100);
        FAIL() << "no exception";
    } catch (const GeometryException& e) {
        EXPECT_STREQ(e.text(), lookupMessage(0x100015f));
    }
    EXPECT_EQ(navigator.level(), 4);
    EXPECT_EQ(navigator.region(), rectangle(0, 0, 62, 37));
}

TEST_F(NavigatorGeometry, MovesAndResizesAboutAnchors) {
    navigator.moveTo(256, 128, Anchor::topLeft);
    EXPECT_EQ(navigator.region(), rectangle(256, 128, 318, 165));
    navigator.resize(128, 128, Anchor::topLeft);
    // Growing about the top left keeps (256, 128). Shrinking to 64 about the bottom right keeps
    // (383, 255), so the left edge moves to 383 - 63 = 320.
    EXPECT_EQ(navigator.region(), rectangle(256, 128, 383, 255));
    navigator.resize(64, 64, Anchor::bottomRight);
    EXPECT_EQ(navigator.region(), rectangle(320, 192, 383, 255));
    EXPECT_EQ(navigator.level(), 4);
}

TEST_F(NavigatorGeometry, NegativeSizesAreRefused) {
    try {
        navigator.resize(-1, 10, Anchor::centre);
        FAIL() << "no exception";
    } catch (const GeometryException& e) {
        EXPECT_STREQ(e.text(),
                     "[4][2361]Error constructing an object: Cannot have negative dimensions.");
    }
    // The refused resize leaves the region unchanged.
    EXPECT_EQ(navigator.region(), rectangle(0, 0, 62, 37));
}

} // namespace
} // namespace Quillmark::test
