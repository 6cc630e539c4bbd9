// The test-side pyramid builder on its own: the stored subbands decode back
// (colour steps, level shift, corrections) through the reference synthesis,
// the sub-blocks tile the subbands, and the placed tokens fit the stream.
#include "coefficient_pyramid.h"
#include "forward_colour.h"
#include "reference_synthesis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>

namespace {

using mg3test::CoefficientPyramid;
using mg3test::Plane;
using mg3test::PlaneCoding;
using mg3test::PyramidSpec;
using mg3test::Triple;

std::vector<Plane> randomImage(std::uint32_t w, std::uint32_t h, unsigned bands, std::int32_t lo,
                               std::int32_t hi, std::mt19937& rng) {
    std::uniform_int_distribution<std::int32_t> value(lo, hi);
    std::vector<Plane> image(bands, Plane(w, h));
    for (Plane& b : image)
        for (std::int32_t& v : b.samples)
            v = value(rng);
    return image;
}

std::vector<Plane> constantImage(std::uint32_t w, std::uint32_t h,
                                 const std::vector<std::int32_t>& values) {
    std::vector<Plane> image;
    for (std::int32_t v : values)
        image.emplace_back(w, h, v);
    return image;
}

PyramidSpec spec(unsigned levels, int type, std::int32_t max = 255, unsigned block = 8) {
    PyramidSpec s;
    s.levels = levels;
    s.transformType = type;
    s.sampleMax = max;
    s.bitsPerSample = max > 255 ? 16 : 8;
    s.blockSize = block;
    return s;
}

TEST(CoefficientPyramid, StoresColourAndShiftOfSubbandZero) {
    // A constant image has no detail: subband 0 holds the constant after the
    // forward colour step or minus the level shift.
    const auto rgb = constantImage(5, 3, {255, 0, 0});
    const struct {
        int type;
        std::vector<std::int32_t> stored;
    } cases[] = {
        {1, {255, 0, 0}},     {10, {76, 301, 106}},    {13, {76, 301, 106}},
        {16, {76, 301, 106}}, {19, {127, -128, -128}}, {20, {127, 0, 0}},
    };
    for (const auto& c : cases) {
        const CoefficientPyramid p = mg3test::buildPyramid(rgb, spec(2, c.type));
        for (unsigned b = 0; b < 3; ++b)
            EXPECT_EQ(p.subbands[0][b], Plane(2, 1, c.stored[b])) << c.type << " band " << b;
        EXPECT_EQ(mg3test::expectedLevel(p, 0), rgb) << c.type;
    }
    // Types 4 and 7: the decoder runs rgbToYiqLifting, so yiqToRgb is stored.
    const Triple y = mg3test::yiqToRgbLifting({255, 0, 0});
    for (int type : {4, 7}) {
        const CoefficientPyramid p = mg3test::buildPyramid(rgb, spec(1, type));
        EXPECT_EQ(p.subbands[0][0], Plane(3, 2, y.c0));
        EXPECT_EQ(p.subbands[0][1], Plane(3, 2, y.c1));
        EXPECT_EQ(p.subbands[0][2], Plane(3, 2, y.c2));
    }
    // With four bands and type 20, band 3 is shifted as band 0.
    const CoefficientPyramid p =
        mg3test::buildPyramid(constantImage(4, 4, {200, 200, 200, 200}), spec(0, 20));
    EXPECT_EQ(p.subbands[0][3], Plane(4, 4, 72));
    EXPECT_EQ(p.subbands[0][1], Plane(4, 4, 200));
}

// Every transform type, 1 / 3 / 4 bands, 8- and 16-bit ranges, zero and
// random corrections, levels 0 to 6: the reference decode of the stored
// subbands gives the image at level 0 and the clamped level images below.
TEST(CoefficientPyramid, ReferenceDecodeRebuildsEveryLevel) {
    std::mt19937 rng(18);
    std::uniform_int_distribution<std::uint32_t> side(1, 40);
    const int types[] = {1, 4, 7, 10, 13, 16, 19, 20};
    int cases = 0;
    for (int type : types)
        for (unsigned bands : {1u, 3u, 4u}) {
            if (mg3test::mixesBands(type) && bands < 3)
                continue;
            for (int i = 0; i < 8; ++i) {
                const std::int32_t max = i % 2 == 0 ? 255 : 65535;
                PyramidSpec s = spec(static_cast<unsigned>(i % 7), type, max, 1u << (2 + i % 4));
                s.correctionMagnitude = i % 3 == 0 ? 0 : 50;
                s.correctionSeed = static_cast<std::uint32_t>(i);
                const auto image = randomImage(side(rng), side(rng), bands, 0, max, rng);
                const CoefficientPyramid p = mg3test::buildPyramid(image, s);
                ASSERT_EQ(mg3test::expectedLevel(p, 0), image) << type << " " << bands << " " << i;
                for (unsigned r = 0; r <= s.levels; ++r) {
                    std::vector<Plane> level = p.levelImages[r];
                    for (Plane& b : level)
                        for (std::int32_t& v : b.samples)
                            v = std::clamp(v, 0, max);
                    ASSERT_EQ(mg3test::expectedLevel(p, r), level) << type << " level " << r;
                }
                ++cases;
            }
        }
    EXPECT_EQ(cases, 8 * 3 * 3 + 5 * 2 * 8);
}

// The corrections of group k are added to the approximation that the
// coarser groups rebuild: the full image and the finest reduced level do not
// depend on them, coarser levels see the corrections of the finer groups.
TEST(CoefficientPyramid, CorrectionsEnterTheCoarserApproximations) {
    std::mt19937 rng(5);
    const auto image = randomImage(23, 17, 3, 0, 255, rng);
    PyramidSpec zero = spec(3, 10);
    PyramidSpec corrected = zero;
    corrected.correction = [](unsigned band, unsigned subband, std::uint32_t x, std::uint32_t y) {
        return static_cast<std::int32_t>(band * 7 + subband * 3 + x) - static_cast<std::int32_t>(y);
    };
    const CoefficientPyramid a = mg3test::buildPyramid(image, zero);
    const CoefficientPyramid b = mg3test::buildPyramid(image, corrected);
    for (unsigned k = 1; k <= 3; ++k)
        for (const Plane& band : a.subbands[4 * k - 3])
            EXPECT_TRUE(std::all_of(band.samples.begin(), band.samples.end(),
                                    [](std::int32_t v) { return v == 0; }));
    // Stored after the forward colour step, like every subband.
    const Triple stored{b.subbands[9][0].at(4, 2), b.subbands[9][1].at(4, 2),
                        b.subbands[9][2].at(4, 2)};
    EXPECT_EQ(mg3test::inverseColour(10, stored), (Triple{29, 36, 43}));
    for (unsigned s : {10u, 11u, 12u}) // the finest detail does not depend on them
        EXPECT_EQ(a.subbands[s], b.subbands[s]) << s;
    EXPECT_NE(a.subbands[8], b.subbands[8]);
    EXPECT_EQ(a.levelImages[0], b.levelImages[0]);
    EXPECT_EQ(a.levelImages[1], b.levelImages[1]);
    // Level 2 is the analysis of level 1 minus the finest correction.
    for (unsigned band = 0; band < 3; ++band) {
        Plane reduced = a.levelImages[1][band];
        for (std::uint32_t y = 0; y < reduced.height; ++y)
            for (std::uint32_t x = 0; x < reduced.width; ++x)
                reduced.at(x, y) -= corrected.correction(band, 9, x, y);
        EXPECT_EQ(mg3test::analyseLevel(reduced).approximation, b.levelImages[2][band]);
    }
    EXPECT_NE(a.levelImages[2], b.levelImages[2]);
    for (unsigned r = 0; r <= 3; ++r)
        for (const CoefficientPyramid* p : {&a, &b})
            EXPECT_EQ(mg3test::referenceDecode(*p, p->subbands, r, false), p->levelImages[r]) << r;
}

TEST(CoefficientPyramid, SubblocksTileEverySubband) {
    std::mt19937 rng(7);
    const auto image = randomImage(37, 21, 3, 0, 255, rng);
    const CoefficientPyramid p = mg3test::buildPyramid(image, spec(2, 13, 255, 8));
    for (unsigned s = 0; s < p.sizes.size(); ++s)
        for (unsigned band = 0; band < 3; ++band) {
            Plane rebuilt(p.sizes[s].width, p.sizes[s].height, 12345);
            for (std::uint32_t i = 0; i < p.sizes[s].blocksWide * p.sizes[s].blocksHigh; ++i) {
                const mg3test::BlockExtent e = mg3test::subblockExtent(p, s, i);
                const auto values = mg3test::subblockCoefficients(p, s, band, i);
                ASSERT_EQ(values.size(), std::size_t{e.width} * e.height);
                for (std::uint32_t y = 0; y < e.height; ++y)
                    for (std::uint32_t x = 0; x < e.width; ++x)
                        rebuilt.at(e.column * 8 + x, e.row * 8 + y) = values[y * e.width + x];
            }
            ASSERT_EQ(rebuilt, p.subbands[s][band]) << s;
        }
    const auto arrays = mg3test::subbandArrays(p);
    ASSERT_EQ(arrays.size(), p.sizes.size());
    EXPECT_EQ(arrays[7][2], p.subbands[7][2].samples);
    EXPECT_EQ(mg3test::bandArrays(p.levelImages[1])[1], p.levelImages[1][1].samples);
    // The last block of a 19-wide subband (37 -> 19, 18) is 3 wide.
    EXPECT_EQ(mg3test::subblockExtent(p, 5, 2).width, 3u);
    EXPECT_THROW(mg3test::subblockExtent(p, 5, 9), std::out_of_range);
}

TEST(CoefficientPyramid, TokensFitTheStream) {
    std::mt19937 rng(9);
    auto image = randomImage(30, 19, 3, 0, 255, rng);
    for (std::int32_t& v : image[2].samples)
        v = 9; // constant band: detail blocks all zero, no tokens
    const CoefficientPyramid p = mg3test::buildPyramid(image, spec(2, 1, 255, 8));
    const PlaneCoding coding;
    const std::uint64_t total = mg3test::tokenPositions(p, coding);
    std::uint64_t blocks = 0;
    for (const auto& s : p.sizes)
        blocks += std::uint64_t{s.blocksWide} * s.blocksHigh;
    EXPECT_EQ(total, blocks * 3 * 32);
    for (int ordering : {1, 2, 5}) {
        const auto tokens = mg3test::planeTokens(p, ordering, coding);
        ASSERT_FALSE(tokens.empty());
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            ASSERT_LT(tokens[i].first, total);
            if (i > 0) {
                ASSERT_LT(tokens[i - 1].first, tokens[i].first);
            }
        }
        // Every sub-block band with a non-zero coefficient has planes from
        // its first plane to 31, all present; band 2's detail has none.
        std::size_t expected = 0;
        for (unsigned s = 0; s < p.sizes.size(); ++s)
            for (std::uint32_t i = 0; i < p.sizes[s].blocksWide * p.sizes[s].blocksHigh; ++i)
                for (unsigned band = 0; band < 3; ++band) {
                    const unsigned first =
                        mg3test::firstPlaneOf(mg3test::subblockCoefficients(p, s, band, i));
                    if (band == 2 && s > 0) {
                        EXPECT_EQ(first, 0u);
                    }
                    if (first != 0)
                        expected += 32 - first;
                }
        EXPECT_EQ(tokens.size(), expected) << ordering;
    }
    // Lossy: only planes up to the last one; bands below it have none.
    const PlaneCoding lossy{24, 0, 25, {}};
    for (const auto& [position, token] : mg3test::planeTokens(p, 5, lossy))
        EXPECT_LE(position % 25, 24u);
    EXPECT_THROW(mg3test::planeTokens(p, 5, PlaneCoding{31, 0, 31, {}}), std::invalid_argument);
    EXPECT_THROW(mg3test::planeTokens(p, 3, coding), std::invalid_argument);

    const mg3test::ImageDescription d = mg3test::imageDescription(p, coding);
    EXPECT_EQ(d.width, 30u);
    EXPECT_EQ(d.height, 19u);
    EXPECT_EQ(d.levels, 2);
    EXPECT_EQ(d.bands, 3);
    EXPECT_EQ(d.planeCount, 32);
    EXPECT_EQ(d.blockSize, 8);
    EXPECT_EQ(d.colourType, 10);
    EXPECT_EQ(d.transformType, 1);
    const mg3test::Bytes stream = mg3test::pyramidStream(p);
    ASSERT_GT(stream.size(), 4u);
    EXPECT_EQ(std::string(stream.begin(), stream.begin() + 4), "msid");
}

TEST(CoefficientPyramid, LossyDecodeApproachesTheImage) {
    std::mt19937 rng(21);
    const auto image = randomImage(33, 29, 3, 0, 255, rng);
    const CoefficientPyramid p = mg3test::buildPyramid(image, spec(3, 10));
    auto error = [&](unsigned lastPlane) {
        const auto decoded = mg3test::expectedLevel(p, 0, PlaneCoding{lastPlane, 0, 32, {}});
        std::int64_t sum = 0;
        for (unsigned b = 0; b < 3; ++b)
            for (std::size_t i = 0; i < image[b].samples.size(); ++i)
                sum += std::abs(decoded[b].samples[i] - image[b].samples[i]);
        return sum;
    };
    EXPECT_EQ(error(31), 0);
    EXPECT_GT(error(26), error(29));
    EXPECT_GT(error(29), 0);
}

TEST(CoefficientPyramid, ExpectedLevelsClampToTheRangeAndTheType) {
    // Samples beyond the header's range are clamped to it; a header range
    // wider than the output type is limited to the type.
    const std::vector<Plane> image = {Plane(3, 3, 300), Plane(3, 3, -7)};
    const struct {
        std::int32_t min, max;
        unsigned bits;
        std::int32_t first, second;
    } cases[] = {{0, 255, 8, 255, 0},     {0, 1000, 8, 255, 0},     {0, 100, 16, 100, 0},
                 {-5, 70000, 16, 300, 0}, {-100, 200, 15, 200, -7}, {-50000, 50000, 15, 300, -7}};
    for (const auto& c : cases) {
        PyramidSpec s = spec(1, 1);
        s.sampleMin = c.min;
        s.sampleMax = c.max;
        s.bitsPerSample = c.bits;
        const auto level = mg3test::expectedLevel(mg3test::buildPyramid(image, s), 0);
        EXPECT_EQ(level[0], Plane(3, 3, c.first)) << c.min << " " << c.max << " " << c.bits;
        EXPECT_EQ(level[1], Plane(3, 3, c.second)) << c.min << " " << c.max << " " << c.bits;
    }
}

TEST(CoefficientPyramid, RefusesWhatNoDecoderTakes) {
    std::mt19937 rng(1);
    const auto grey = randomImage(4, 4, 1, 0, 255, rng);
    const auto two = randomImage(4, 4, 2, 0, 255, rng);
    EXPECT_THROW(mg3test::buildPyramid({}, spec(1, 1)), std::invalid_argument);
    EXPECT_THROW(mg3test::buildPyramid(grey, spec(1, 2)), std::invalid_argument);
    EXPECT_THROW(mg3test::buildPyramid(grey, spec(1, 18)), std::invalid_argument);
    EXPECT_THROW(mg3test::buildPyramid(two, spec(1, 10)), std::invalid_argument);
    EXPECT_THROW(mg3test::buildPyramid({Plane(4, 4), Plane(4, 3)}, spec(1, 1)),
                 std::invalid_argument);
    EXPECT_THROW(mg3test::buildPyramid({Plane(0, 4)}, spec(1, 1)), std::invalid_argument);
    EXPECT_NO_THROW(mg3test::buildPyramid(two, spec(1, 20)));
}

} // namespace
