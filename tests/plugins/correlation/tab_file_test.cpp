/*
 * Checks how tab files are read and how an image is placed from their control points. parseTabFile
 * turns text into a TabFile that holds a raster flag and at most kMaxTabControlPoints points. Most
 * of that text is built by tabFileText from TabPoint lists of x, y, column and row.
 * applyTabControlPoints then fits pixels per unit and the origin into a CorrelationRecord, using
 * the record's height to reach the lower-left corner. Several tests feed the parser's points
 * straight into it, so the two run as one path.
 */
#include "tab_file_source.h"
#include "text_fixtures.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using namespace correlation;
using correlation_test::tabFileText;
using correlation_test::TabPoint;

// Three corners given as x, y, column, row: 100 units span 100 pixels both ways, so there is one
// pixel per unit, and row 100 lies 100 units below row 0.
const std::vector<TabPoint> kCorners = {
    {1000, 2000, 0, 0}, {1100, 2000, 100, 0}, {1000, 1900, 0, 100}};

TEST(TabFileParse, RasterTypeAndControlPoints) {
    const TabFile tab = parseTabFile(tabFileText(kCorners));
    EXPECT_TRUE(tab.raster);
    ASSERT_EQ(tab.points.size(), 3u);
    EXPECT_EQ(tab.points[1].x, 1100);
    EXPECT_EQ(tab.points[1].column, 100);
    EXPECT_EQ(tab.points[2].row, 100);
}

TEST(TabFileParse, TypeLinesCommentsAndMalformedPoints) {
    // Each case gives the text, whether it should read as raster, and how many points survive; a
    // malformed point line adds no point and does not affect the type line.
    const struct {
        const char* name;
        std::string text;
        bool raster;
        size_t points;
    } cases[] = {
        {"vector table", tabFileText(kCorners, "NATIVE"), false, 3},
        {"last type line decides", "type \"raster\"\nTYPE  \"Native\"\n", false, 0},
        {"type in any case", "\tTyPe\"RaStEr\"\n", true, 0},
        {"comment holding a point", "!(1,2) (3,4)\n(5,6) (7,8)\n", false, 1},
        {"spaces everywhere", "  ( 1.5 , -2e3 )   ( -4 , +5 ) Label \"a\"\n", false, 1},
        {"nothing after the row", "(1,2) (3,4\n", false, 1},
        {"fractional pixel", "(1,2) (3.5,4)\n", false, 0},
        {"pixel beyond 32 bits", "(1,2) (3,4294967296)\n", false, 0},
        {"missing parenthesis", "1,2) (3,4)\n", false, 0},
        {"missing value", "(1,) (3,4)\n", false, 0},
        {"not finite", "(inf,2) (3,4)\n", false, 0},
    };
    for (const auto& c : cases) {
        const TabFile tab = parseTabFile(c.text);
        EXPECT_EQ(tab.raster, c.raster) << c.name;
        EXPECT_EQ(tab.points.size(), c.points) << c.name;
    }
}

TEST(TabFileParse, OnlyTheFirstHundredPointsCount) {
    // The 101 points are one column apart, so when the first hundred are kept the last of them has
    // column 99.
    std::vector<TabPoint> points;
    for (long i = 0; i < 101; ++i)
        points.push_back({1000.0 + i, 2000, i, 0});
    const TabFile tab = parseTabFile(tabFileText(points));
    ASSERT_EQ(tab.points.size(), kMaxTabControlPoints);
    EXPECT_EQ(tab.points.back().column, 99);
}

TEST(TabFileApply, ControlPointsAreTakenAsPixelCentres) {
    CorrelationRecord record;
    record.height = 100;
    record.rotation = 12;
    // Column 0 lies at x 1000, so its left edge at one pixel per unit is 999.5. Row 0 lies at y
    // 2000 and 100 rows down is 1900, and half a pixel back gives 1900.5. The preset rotation of
    // 12 must come back as 0.
    ASSERT_TRUE(applyTabControlPoints(parseTabFile(tabFileText(kCorners)).points, record));
    EXPECT_EQ(record.pixelsPerUnitX, 1);
    EXPECT_EQ(record.pixelsPerUnitY, 1);
    EXPECT_EQ(record.originX, 999.5);
    EXPECT_EQ(record.originY, 1900.5);
    EXPECT_EQ(record.rotation, 0);
}

TEST(TabFileApply, WithoutAPointInColumnOrRowZero) {
    // 2 pixels per unit; pixel (10, 20) at (105, 290), (30, 60) at (115, 270).
    CorrelationRecord record;
    record.height = 100;
    ASSERT_TRUE(applyTabControlPoints({{105, 290, 10, 20}, {115, 270, 30, 60}}, record));
    // 20 columns over 10 units and 40 rows over 20 units both give 2 pixels per unit.
    EXPECT_DOUBLE_EQ(record.pixelsPerUnitX, 2);
    EXPECT_DOUBLE_EQ(record.pixelsPerUnitY, 2);
    // Pixel 0 lies at x 100, row 0 at y 300; corner half a pixel out, 100 rows down.
    EXPECT_DOUBLE_EQ(record.originX, 99.75);
    EXPECT_DOUBLE_EQ(record.originY, 250.25);
}

// Control points that no single linear mapping fits: the pixels per unit
// come from the running sums of the steps from the first point, the last
// step where both sums are non-zero deciding (a step back to the first
// point's position counts for nothing); the origin from the first point in
// column or row 0, fitted or not. Rows run against y.
TEST(TabFileApply, NonLinearControlPoints) {
    const struct {
        const char* name;
        std::vector<TabControlPoint> points;
        double pixelsPerUnitX, pixelsPerUnitY, originX, originY;
    } cases[] = {
        {"the last step decides",
         {{1000, 2000, 0, 0}, {1100, 1900, 100, 100}, {1300, 1700, 200, 200}},
         2.0 / 3,
         2.0 / 3,
         1000 - 0.75,
         2000 - 150 + 0.75},
        {"a step back to the first point counts for nothing",
         {{1000, 2000, 0, 0}, {1100, 1950, 100, 50}, {1000, 1900, 0, 100}},
         1,
         1,
         999.5,
         1900.5},
        {"the origin from a point in column and row 0 that the fit misses",
         {{1100, 2000, 100, 0}, {1000, 1900, 0, 100}, {1205, 1795, 200, 200}},
         100.0 / 105,
         200.0 / 205,
         1000 - 0.525,
         2000 - 102.5 + 0.5125},
        {"no step with both sums non-zero keeps the caller's value, rows reversed",
         {{1000, 2000, 0, 0}, {1100, 2000, 0, 0}},
         4,
         -4,
         1000 - 0.125,
         2000 + 25 - 0.125},
        {"pixel sums beyond 32 bits",
         {{0, 0, INT32_MIN, INT32_MIN}, {4294967295.0, -4294967295.0, INT32_MAX, INT32_MAX}},
         1,
         1,
         2147483648.0 - 0.5,
         -2147483648.0 - 100 + 0.5},
    };
    for (const auto& c : cases) {
        CorrelationRecord record;
        // The height of 100 rows is the source of the "- 150", "- 102.5" and "- 100" terms in the
        // expected origins.
        record.height = 100;
        // The scales start at 4 so that the case with no usable step can show the caller's value
        // kept. Each expected origin is x at column 0 minus 0.5/ppuX, and y at row 0 minus
        // height/ppuY plus 0.5/ppuY. For the reversed rows this gives 2000 - 100/(-4) + 0.5/(-4) =
        // 2000 + 25 - 0.125.
        record.pixelsPerUnitX = 4;
        record.pixelsPerUnitY = 4;
        ASSERT_TRUE(applyTabControlPoints(c.points, record)) << c.name;
        EXPECT_NEAR(record.pixelsPerUnitX, c.pixelsPerUnitX, 1e-12) << c.name;
        EXPECT_NEAR(record.pixelsPerUnitY, c.pixelsPerUnitY, 1e-12) << c.name;
        EXPECT_NEAR(record.originX, c.originX, 1e-6) << c.name;
        EXPECT_NEAR(record.originY, c.originY, 1e-6) << c.name;
    }
}

TEST(TabFileApply, NoPointsOrNoFiniteResultFails) {
    CorrelationRecord record;
    // An empty point list fails even with the record's default scale.
    EXPECT_FALSE(applyTabControlPoints({}, record));
    record.pixelsPerUnitX = 0; // no usable step: the caller's value stays, and it is 0
    // A single point gives no step, so the scale stays at the 0 set above. The half-pixel term
    // 0.5/0 is then not finite, so the call fails and leaves originX at its initial 0.
    EXPECT_FALSE(applyTabControlPoints({{1, 2, 5, 5}}, record));
    EXPECT_EQ(record.originX, 0);
}

} // namespace
