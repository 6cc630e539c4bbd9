// The row routines of the 8-bit default conversion and of float YIQ to RGB
// give the bytes of the pixel-by-pixel walk: every 8-bit value in every
// band, edge widths, padded rows, band maps, extra destination bands and
// every kind of window and level.
#include "qm_colorConversions.h"
#include "qm_colorTransformerMember.h"

#include "transform_test_support.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace Quillmark {
namespace {

using test::canary;
using test::layoutOf;
using Bytes = std::vector<uint8_t>;
using CS = ColorSpace;

struct Settings {
    float sourceWindow = FLT_MAX, sourceLevel = 0;
    float destinationWindow = FLT_MAX, destinationLevel = 0;
};

void apply(ColorTransformer& t, const Settings& s) {
    t.setSourceWindow(s.sourceWindow);
    t.setSourceLevel(s.sourceLevel);
    t.setDestinationWindow(s.destinationWindow);
    t.setDestinationLevel(s.destinationLevel);
}

struct Buffers {
    int32_t width, height;
    int64_t sourceStride, destinationStride;
};

// Both paths of one member over the same source into canary-filled
// destinations; the destination is given one row and column more than the
// source where `wider`, so that the overlap rule is part of the check.
template <typename Pair, typename Sample>
void expectSameBytes(const std::vector<Sample>& source, const PixelLayout& sourceLayout,
                     const PixelLayout& destinationLayout, const Buffers& b, const Settings& s) {
    Bytes rows(size_t(b.destinationStride) * size_t(b.height + 1), canary);
    Bytes pixels = rows;
    for (int pass = 0; pass < 2; ++pass) {
        ColorTransformerMember<Pair> member;
        apply(member, s);
        member.setSource(source.data(), Dimensions(b.width, b.height), b.sourceStride,
                         sourceLayout);
        Bytes& out = pass == 0 ? rows : pixels;
        member.setDestination(out.data(), Dimensions(b.width + 1, b.height + 1),
                              b.destinationStride, destinationLayout);
        // Twice: the second transform reuses what the first one prepared.
        for (int repeat = 0; repeat < 2; ++repeat) {
            if (pass == 0)
                member.transform();
            else
                member.transformEachPixel();
        }
    }
    ASSERT_EQ(rows, pixels);
}

struct EightBitCase {
    const char* name;
    int32_t colorSpace;
    int32_t sourceBands, destinationBands;          // 0: the colour space's
    std::vector<int32_t> sourceMap, destinationMap; // empty: identity
    int32_t sourceBits;
    Settings settings;
};

class EightBitDefaultRows : public ::testing::TestWithParam<EightBitCase> {};

TEST_P(EightBitDefaultRows, EqualThePixelWalk) {
    const EightBitCase& c = GetParam();
    PixelLayout source = layoutOf(c.colorSpace, SampleType::uint8, c.sourceBits);
    PixelLayout destination = layoutOf(c.colorSpace);
    if (c.sourceBands)
        source.setBandCount(c.sourceBands);
    if (c.destinationBands)
        destination.setBandCount(c.destinationBands);
    if (!c.sourceMap.empty())
        source.setBandMap(c.sourceMap.data());
    if (!c.destinationMap.empty())
        destination.setBandMap(c.destinationMap.data());
    const int32_t sourceBands = source.bandCount(), destinationBands = destination.bandCount();
    for (const int32_t width : {1, 2, 7, 64, 257}) {
        SCOPED_TRACE("width " + std::to_string(width));
        const int32_t height = 3;
        // Rows padded by a few bytes; every value in every band somewhere.
        const Buffers b{width, height, int64_t(width) * sourceBands + 5,
                        int64_t(width + 1) * destinationBands + 3};
        std::vector<uint8_t> samples(size_t(b.sourceStride) * height);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = uint8_t(i * 37 + i / 256);
        expectSameBytes<DefaultPair<uint8_t>>(samples, source, destination, b, c.settings);
    }
}

const EightBitCase kEightBitCases[] = {
    {"RgbIdentity", CS::rgb, 0, 0, {}, {}, 8, {}},
    {"RgbIntoFourBands", CS::rgb, 0, 4, {}, {}, 8, {}},
    {"RgbFourIntoThreeBands", CS::rgb, 4, 0, {}, {}, 8, {}},
    {"RgbSwapped", CS::rgb, 0, 0, {}, {2, 1, 0}, 8, {}},
    {"RgbOneBandTwice", CS::rgb, 0, 0, {}, {0, 0, 1}, 8, {}},
    {"RgbSameMapOneBandTwice", CS::rgb, 0, 0, {0, 0, 1}, {0, 0, 1}, 8, {}},
    {"RgbSameMapSwapped", CS::rgb, 0, 0, {2, 1, 0}, {2, 1, 0}, 8, {}},
    {"GreyIdentity", CS::grayscale, 0, 0, {}, {}, 8, {}},
    {"GreyIntoTwoBands", CS::grayscale, 0, 2, {}, {1}, 8, {}},
    {"CmykIdentity", CS::cmyk, 0, 0, {}, {}, 8, {}},
    {"RgbFourBitSource", CS::rgb, 0, 0, {}, {}, 4, {}},
    {"RgbSourceWindow", CS::rgb, 0, 4, {}, {}, 8, {100, 0, FLT_MAX, 0}},
    {"RgbSourceWindowOne", CS::rgb, 0, 0, {}, {}, 8, {1, 0, FLT_MAX, 0}},
    {"RgbSourceLevel", CS::rgb, 0, 0, {}, {}, 8, {FLT_MAX, 200, FLT_MAX, 0}},
    {"RgbDestinationWindow", CS::rgb, 0, 0, {}, {}, 8, {FLT_MAX, 0, 128, 0}},
    {"RgbDestinationLevel", CS::rgb, 0, 0, {}, {}, 8, {FLT_MAX, 0, FLT_MAX, 40}},
    {"GreyAllFour", CS::grayscale, 0, 0, {}, {}, 8, {60, 90, 200, 150}},
};

INSTANTIATE_TEST_SUITE_P(Layouts, EightBitDefaultRows, ::testing::ValuesIn(kEightBitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The window of a transformer changes between transforms: the map follows.
TEST(EightBitDefaultRows, FollowWindowChangesBetweenTransforms) {
    const PixelLayout rgb = layoutOf(CS::rgb);
    std::vector<uint8_t> samples(256 * 3);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint8_t(i / 3);
    ColorTransformerMember<DefaultPair<uint8_t>> rows, pixels;
    for (const float window : {FLT_MAX, 100.0f, FLT_MAX, 30.0f}) {
        SCOPED_TRACE(window);
        Bytes a(samples.size(), canary), b = a;
        for (auto* member : {&rows, &pixels}) {
            member->setSourceWindow(window);
            member->setSource(samples.data(), Dimensions(256, 1), 768, rgb);
            member->setDestination(member == &rows ? a.data() : b.data(), Dimensions(256, 1), 768,
                                   rgb);
        }
        rows.transform();
        pixels.transformEachPixel();
        ASSERT_EQ(a, b);
    }
}

// Float YIQ values that meet every edge of the arithmetic: the rounding
// half step, both ends of the range, far outside it, infinities, NaN and
// tiny values, in every band.
std::vector<float> edgeValues() {
    std::vector<float> v;
    for (int i = -40; i <= 300; ++i) {
        v.push_back(float(i));
        v.push_back(float(i) + 0.5f);
        v.push_back(std::nextafter(float(i) + 0.5f, -1000.0f));
        v.push_back(float(i) * 0.731f);
    }
    for (const float special :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity(), FLT_MAX, -FLT_MAX, FLT_MIN, -FLT_MIN,
          std::numeric_limits<float>::denorm_min(), 255.49998f, 255.5f, 256.0f, -0.0f})
        v.push_back(special);
    return v;
}

struct FloatCase {
    const char* name;
    bool planes; // band-separated planes, else interleaved pixels
    int32_t destinationBands;
    int32_t sourceBits;
    Settings settings;
};

class FloatYiqRows : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FloatYiqRows, EqualThePixelWalk) {
    const FloatCase& c = GetParam();
    const std::vector<float> edges = edgeValues();
    // Y, I and Q run through the values at different strides, so that
    // each meets many of the others.
    for (const int32_t width : {1, 63, 64, 65, 200}) {
        SCOPED_TRACE("width " + std::to_string(width));
        const int32_t height = int32_t(edges.size() / size_t(width)) + 1;
        const int64_t pixels = int64_t(width) * height;
        std::vector<float> samples(size_t(pixels) * 3);
        for (int64_t p = 0; p < pixels; ++p)
            for (int64_t band = 0; band < 3; ++band) {
                const float value = edges[size_t(p * (1 + 2 * band) + band * 17) % edges.size()];
                samples[size_t(c.planes ? band * pixels + p : p * 3 + band)] =
                    band == 0 ? value : value / 2 - 64;
            }
        PixelLayout source(c.planes ? PixelLayout::bandSeparated : PixelLayout::pixelInterleaved,
                           ColorSpace(CS::yiq), SampleType::float32);
        source.setBitsPerSample(c.sourceBits);
        if (c.planes) {
            const int32_t offsets[] = {0, int32_t(pixels), int32_t(2 * pixels)};
            source.setBandMap(offsets);
        }
        PixelLayout destination = layoutOf(CS::rgb);
        destination.setBandCount(c.destinationBands);
        const int64_t sourceStride = int64_t(width) * (c.planes ? 1 : 3) * int64_t(sizeof(float));
        const Buffers b{width, height, sourceStride, int64_t(width + 1) * c.destinationBands + 1};
        expectSameBytes<YiqToRgbPair<float>>(samples, source, destination, b, c.settings);
    }
}

const FloatCase kFloatCases[] = {
    {"PlanesIntoFourBands", true, 4, 8, {}},
    {"PlanesIntoThreeBands", true, 3, 8, {}},
    {"PlanesTwelveBits", true, 4, 12, {}},
    {"PlanesSourceWindow", true, 4, 8, {100, 0, FLT_MAX, 0}},
    {"PlanesSourceLevel", true, 4, 8, {FLT_MAX, 60, FLT_MAX, 0}},
    {"PlanesDestinationWindowAndLevel", true, 4, 8, {FLT_MAX, 0, 128, 100}},
    {"InterleavedPixels", false, 4, 8, {}},
};

INSTANTIATE_TEST_SUITE_P(Layouts, FloatYiqRows, ::testing::ValuesIn(kFloatCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace Quillmark
