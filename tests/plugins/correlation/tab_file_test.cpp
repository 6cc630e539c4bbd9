#include "tab_file_source.h"
#include "text_fixtures.h"

#include <gtest/gtest.h>

namespace {

using namespace correlation;
using correlation_test::tabFileText;
using correlation_test::TabPoint;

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
    EXPECT_DOUBLE_EQ(record.pixelsPerUnitX, 2);
    EXPECT_DOUBLE_EQ(record.pixelsPerUnitY, 2);
    // Pixel 0 lies at x 100, row 0 at y 300; corner half a pixel out, 100 rows down.
    EXPECT_DOUBLE_EQ(record.originX, 99.75);
    EXPECT_DOUBLE_EQ(record.originY, 250.25);
}

TEST(TabFileApply, NoPointsOrNoFiniteResultFails) {
    CorrelationRecord record;
    EXPECT_FALSE(applyTabControlPoints({}, record));
    record.pixelsPerUnitX = 0; // no usable step: the caller's value stays, and it is 0
    EXPECT_FALSE(applyTabControlPoints({{1, 2, 5, 5}}, record));
    EXPECT_EQ(record.originX, 0);
}

} // namespace
