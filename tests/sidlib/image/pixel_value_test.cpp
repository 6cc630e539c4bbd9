/*
 * Tests PixelValue, one pixel's samples together with a PixelLayout and a window and level pair.
 * Construction copies the samples out of the given layout into colour space order. The value's own
 * layout therefore has organisation 0, one band per colour space band and an identity map. Null
 * input gives zero samples, and a default value has none at all.
 */
#include "qm_exception.h"
#include "qm_pixelValue.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

namespace Quillmark {
namespace {

// Copies the samples with memcpy into a vector of T sized from sampleBytes, so nothing is read
// through a cast pointer; without samples the vector keeps its zero-initialised elements.
template <typename T> std::vector<T> samplesOf(const PixelValue& pixel) {
    std::vector<T> samples(pixel.sampleBytes() / sizeof(T));
    if (pixel.hasSamples())
        std::memcpy(samples.data(), pixel.samples(), pixel.sampleBytes());
    return samples;
}

// Builds a band-separated RGB layout of four stored bands whose map takes colour band 0 from
// stored band 2 and colour band 2 from stored band 0.
PixelLayout swappedRgb(int32_t sampleType) {
    PixelLayout layout(PixelLayout::bandSeparated, ColorSpace(ColorSpace::rgb), sampleType);
    layout.setBandCount(4);
    const int32_t map[] = {2, 1, 0};
    layout.setBandMap(map);
    return layout;
}

TEST(PixelValue, DefaultHasNoSamplesAndNoDynamicRange) {
    const PixelValue pixel;
    EXPECT_FALSE(pixel.hasSamples());
    EXPECT_EQ(pixel.samples(), nullptr);
    EXPECT_EQ(pixel.window(), FLT_MAX);
    EXPECT_EQ(pixel.level(), 0.0f);
    EXPECT_EQ(pixel.layout().colorSpace(), ColorSpace(ColorSpace::rgb));
}

TEST(PixelValue, LayoutConstructorGivesZeroSamples) {
    const PixelValue pixel(PixelLayout(0, ColorSpace(ColorSpace::cmyk), SampleType::uint16));
    EXPECT_EQ(samplesOf<uint16_t>(pixel), (std::vector<uint16_t>{0, 0, 0, 0}));
    EXPECT_EQ(pixel.window(), FLT_MAX);
}

TEST(PixelValue, SamplesArePutInColorSpaceOrder) {
    const uint8_t bytes[] = {10, 20, 30, 99};
    const PixelValue pixel(bytes, swappedRgb(SampleType::uint8), 256.0f, 128.0f);
    // Colour band i takes stored band map[i], so 10,20,30 come back as 30,20,10, and the fourth
    // stored band, 99, is dropped.
    EXPECT_EQ(samplesOf<uint8_t>(pixel), (std::vector<uint8_t>{30, 20, 10}));
    EXPECT_EQ(pixel.layout().organisation(), 0);
    EXPECT_EQ(pixel.layout().bandCount(), 3);
    EXPECT_EQ(pixel.layout().bandMap(), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(pixel.window(), 256.0f);
    EXPECT_EQ(pixel.level(), 128.0f);

    const uint16_t words[] = {1000, 2000, 3000, 0};
    EXPECT_EQ(samplesOf<uint16_t>(PixelValue(words, swappedRgb(SampleType::uint16), 0, 0)),
              (std::vector<uint16_t>{3000, 2000, 1000}));
    // The array holds the floats' own bit patterns, so reading the result as float gives 2.5, 1.5,
    // 0.5 after the swap.
    const uint32_t reals[] = {std::bit_cast<uint32_t>(0.5f), std::bit_cast<uint32_t>(1.5f),
                              std::bit_cast<uint32_t>(2.5f), 0};
    const PixelValue real(reals, swappedRgb(SampleType::float32), 0, 0);
    EXPECT_EQ(samplesOf<float>(real), (std::vector<float>{2.5f, 1.5f, 0.5f}));
}

TEST(PixelValue, NullSamplesGiveZeros) {
    const PixelValue pixel(static_cast<const uint8_t*>(nullptr), swappedRgb(SampleType::uint8),
                           FLT_MAX, 0);
    EXPECT_EQ(samplesOf<uint8_t>(pixel), (std::vector<uint8_t>{0, 0, 0}));
}

TEST(PixelValue, SamplesThatDoNotFitTheLayoutAreRefused) {
    const uint8_t bytes[] = {1, 2, 3};
    // A byte array given a uint16 layout is refused, and so is a map naming band 3 in a layout of
    // three bands.
    EXPECT_THROW(PixelValue(bytes, swappedRgb(SampleType::uint16), 0, 0), InvalidArgumentException);
    PixelLayout outside(0, ColorSpace(ColorSpace::rgb), SampleType::uint8);
    const int32_t map[] = {0, 1, 3};
    outside.setBandMap(map);
    EXPECT_THROW(PixelValue(bytes, outside, 0, 0), InvalidArgumentException);
}

TEST(PixelValue, SetSamplesCopiesOnePixelOrClears) {
    PixelValue pixel(PixelLayout(0, ColorSpace(ColorSpace::grayscale), SampleType::uint16));
    const uint16_t value[] = {4242, 7};
    // Grayscale has one band, so only 4242 is copied and the 7 is ignored; nullptr then resets the
    // sample to 0.
    pixel.setSamples(value);
    EXPECT_EQ(samplesOf<uint16_t>(pixel), std::vector<uint16_t>{4242});
    pixel.setSamples(nullptr);
    EXPECT_EQ(samplesOf<uint16_t>(pixel), std::vector<uint16_t>{0});
}

TEST(PixelValue, CopiesOwnTheirSamples) {
    const uint8_t bytes[] = {1, 2, 3};
    const PixelValue original(bytes, PixelLayout(), FLT_MAX, 0);
    PixelValue copy = original;
    // Writing through the copy's samples leaves the original's samples untouched, so copying
    // duplicates the sample buffer.
    copy.samples()[0] = 9;
    EXPECT_EQ(samplesOf<uint8_t>(original), (std::vector<uint8_t>{1, 2, 3}));
}

} // namespace
} // namespace Quillmark
