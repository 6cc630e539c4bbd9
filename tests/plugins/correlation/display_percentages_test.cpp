#include "display_percentages.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace correlation;

TEST(DisplayPercentages, ExponentsOfPercentages) {
    EXPECT_EQ(gammaFromPercent(50), 1.0);
    EXPECT_EQ(gammaFromPercent(0), -1.0);
    EXPECT_EQ(gammaFromPercent(100), 0.0);
    EXPECT_DOUBLE_EQ(gammaFromPercent(75), 0.5);
    EXPECT_DOUBLE_EQ(gammaFromPercent(25), std::log(0.5) / std::log(0.75));
}

TEST(DisplayPercentages, CurveEnds) {
    // Unchanged exponents give back the level, within the curve's offsets.
    for (int k : {0, 1, 100, 254, 255})
        EXPECT_NEAR(displayCurve(1, 1, k), k, 1e-9) << k;
    EXPECT_EQ(displayCurve(1, 0, 10), 0);
    EXPECT_EQ(displayCurve(1, 0, 200), 255);
    EXPECT_EQ(displayCurve(1, -1, 3), 127.5);
    EXPECT_GE(displayCurve(-1, 3, 0), -0.4999999999);
    EXPECT_LE(displayCurve(0, 3, 0), 255.4999999999);
    EXPECT_EQ(displayLevel(-0.4), 0);
    EXPECT_EQ(displayLevel(254.99), 254);
    EXPECT_EQ(displayLevel(1e300), 255);
    EXPECT_EQ(displayLevel(std::nan("")), 0);
}

// Rows computed by display_percentages_reference.py (beside this file), an
// implementation of the fit written separately in Python; run it to
// regenerate them.
TEST(DisplayPercentages, FitMatchesTheReferenceScript) {
    const struct {
        double gamma;
        int16_t brightness;
        int32_t fade, contrast;
    } rows[] = {
        {0.5, 0, 50, 20},   {0.8, 0, 50, 39},      {1.25, 0, 50, 62},    {2.0, 0, 50, 81},
        {3.0, 0, 50, 92},   {0.7, 20, 57, 36},     {1.6, -30, 38, 67},   {0.9, 127, 99, 40},
        {1.1, -127, 0, 50}, {2.5, 60, 73, 89},     {0.3, -60, 26, 1},    {1.0, 64, 75, 50},
        {1.05, 0, 50, 53},  {1.002, -300, 50, 50}, {0.98, 250, 100, 50},
    };
    for (const auto& row : rows) {
        const DisplayPercentages p = fitDisplayPercentages(row.gamma, row.brightness);
        EXPECT_EQ(p.fade, row.fade) << row.gamma << " " << row.brightness;
        EXPECT_EQ(p.contrast, row.contrast) << row.gamma << " " << row.brightness;
    }
}

TEST(DisplayPercentages, EdgeCases) {
    // Gamma 1 and brightness 0: 100 - 127.5 x 100/255 = 50.
    DisplayPercentages p = fitDisplayPercentages(1.0, 0);
    EXPECT_EQ(p.fade, 50);
    EXPECT_EQ(p.contrast, 50);
    // A fade above 100 becomes 100; one that truncates to 0 stays 0.
    EXPECT_EQ(fitDisplayPercentages(1.0, 200).fade, 100);
    EXPECT_EQ(fitDisplayPercentages(1.0, -128).fade, 0);
    EXPECT_EQ(fitDisplayPercentages(1.0, -200).fade, 100);
    // Nothing beats the unchanged curve: both stay 50 although the fade
    // works out at 100.
    p = fitDisplayPercentages(1.002, -300);
    EXPECT_EQ(p.fade, 50);
    EXPECT_EQ(p.contrast, 50);
    // Damaged gammas still give percentages.
    for (double gamma : {std::nan(""), double(INFINITY), -double(INFINITY), -3.0, 0.0}) {
        p = fitDisplayPercentages(gamma, 10);
        EXPECT_TRUE(p.fade >= 0 && p.fade <= 100) << gamma;
        EXPECT_TRUE(p.contrast >= 0 && p.contrast <= 100) << gamma;
    }
}

TEST(DisplayPercentages, ContrastStaysOnTheGammasSide) {
    for (int16_t b = -120; b <= 120; b += 40) {
        for (double g = 0.05; g < 1.0; g += 0.15)
            EXPECT_LE(fitDisplayPercentages(g, b).contrast, 50) << g << " " << b;
        for (double g = 1.05; g < 6.0; g += 0.7)
            EXPECT_GE(fitDisplayPercentages(g, b).contrast, 50) << g << " " << b;
    }
}

} // namespace
