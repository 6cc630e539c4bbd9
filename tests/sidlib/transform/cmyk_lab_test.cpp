/*
 * Tests the table-driven CMYK to Lab to RGB conversion: the curve and grid tables it reads,
 * nearestTableIndex, cmykToLab, labToRgb, the gamma thresholds, LabToRgbCache and the CMYK to RGB
 * transformer. Each ink goes through its curve; the curved values pick a cell in a 7 by 7 by 7 by
 * 7 grid of Lab triples, are interpolated from it, and are mapped to 8-bit Lab codes, which
 * labToRgb turns into gamma-coded RGB. Fixed tables are checked at known points. The integer and
 * cached routines are checked against floating-point references in this file, over exhaustive
 * sweeps and seeded random inputs.
 */
#include "qm_cmykLab.h"
#include "qm_cmykTables.h"
#include "transform_test_support.h"

#include <gtest/gtest.h>

#ifdef PW_HAVE_LCMS2
#include <lcms2.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace Quillmark {
namespace {

// The grid is flattened in c, m, y, k order with 7 entries per ink, each holding three Lab values,
// so (1, 0, 0, 0) is entry 343.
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
    // Inks 1 to 3 share one curve, so one expected value serves all three.
    for (const auto& a : anchors) {
        SCOPED_TRACE(a.row);
        EXPECT_EQ(cmykCurveTable[a.row][0], a.cyan);
        for (int ink = 1; ink < 4; ++ink)
            EXPECT_EQ(cmykCurveTable[a.row][ink], a.others);
    }
    // Each curve rises strictly over all 256 rows, and cyan's never falls below the shared one.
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
    // Along the black axis with no other ink, L falls by 13056 per step while a and b stay at
    // 32768.
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(gridAt(0, 0, 0, k)[0], 65280 - 13056 * k);
        EXPECT_EQ(gridAt(0, 0, 0, k)[1], 32768);
        EXPECT_EQ(gridAt(0, 0, 0, k)[2], 32768);
    }
    for (int c = 0; c < 7; ++c)
        for (int m = 0; m < 7; ++m)
            for (int y = 0; y < 7; ++y)
                for (int k = 0; k < 7; ++k) {
                    // Index 6 on any ink repeats index 5, so an interpolation that reads one cell
                    // past the last measured point gets the same values; no L exceeds 65280.
                    const uint16_t* measured =
                        gridAt(std::min(c, 5), std::min(m, 5), std::min(y, 5), std::min(k, 5));
                    ASSERT_TRUE(std::equal(measured, measured + 3, gridAt(c, m, y, k)));
                    ASSERT_LE(gridAt(c, m, y, k)[0], 65280);
                }
}

TEST(NearestTableIndex, MatchesRoundingTo257StepsForEveryValue) {
    // Exhaustive over all 65536 inputs. 255 steps of 257 span 0 to 65535, and adding 128 rounds to
    // the nearest step, so 128 maps to 0 and 129 to 1.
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
        // Each step is compared with the one before, starting from white.
        EXPECT_LE(rgb.r, previous.r);
        previous = rgb;
    }
    EXPECT_EQ(previous.r, 17);
    const LabCode paper = cmykToLab(0, 0, 0, 0);
    EXPECT_EQ(labToRgb(paper.l, paper.a, paper.b).r, 253);
}

TEST(CmykToLab, LimitsInkValuesOutsideTheTable) {
    // Out-of-range inks give the L of the nearest end of the table.
    const LabCode below = cmykToLab(-5, 0, 0, 0);
    const LabCode above = cmykToLab(300, 0, 0, 0);
    EXPECT_EQ(below.l, cmykToLab(0, 0, 0, 0).l);
    EXPECT_EQ(above.l, cmykToLab(255, 0, 0, 0).l);
}

#ifdef PW_HAVE_LCMS2
TEST(LabToRgb, AgreesWithLittleCmsLabToXyzWithinOneCode) {
    // The white point and matrix are the ones referenceLabToRgb uses, so the two routes differ
    // only in the Lab to XYZ step.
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
                // Below 6/29 littleCMS uses its linear segment instead of the cube, so those
                // colours are skipped.
                const double fx = (lab.L + 16) / 116 + lab.a / 500;
                const double fz = (lab.L + 16) / 116 - lab.b / 200;
                if (!inGamut || fx < 6.0 / 29 || fz < 6.0 / 29)
                    continue;
                const RgbCode ours = labToRgb(l, a, b);
                const int ourCodes[3] = {ours.r, ours.g, ours.b};
                for (int i = 0; i < 3; ++i) {
                    // The expected code truncates the gamma-encoded value, and a difference of one
                    // code is allowed.
                    const int theirs = int(std::pow(linear[i], 1 / 2.2) * 255);
                    ASSERT_NEAR(ourCodes[i], theirs, 1) << l << "," << a << "," << b;
                }
                ++compared;
            }
    // More than 1000 colours must pass the filters, so the test cannot succeed by skipping
    // everything.
    EXPECT_GT(compared, 1000);
}
#else
// Without littleCMS, the same test is reported as skipped rather than missing.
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
    // For each code k, bisection narrows [0, 1] to two adjacent doubles, with gammaCodeDirect(lo)
    // below k and gammaCodeDirect(hi) at least k, so hi is the first double that gives k.
    for (int k = 1; k <= 255; ++k) {
        double lo = 0, hi = 1;
        while (std::nextafter(lo, 2.0) < hi) {
            const double mid = lo + (hi - lo) / 2;
            // Guards against a midpoint that rounds onto an end, which would stop the interval
            // from shrinking.
            if (mid <= lo || mid >= hi)
                break;
            (gammaCodeDirect(mid) >= k ? hi : lo) = mid;
        }
        // Checks the 4000 doubles from 2000 below the step upward, so each table threshold must
        // fall on exactly the same double.
        double v = hi;
        for (int i = 0; i < 2000; ++i)
            v = std::nextafter(v, -1.0);
        for (int i = 0; i < 4000; ++i, v = std::nextafter(v, 2.0))
            ASSERT_EQ(gammaCodeOf(v), gammaCodeDirect(v)) << k << " at " << v;
    }
    // Then a sweep in steps of one millionth, from just below 0 to just above 1, so values outside
    // the range are covered too.
    for (int i = -10; i <= 1000010; ++i) {
        const double v = i / 1000000.0;
        ASSERT_EQ(gammaCodeOf(v), gammaCodeDirect(v)) << v;
    }
}

} // namespace
} // namespace Quillmark

namespace Quillmark {
namespace {

// The conversion as its description gives it, in floating point and with
// the power itself: the reference for the table-driven routines.
LabCode referenceCmykToLab(int c, int m, int y, int k) {
    // Each ink is read through its own curve column before interpolation.
    const int curved[4] = {cmykCurveTable[c][0], cmykCurveTable[m][1], cmykCurveTable[y][2],
                           cmykCurveTable[k][3]};
    int index[4];
    int64_t rest[4];
    for (int ink = 0; ink < 4; ++ink) {
        // 13107 is a fifth of 65535, so the index runs from 0 to 5 and the remainder is the
        // distance into the cell. A full 65535 gives index 5 with remainder 0, and the reads at
        // index + 1 land on the repeated sixth entry.
        index[ink] = curved[ink] / 13107;
        rest[ink] = curved[ink] % 13107;
    }
    const auto [iC, iM, iY, iK] = index;
    int code[3];
    for (int j = 0; j < 3; ++j) {
        // Each ink's remainder weights only the step along that ink's axis from the base point.
        // The sum is int64 because four products of a remainder below 13107 and a difference of up
        // to 65535 can exceed 32 bits.
        const int64_t p = gridAt(iC, iM, iY, iK)[j];
        const int64_t sum = rest[2] * (gridAt(iC, iM, iY + 1, iK)[j] - p) +
                            rest[3] * (gridAt(iC, iM, iY, iK + 1)[j] - p) +
                            rest[1] * (gridAt(iC, iM + 1, iY, iK)[j] - p) +
                            rest[0] * (gridAt(iC + 1, iM, iY, iK)[j] - p);
        // The sum is divided in floating point, clamped, truncated to an integer and snapped to
        // the nearest of the 256 table codes.
        const double value = std::clamp(double(p) + double(sum) / 13107, 0.0, 65535.0);
        code[j] = nearestTableIndex(255, labCodeTable.data(), int32_t(value));
    }
    return {code[0], code[1], code[2]};
}

RgbCode referenceLabToRgb(int l, int a, int b) {
    // The factors are 100/255 and 1/116, the scaling the littleCMS test writes out; the cube is
    // used throughout, with no linear segment near zero.
    const double fy = (l * 0.39215686274509803 + 16) * 0.008620689655172414;
    const double fx = (a - 128.0) * 0.002 + fy;
    const double fz = fy - (b - 128.0) * 0.005;
    const double x = fx * fx * fx * 0.9505;
    const double yy = fy * fy * fy;
    const double z = fz * fz * fz * 1.0891;
    // The matrix matches the littleCMS test's, and gammaCodeDirect applies the power that the
    // table-driven labToRgb must reproduce exactly.
    return {gammaCodeDirect(3.5058 * x - 1.7397 * yy - 0.544 * z),
            gammaCodeDirect(-1.069 * x + 1.9778 * yy + 0.0352 * z),
            gammaCodeDirect(0.0563 * x - 0.197 * yy + 1.0501 * z)};
}

bool same(const LabCode& a, const LabCode& b) {
    return a.l == b.l && a.a == b.a && a.b == b.b;
}

bool same(const RgbCode& a, const RgbCode& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

TEST(CmykToLab, IntegerInterpolationMatchesTheFloatingPointOne) {
    // A fixed seed keeps the inputs the same on every run.
    std::mt19937 random(11);
    // Every value of each ink with the others random, then random pixels.
    for (int ink = 0; ink < 4; ++ink)
        for (int v = 0; v < 256; ++v)
            for (int n = 0; n < 64; ++n) {
                int inks[4] = {int(random() & 255), int(random() & 255), int(random() & 255),
                               int(random() & 255)};
                // Sweeps every value of one ink against 64 random settings of the other three.
                inks[ink] = v;
                ASSERT_TRUE(same(cmykToLab(inks[0], inks[1], inks[2], inks[3]),
                                 referenceCmykToLab(inks[0], inks[1], inks[2], inks[3])))
                    << inks[0] << "," << inks[1] << "," << inks[2] << "," << inks[3];
            }
}

TEST(LabToRgb, TableDrivenCodesMatchThePowerOverRandomColours) {
    std::mt19937 random(12);
    for (int n = 0; n < 200000; ++n) {
        const int l = int(random() & 255), a = int(random() & 255), b = int(random() & 255);
        // Exact agreement is required, not agreement within one code.
        ASSERT_TRUE(same(labToRgb(l, a, b), referenceLabToRgb(l, a, b)))
            << l << "," << a << "," << b;
    }
}

TEST(LabToRgbCache, AnswersLabToRgbWhetherItHitsMissesOrReplaces) {
    std::mt19937 random(13);
    // A pool four times the cache's slots: hits, misses and codes that
    // take each other's slots.
    std::vector<LabCode> pool(size_t(4) << LabToRgbCache::slotBits);
    for (LabCode& lab : pool)
        lab = {int32_t(random() & 255), int32_t(random() & 255), int32_t(random() & 255)};
    pool.push_back({0, 0, 0}); // the code whose key would look like an empty slot
    pool.push_back({255, 255, 255});
    LabToRgbCache cache;
    for (int n = 0; n < 200000; ++n) {
        const LabCode& lab = pool[random() % pool.size()];
        ASSERT_TRUE(same(cache(lab), labToRgb(lab.l, lab.a, lab.b)))
            << lab.l << "," << lab.a << "," << lab.b;
    }
    // Codes outside 0 to 255 must still give what labToRgb gives for them.
    for (const LabCode lab : {LabCode{256, 128, 128}, LabCode{-1, 128, 128}, LabCode{0, 0, 300}})
        EXPECT_TRUE(same(cache(lab), labToRgb(lab.l, lab.a, lab.b)));
}

// The transformer's cached path (last pixel, then Lab code) against the
// uncached computation, over runs of repeated and fresh random pixels, for
// the 8-bit and the float member.
TEST(CmykToRgbTransformer, CachedPathMatchesTheUncachedComputation) {
    std::mt19937 random(14);
    std::vector<uint8_t> inks;
    std::vector<std::array<int, 4>> pool(3000);
    for (auto& p : pool)
        p = {int(random() & 255), int(random() & 255), int(random() & 255), int(random() & 255)};
    std::array<int, 4> pixel{};
    for (int n = 0; n < 150000; ++n) {
        // Case 0 repeats the last pixel and case 1 changes one ink, which exercises the last-pixel
        // check. Case 2 draws from a pool of 3000, so Lab codes recur for the code cache; the
        // default case is a fresh pixel.
        switch (random() % 4) {
        case 0: // the same pixel again
            break;
        case 1: // one ink changed
            pixel[random() % 4] = int(random() & 255);
            break;
        case 2:
            pixel = pool[random() % pool.size()];
            break;
        default:
            pixel = {int(random() & 255), int(random() & 255), int(random() & 255),
                     int(random() & 255)};
        }
        inks.insert(inks.end(), pixel.begin(), pixel.end());
    }
    std::vector<float> floats;
    for (uint8_t v : inks)
        floats.push_back(float(v) + 0.25f); // truncated to the ink value
    // Both rows are converted from CMYK to RGB by the transformer, once from bytes and once from
    // float samples declared as 8 bits.
    const std::vector<uint8_t> fromBytes =
        test::convertRow(test::layoutOf(ColorSpace::rgb), test::layoutOf(ColorSpace::cmyk), inks);
    const std::vector<uint8_t> fromFloats =
        test::convertRow(test::layoutOf(ColorSpace::rgb),
                         test::layoutOf(ColorSpace::cmyk, SampleType::float32, 8), floats);
    // Each pixel's three output bytes must equal cmykToLab followed by labToRgb applied to its
    // inks.
    for (size_t i = 0; i < inks.size() / 4; ++i) {
        const LabCode lab =
            cmykToLab(inks[4 * i], inks[4 * i + 1], inks[4 * i + 2], inks[4 * i + 3]);
        const RgbCode rgb = labToRgb(lab.l, lab.a, lab.b);
        const uint8_t expected[3] = {uint8_t(rgb.r), uint8_t(rgb.g), uint8_t(rgb.b)};
        ASSERT_TRUE(std::equal(expected, expected + 3, fromBytes.begin() + ptrdiff_t(3 * i)))
            << "8-bit pixel " << i;
        ASSERT_TRUE(std::equal(expected, expected + 3, fromFloats.begin() + ptrdiff_t(3 * i)))
            << "float pixel " << i;
    }
}

} // namespace
} // namespace Quillmark
