#include "qm_cmykLab.h"
#include "qm_cmykTables.h"

#include <gtest/gtest.h>

#ifdef PW_HAVE_LCMS2
#include <lcms2.h>
#endif

#include <algorithm>
#include <cmath>

namespace Quillmark {
namespace {

const uint16_t* gridAt(int c, int m, int y, int k) {
    return cmykLabGrid[((c * 7 + m) * 7 + y) * 7 + k];
}

TEST(CmykTables, CurvesHoldTheirAnchorRowsAndRiseStrictly) {
    const struct {
        int row, cyan, others;
    } anchors[] = {{0, 0, 0},           {1, 194, 170},       {2, 390, 340},
                   {16, 3120, 2798},    {32, 6322, 5668},    {64, 12970, 11704},
                   {96, 20032, 18178},  {127, 27368, 25018}, {128, 27616, 25248},
                   {160, 35895, 33087}, {192, 45307, 42177}, {224, 56651, 53587},
                   {254, 65517, 65409}, {255, 65535, 65535}};
    for (const auto& a : anchors) {
        SCOPED_TRACE(a.row);
        EXPECT_EQ(cmykCurveTable[a.row][0], a.cyan);
        for (int ink = 1; ink < 4; ++ink)
            EXPECT_EQ(cmykCurveTable[a.row][ink], a.others);
    }
    for (int row = 1; row < 256; ++row) {
        SCOPED_TRACE(row);
        for (int ink = 0; ink < 4; ++ink)
            EXPECT_GT(cmykCurveTable[row][ink], cmykCurveTable[row - 1][ink]);
        EXPECT_EQ(cmykCurveTable[row][1], cmykCurveTable[row][2]);
        EXPECT_EQ(cmykCurveTable[row][1], cmykCurveTable[row][3]);
        EXPECT_GE(cmykCurveTable[row][0], cmykCurveTable[row][1]);
    }
}

TEST(CmykTables, GridHoldsTheMeasuredPointsAndRepeatsTheLastIndex) {
    const struct {
        int c, m, y, k;
        int l, a, b;
    } points[] = {{0, 0, 0, 0, 65280, 32768, 32768}, {1, 0, 0, 0, 58624, 30976, 29440},
                  {5, 0, 0, 0, 40704, 24832, 20480}, {0, 5, 0, 0, 31232, 54016, 32000},
                  {0, 0, 5, 0, 61440, 29184, 58368}, {5, 5, 0, 0, 12032, 42752, 19456},
                  {5, 0, 5, 0, 35584, 12544, 41984}, {0, 5, 5, 0, 30720, 51968, 45312},
                  {5, 5, 5, 0, 11520, 35072, 31488}, {5, 5, 5, 5, 0, 32768, 32768}};
    for (const auto& p : points) {
        SCOPED_TRACE(testing::Message() << p.c << p.m << p.y << p.k);
        EXPECT_EQ(gridAt(p.c, p.m, p.y, p.k)[0], p.l);
        EXPECT_EQ(gridAt(p.c, p.m, p.y, p.k)[1], p.a);
        EXPECT_EQ(gridAt(p.c, p.m, p.y, p.k)[2], p.b);
    }
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(gridAt(0, 0, 0, k)[0], 65280 - 13056 * k);
        EXPECT_EQ(gridAt(0, 0, 0, k)[1], 32768);
        EXPECT_EQ(gridAt(0, 0, 0, k)[2], 32768);
    }
    for (int c = 0; c < 7; ++c)
        for (int m = 0; m < 7; ++m)
            for (int y = 0; y < 7; ++y)
                for (int k = 0; k < 7; ++k) {
                    const uint16_t* measured =
                        gridAt(std::min(c, 5), std::min(m, 5), std::min(y, 5), std::min(k, 5));
                    ASSERT_TRUE(std::equal(measured, measured + 3, gridAt(c, m, y, k)));
                    ASSERT_LE(gridAt(c, m, y, k)[0], 65280);
                }
}

TEST(NearestTableIndex, MatchesRoundingTo257StepsForEveryValue) {
    for (int32_t v = 0; v <= 65535; ++v)
        ASSERT_EQ(nearestTableIndex(255, labCodeTable.data(), v), (v + 128) / 257) << v;
    EXPECT_EQ(nearestTableIndex(255, labCodeTable.data(), 128), 0);
    EXPECT_EQ(nearestTableIndex(255, labCodeTable.data(), 129), 1);
    EXPECT_EQ(nearestTableIndex(255, labCodeTable.data(), 65280), 254);
    EXPECT_EQ(nearestTableIndex(255, labCodeTable.data(), 65535), 255);
}

TEST(CmykToLab, GivesTheCharacterisedColours) {
    const struct {
        int c, m, y, k;
        LabCode lab;
    } cases[] = {{0, 0, 0, 0, {254, 128, 128}},       {0, 0, 0, 255, {0, 128, 128}},
                 {255, 255, 255, 255, {0, 128, 128}}, {255, 0, 0, 0, {158, 97, 80}},
                 {0, 0, 0, 128, {156, 128, 128}},     {0, 255, 0, 0, {122, 210, 125}},
                 {0, 0, 255, 0, {239, 114, 227}},     {255, 255, 255, 0, {45, 136, 123}}};
    for (const auto& t : cases) {
        SCOPED_TRACE(testing::Message() << t.c << "," << t.m << "," << t.y << "," << t.k);
        const LabCode lab = cmykToLab(t.c, t.m, t.y, t.k);
        EXPECT_EQ(lab.l, t.lab.l);
        EXPECT_EQ(lab.a, t.lab.a);
        EXPECT_EQ(lab.b, t.lab.b);
    }
}

TEST(LabToRgb, GivesTheDisplayColours) {
    const struct {
        LabCode lab;
        RgbCode rgb;
    } cases[] = {{{255, 128, 128}, {255, 255, 255}},
                 {{0, 128, 128}, {17, 17, 17}},
                 {{254, 128, 128}, {253, 253, 253}},
                 {{158, 97, 80}, {0, 167, 233}}};
    for (const auto& t : cases) {
        SCOPED_TRACE(testing::Message() << t.lab.l << "," << t.lab.a << "," << t.lab.b);
        const RgbCode rgb = labToRgb(t.lab.l, t.lab.a, t.lab.b);
        EXPECT_EQ(rgb.r, t.rgb.r);
        EXPECT_EQ(rgb.g, t.rgb.g);
        EXPECT_EQ(rgb.b, t.rgb.b);
    }
}

TEST(CmykToRgbThroughLab, BlackRampIsNeutralAndNeverBrightens) {
    RgbCode previous{255, 255, 255};
    for (int k = 0; k < 256; ++k) {
        const LabCode lab = cmykToLab(0, 0, 0, k);
        const RgbCode rgb = labToRgb(lab.l, lab.a, lab.b);
        SCOPED_TRACE(k);
        EXPECT_EQ(rgb.r, rgb.g);
        EXPECT_EQ(rgb.g, rgb.b);
        EXPECT_LE(rgb.r, previous.r);
        previous = rgb;
    }
    EXPECT_EQ(previous.r, 17);
    const LabCode paper = cmykToLab(0, 0, 0, 0);
    EXPECT_EQ(labToRgb(paper.l, paper.a, paper.b).r, 253);
}

TEST(CmykToLab, LimitsInkValuesOutsideTheTable) {
    const LabCode below = cmykToLab(-5, 0, 0, 0);
    const LabCode above = cmykToLab(300, 0, 0, 0);
    EXPECT_EQ(below.l, cmykToLab(0, 0, 0, 0).l);
    EXPECT_EQ(above.l, cmykToLab(255, 0, 0, 0).l);
}

#ifdef PW_HAVE_LCMS2
TEST(LabToRgb, AgreesWithLittleCmsLabToXyzWithinOneCode) {
    const cmsCIEXYZ white{0.9505, 1.0, 1.0891};
    int compared = 0;
    for (int l = 24; l < 256; l += 3)
        for (int a = 0; a < 256; a += 5)
            for (int b = 0; b < 256; b += 5) {
                const cmsCIELab lab{l * 100.0 / 255.0, a - 128.0, b - 128.0};
                cmsCIEXYZ xyz;
                cmsLab2XYZ(&white, &xyz, &lab);
                const double linear[3] = {3.5058 * xyz.X - 1.7397 * xyz.Y - 0.544 * xyz.Z,
                                          -1.069 * xyz.X + 1.9778 * xyz.Y + 0.0352 * xyz.Z,
                                          0.0563 * xyz.X - 0.197 * xyz.Y + 1.0501 * xyz.Z};
                // In gamut, away from the clipping edges and from the
                // linear segment near black that this conversion leaves out.
                const bool inGamut = std::all_of(std::begin(linear), std::end(linear),
                                                 [](double v) { return v > 0.01 && v < 0.99; });
                const double fx = (lab.L + 16) / 116 + lab.a / 500;
                const double fz = (lab.L + 16) / 116 - lab.b / 200;
                if (!inGamut || fx < 6.0 / 29 || fz < 6.0 / 29)
                    continue;
                const RgbCode ours = labToRgb(l, a, b);
                const int ourCodes[3] = {ours.r, ours.g, ours.b};
                for (int i = 0; i < 3; ++i) {
                    const int theirs = int(std::pow(linear[i], 1 / 2.2) * 255);
                    ASSERT_NEAR(ourCodes[i], theirs, 1) << l << "," << a << "," << b;
                }
                ++compared;
            }
    EXPECT_GT(compared, 1000);
}
#else
TEST(LabToRgb, AgreesWithLittleCmsLabToXyzWithinOneCode) {
    GTEST_SKIP() << "littleCMS (liblcms2-dev) not installed";
}
#endif

} // namespace
} // namespace Quillmark

namespace Quillmark {
namespace {

// The thresholds answer like the power wherever the code changes: every
// double within a wide band around each step, and a sweep over [0, 1].
TEST(GammaCode, ThresholdsAgreeWithThePowerAroundEveryStep) {
    for (int k = 1; k <= 255; ++k) {
        double lo = 0, hi = 1;
        while (std::nextafter(lo, 2.0) < hi) {
            const double mid = lo + (hi - lo) / 2;
            if (mid <= lo || mid >= hi)
                break;
            (gammaCodeDirect(mid) >= k ? hi : lo) = mid;
        }
        double v = hi;
        for (int i = 0; i < 2000; ++i)
            v = std::nextafter(v, -1.0);
        for (int i = 0; i < 4000; ++i, v = std::nextafter(v, 2.0))
            ASSERT_EQ(gammaCodeOf(v), gammaCodeDirect(v)) << k << " at " << v;
    }
    for (int i = -10; i <= 1000010; ++i) {
        const double v = i / 1000000.0;
        ASSERT_EQ(gammaCodeOf(v), gammaCodeDirect(v)) << v;
    }
}

} // namespace
} // namespace Quillmark
