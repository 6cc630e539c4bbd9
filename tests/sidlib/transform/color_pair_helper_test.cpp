/*
 * Tests ColorPairHelper, which is set up by baseSetUp for an 8-bit RGB destination and an RGB
 * source of a chosen sample type and depth, then adjusted by applyWindowAndLevel. After set-up,
 * the tests read sourceMinimum, sourceMaximum, destinationMinimum, destinationMaximum and scale,
 * and check scaleSample and clampSample against worked values. A source or destination whose
 * sample type does not match the helper's template throws.
 */
#include "qm_colorPairHelper.h"

#include "transform_test_support.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace Quillmark {
namespace {

using test::layoutOf;

// baseSetUp must run before applyWindowAndLevel; a default WindowAndLevel applies no window and no
// level.
template <typename Sample>
ColorPairHelper<Sample> pairFor(int32_t sampleType, int32_t bits,
                                const WindowAndLevel& settings = {}) {
    ColorPairHelper<Sample> pair;
    pair.baseSetUp(layoutOf(ColorSpace::rgb), layoutOf(ColorSpace::rgb, sampleType, bits));
    pair.applyWindowAndLevel(settings);
    return pair;
}

WindowAndLevel sourceWindow(float window) {
    WindowAndLevel settings;
    settings.sourceWindow = window;
    return settings;
}

WindowAndLevel sourceLevel(float level) {
    WindowAndLevel settings;
    settings.sourceLevel = level;
    return settings;
}

struct ScaleCase {
    const char* what;
    double value;
    int expected;
};

void expectScaled(const auto& pair, std::initializer_list<ScaleCase> cases) {
    for (const ScaleCase& c : cases)
        EXPECT_EQ(pair.scaleSample(c.value), c.expected) << c.what << " " << c.value;
}

TEST(ColorPairHelper, EightBitWithoutWindowPassesValuesUnchanged) {
    const auto pair = pairFor<uint8_t>(SampleType::uint8, 8);
    EXPECT_EQ(pair.scale, 1.0f);
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(pair.scaleSample(v), v);
    expectScaled(pair, {{"truncated", 7.9, 7}, {"below", -3, 0}, {"above", 300, 255}});
}

// scale is 256 / 65536: 65535 gives 255.996, which truncates to 255, 255 gives 0, and 32768 gives
// exactly 128.
TEST(ColorPairHelper, SixteenBitSourceDividesBy256) {
    const auto pair = pairFor<uint16_t>(SampleType::uint16, 16);
    EXPECT_EQ(pair.scale, 256.0f / 65536.0f);
    expectScaled(pair, {{"top", 65535, 255}, {"low", 255, 0}, {"mid", 32768, 128}});
}

// sourceMaximum is 2 to the power of the bit count: 256 for 8 bits and 4294967296 for 32 bits.
// Float samples round half up, and NaN comes out as 255.
TEST(ColorPairHelper, FloatSourceOfEightBitsRoundsHalfUp) {
    const auto pair = pairFor<float>(SampleType::float32, 8);
    EXPECT_EQ(pair.sourceMaximum, 256.0f);
    EXPECT_EQ(pair.scale, 1.0f);
    expectScaled(pair, {{"half", 254.5, 255},
                        {"below half", 254.4, 254},
                        {"negative", -3, 0},
                        {"above", 300, 255},
                        {"nan", std::numeric_limits<double>::quiet_NaN(), 255}});
    EXPECT_EQ(pairFor<float>(SampleType::float32, 32).sourceMaximum, 4294967296.0f);
}

// A window of 100 spans the 100 values from 78 to 177 with scale 256 / 100 = 2.56; 177 gives (177
// - 78) * 2.56 = 253.44, which becomes 253, and larger inputs clamp there.
TEST(ColorPairHelper, SourceWindowNarrowsTheRange) {
    const auto pair = pairFor<uint8_t>(SampleType::uint8, 8, sourceWindow(100));
    EXPECT_EQ(pair.sourceMinimum, 78);
    EXPECT_EQ(pair.sourceMaximum, 177);
    EXPECT_EQ(pair.scale, 2.56f);
    expectScaled(pair,
                 {{"bottom", 78, 0}, {"below", 10, 0}, {"top", 177, 253}, {"above", 250, 253}});
}

// Windows of 0 and 1 both collapse the range to 127..127, so every input maps to 0; the float
// window of 0 gives a scale of 0.
TEST(ColorPairHelper, EmptyWindowsGiveTheDestinationMinimum) {
    for (float window : {0.0f, 1.0f}) {
        SCOPED_TRACE(window);
        const auto eight = pairFor<uint8_t>(SampleType::uint8, 8, sourceWindow(window));
        EXPECT_EQ(eight.sourceMinimum, 127);
        EXPECT_EQ(eight.sourceMaximum, 127);
        expectScaled(eight, {{"low", 0, 0}, {"centre", 127, 0}, {"high", 255, 0}});
    }
    const auto floats = pairFor<float>(SampleType::float32, 8, sourceWindow(0));
    EXPECT_EQ(floats.scale, 0.0f);
    expectScaled(floats, {{"low", 0, 0}, {"centre", 128, 0}, {"high", 255, 0}});
}

// A level of 200 on its own moves the minimum to 200 - 128 = 72 and clamps the maximum at 255,
// with the scale still 1, so 100 maps to 28.
TEST(ColorPairHelper, SourceLevelMovesTheRangeWithoutRescaling) {
    const auto pair = pairFor<uint8_t>(SampleType::uint8, 8, sourceLevel(200));
    EXPECT_EQ(pair.sourceMinimum, 72);
    EXPECT_EQ(pair.sourceMaximum, 255);
    EXPECT_EQ(pair.scale, 1.0f);
    expectScaled(pair, {{"inside", 100, 28}});
}

// Levels far outside the range clamp both bounds to the same end, so the minimum never exceeds the
// maximum; destination levels behave the same way.
TEST(ColorPairHelper, LevelsBeyondTheRangeKeepOrderedBounds) {
    const struct {
        float level;
        int minimum, maximum;
    } cases[] = {{500, 255, 255}, {-500, 0, 0}, {1e30f, 255, 255}, {-1e30f, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        const auto pair = pairFor<uint8_t>(SampleType::uint8, 8, sourceLevel(c.level));
        EXPECT_EQ(pair.sourceMinimum, c.minimum);
        EXPECT_EQ(pair.sourceMaximum, c.maximum);
        WindowAndLevel destination;
        destination.destinationLevel = c.level;
        const auto moved = pairFor<uint8_t>(SampleType::uint8, 8, destination);
        EXPECT_EQ(moved.destinationMinimum, c.minimum);
        EXPECT_EQ(moved.destinationMaximum, c.maximum);
    }
    const auto sixteen = pairFor<uint16_t>(SampleType::uint16, 16, sourceLevel(1e9f));
    EXPECT_EQ(sixteen.sourceMinimum, 65535);
    EXPECT_EQ(sixteen.sourceMaximum, 65535);
}

// A destination window of 128 gives 64..191, and both scaleSample and clampSample keep their
// results inside it.
TEST(ColorPairHelper, DestinationWindowLimitsScaledAndClampedOutputs) {
    WindowAndLevel settings;
    settings.destinationWindow = 128;
    const auto pair = pairFor<uint8_t>(SampleType::uint8, 8, settings);
    EXPECT_EQ(pair.destinationMinimum, 64);
    EXPECT_EQ(pair.destinationMaximum, 191);
    expectScaled(pair, {{"low", 0, 64}, {"high", 255, 191}});
    EXPECT_EQ(pair.clampSample(10), 64);
    EXPECT_EQ(pair.clampSample(250), 191);
    EXPECT_EQ(pair.clampSample(100), 100);
}

// A uint8 helper rejects a uint16 source, and a float helper rejects a uint16 destination and a
// float64 source, with the pinned error text.
TEST(ColorPairHelper, RejectsSampleWidthsOfAnotherMember) {
    ColorPairHelper<uint8_t> eight;
    EXPECT_THROW(
        eight.baseSetUp(layoutOf(ColorSpace::rgb), layoutOf(ColorSpace::rgb, SampleType::uint16)),
        Exception);
    ColorPairHelper<float> floats;
    EXPECT_THROW(floats.baseSetUp(layoutOf(ColorSpace::rgb, SampleType::uint16),
                                  layoutOf(ColorSpace::rgb, SampleType::float32)),
                 Exception);
    try {
        floats.baseSetUp(layoutOf(ColorSpace::rgb), layoutOf(ColorSpace::rgb, SampleType::float64));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.text(), "[4][2430]Buffer properties mismatch.");
    }
}

} // namespace
} // namespace Quillmark
