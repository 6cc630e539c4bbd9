// Level shift, the YIQ-like lifting pair and the CMYK reconstruction.
#include "forward_colour.h"
#include "mg3_color_transform.h"
#include "mg3_image_info.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using namespace Quillmark;

using Triple = std::array<std::int32_t, 3>;

// Runs the forward lifting on one triple held as three one-sample planes; v is a copy, so the
// caller's triple is left as it was.
Triple forward(Triple v) {
    std::int32_t* planes[3] = {&v[0], &v[1], &v[2]};
    rgbToYiqLifting(planes, 1, 1);
    return v;
}

Triple inverse(Triple v) {
    std::int32_t* planes[3] = {&v[0], &v[1], &v[2]};
    yiqToRgbLifting(planes, 1, 1);
    return v;
}

// The narrow form of the fixed-point product: a biased 32-bit division for
// small arguments, else split into v / 16384 and the remainder.
std::int32_t narrowProduct(std::int32_t k, std::int32_t v) {
    // Adding 2^30 keeps k * x positive for the k values tested, so truncating division floors, and
    // subtracting 2^16 = 2^30 / 16384 takes it off again; the extra 8192 makes halves round up.
    constexpr std::int32_t kBias = (1 << 30) + 8192;
    auto small = [&](std::int32_t x) { return (k * x + kBias) / 16384 - (1 << 16); };
    if (v >= -19911 && v <= 19911)
        return small(v);
    // v / 16384 truncates toward zero and v % 16384 keeps v's sign, so v = 16384q + r with |r| <
    // 16384 fits the small form; 19912 splits into q = 1 and r = 3528.
    return k * (v / 16384) + small(v % 16384);
}

// The expected shifts are minus the largest power of two not above the maximum, -1 for a maximum
// of 0, and 0 when the minimum is negative.
TEST(MG3LevelShift, PowersOfTwoBelowTheMaximum) {
    struct Case {
        std::int32_t minimum, maximum, shift;
    };
    for (const Case& c :
         {Case{0, 255, -128}, Case{0, 65535, -32768}, Case{0, 256, -256}, Case{0, 1, -1},
          Case{0, 0, -1}, Case{-128, 127, 0}, Case{0, 32767, -16384}, Case{3, 4095, -2048}})
        EXPECT_EQ(levelShiftFor(c.minimum, c.maximum), c.shift) << c.minimum << " " << c.maximum;
}

// An 8 x 8 three-band record in which only the transform type and the sample limits vary.
MG3ImageInfo info(std::int32_t transform, std::uint32_t minimum, std::uint32_t maximum) {
    MG3ImageInfo::Fields f;
    f.width = 8;
    f.height = 8;
    f.bands = 3;
    f.blockSize = 4;
    f.planeCount = 16;
    f.transformType = transform;
    f.sampleMin = minimum;
    f.sampleMax = maximum;
    return MG3ImageInfo(f);
}

// Types 19 and 20 give code 1 with a level shift from the limits, and 20 alone also skips the
// chroma planes; type 10 keeps its code and needs the colour transform.
TEST(MG3ColorTransformRecord, FromTheImageInfo) {
    struct Case {
        std::int32_t type;
        std::uint32_t minimum, maximum;
        std::int32_t code;
        bool needs;
        std::int32_t shift;
        bool skip;
    };
    for (const Case& c : {
             Case{1, 0, 255, 1, false, 0, false},
             Case{10, 0, 255, 10, true, 0, false},
             Case{19, 0, 255, 1, false, -128, false},
             Case{20, 0, 65535, 1, false, -32768, true},
             // A minimum stored as a negative number gets no shift.
             Case{19, 0xFFFFFF80u, 127, 1, false, 0, false},
         }) {
        const MG3ColorTransform t(info(c.type, c.minimum, c.maximum));
        EXPECT_EQ(t.code, c.code) << c.type;
        EXPECT_EQ(t.needsTransform, c.needs) << c.type;
        EXPECT_EQ(t.shift, c.shift) << c.type;
        EXPECT_EQ(t.skipChroma, c.skip) << c.type;
    }
}

// Image types 4 and 10 map to each other, 7 and 13 likewise, 16 goes to 7, and anything unlisted
// to 254, which isKnownTransformType rejects.
TEST(MG3ColorTransformRecord, DispatcherCodes) {
    const std::vector<std::pair<std::int32_t, std::int32_t>> table = {
        {1, 1},   {4, 10},  {7, 13},  {10, 4},  {13, 7},   {16, 7},
        {19, 19}, {20, 20}, {0, 254}, {2, 254}, {18, 254}, {255, 254}};
    for (auto [image, dispatcher] : table) {
        EXPECT_EQ(mapColorTransformType(image), dispatcher) << image;
        EXPECT_EQ(isKnownTransformType(image), dispatcher != 254) << image;
    }
    for (std::int32_t t : {4, 7, 10, 13, 16})
        EXPECT_TRUE(transformsColour(t)) << t;
    for (std::int32_t t : {1, 19, 20, 0, 3})
        EXPECT_FALSE(transformsColour(t)) << t;
}

// Greys map to (v, 0, 0), so the second and third components carry only colour differences.
TEST(MG3YiqLifting, KnownValues) {
    const std::vector<std::pair<Triple, Triple>> table = {
        {{255, 0, 0}, {76, 301, 106}},  {{0, 255, 0}, {153, -141, -266}},
        {{0, 0, 255}, {26, -160, 160}}, {{100, 100, 100}, {100, 0, 0}},
        {{255, 255, 255}, {255, 0, 0}}, {{0, 0, 0}, {0, 0, 0}},
    };
    for (const auto& [rgb, yiq] : table) {
        EXPECT_EQ(forward(rgb), yiq) << rgb[0] << "," << rgb[1] << "," << rgb[2];
        EXPECT_EQ(inverse(yiq), rgb) << yiq[0] << "," << yiq[1] << "," << yiq[2];
    }
    // Differences beyond the narrow form's limit.
    for (const Triple& t : {Triple{70000, -70000, 5}, Triple{-16777216, 16777216, 0},
                            Triple{19912, 0, -19912}, Triple{16777216, 16777216, -16777216}})
        EXPECT_EQ(inverse(forward(t)), t) << t[0] << "," << t[1] << "," << t[2];
}

TEST(MG3YiqLifting, InverseUndoesForwardOverAMillionTriples) {
    // The forward from the test side's own colour step, the inverse ours.
    constexpr std::size_t kCount = 1000000;
    std::mt19937 random(20240611);
    std::vector<std::int32_t> planes[3];
    for (auto& p : planes)
        p.resize(kCount);
    std::vector<mg3test::Triple> original(kCount);
    // The limits include 19911, where the narrow product switches form; odd i draws from -limit to
    // limit, even i from 0 to limit.
    const std::int32_t limits[] = {255, 65535, 19911, 18876, 1 << 20, 1 << 24};
    for (std::size_t i = 0; i < kCount; ++i) {
        const std::int32_t limit = limits[i % std::size(limits)];
        std::uniform_int_distribution<std::int32_t> value(i % 2 ? -limit : 0, limit);
        original[i] = {value(random), value(random), value(random)};
        const mg3test::Triple stored = mg3test::rgbToYiqLifting(original[i]);
        planes[0][i] = stored.c0;
        planes[1][i] = stored.c1;
        planes[2][i] = stored.c2;
        // Our forward agrees with the test side's.
        if (i % 16 == 0) {
            const Triple ours = forward({original[i].c0, original[i].c1, original[i].c2});
            ASSERT_EQ(ours, (Triple{stored.c0, stored.c1, stored.c2})) << i;
        }
    }
    std::int32_t* pointers[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
    // Image type 10 maps to dispatcher code 4, which must turn the test side's stored triples back
    // into the originals.
    ASSERT_TRUE(applyColorTransform(mapColorTransformType(10), pointers, 3, 1, kCount));
    for (std::size_t i = 0; i < kCount; ++i)
        ASSERT_EQ((mg3test::Triple{planes[0][i], planes[1][i], planes[2][i]}), original[i]) << i;
    // And the dispatcher's forward code undoes it again.
    ASSERT_TRUE(applyColorTransform(mapColorTransformType(4), pointers, 3, 1, kCount));
    ASSERT_TRUE(applyColorTransform(mapColorTransformType(13), pointers, 3, 1, kCount));
    // Code 10 (from type 4) followed by code 7 (from type 13) must leave the original triples in
    // the planes again.
    for (std::size_t i = 0; i < kCount; ++i)
        ASSERT_EQ((mg3test::Triple{planes[0][i], planes[1][i], planes[2][i]}), original[i]) << i;
}

TEST(MG3YiqLifting, StepAddressesInterleavedSamples) {
    std::vector<std::int32_t> pixels = {255, 7, 0, 7, 0, 7, 0, 7, 255, 7, 0, 7};
    // Two positions, step 2: plane b starts at element 4b.
    std::int32_t* planes[3] = {&pixels[0], &pixels[4], &pixels[8]};
    // Plane b's sample j sits at element 4b + 2j, so the odd elements, all 7, must come through
    // untouched.
    rgbToYiqLifting(planes, 2, 2);
    EXPECT_EQ((Triple{pixels[0], pixels[4], pixels[8]}), forward({255, 0, 255}));
    EXPECT_EQ((Triple{pixels[2], pixels[6], pixels[10]}), forward({0, 0, 0}));
    for (std::size_t i = 1; i < pixels.size(); i += 2)
        EXPECT_EQ(pixels[i], 7) << i;
}

TEST(MG3YiqLifting, NarrowAndWideProductsAgree) {
    std::mt19937 random(7);
    std::uniform_int_distribution<std::int32_t> value(-(1 << 26), 1 << 26);
    // Each coefficient is checked at the narrow form's split points, ±19911 and ±16384, and on
    // 100000 random values up to ±2^26.
    for (std::int32_t k : {22640, -22640, 24279, 11469, 19309, 19637}) {
        for (std::int32_t v : {0, 1, -1, 8191, 8192, -8192, 19911, -19911, 19912, -19912, 16384,
                               -16384, 16383, -16385})
            EXPECT_EQ(fixedProduct(k, v), narrowProduct(k, v)) << k << " " << v;
        for (int i = 0; i < 100000; ++i) {
            const std::int32_t v = value(random);
            ASSERT_EQ(fixedProduct(k, v), narrowProduct(k, v)) << k << " " << v;
        }
    }
}

TEST(MG3LevelShift, SkipsChromaPlanesWhenAsked) {
    std::vector<std::int32_t> a = {1, 2}, b = {3, 4}, c = {5, 6};
    std::int32_t* planes[3] = {a.data(), b.data(), c.data()};
    // With the flag true only the first plane is shifted; with false all three get the shift.
    addLevelShift(128, true, planes, 3, 1, 2);
    EXPECT_EQ(a, (std::vector<std::int32_t>{129, 130}));
    EXPECT_EQ(b, (std::vector<std::int32_t>{3, 4}));
    EXPECT_EQ(c, (std::vector<std::int32_t>{5, 6}));
    addLevelShift(-1, false, planes, 3, 1, 2);
    EXPECT_EQ(a, (std::vector<std::int32_t>{128, 129}));
    EXPECT_EQ(b, (std::vector<std::int32_t>{2, 3}));
    EXPECT_EQ(c, (std::vector<std::int32_t>{4, 5}));
}

TEST(MG3LevelShift, UnknownDispatcherCodeLeavesPlanes) {
    std::int32_t a = 1, b = 2, c = 3;
    std::int32_t* planes[3] = {&a, &b, &c};
    // Code 254 is refused and touches nothing; code 1 succeeds and, with no shift, leaves the
    // values as they were.
    EXPECT_FALSE(applyColorTransform(254, planes, 3, 1, 1));
    EXPECT_TRUE(applyColorTransform(1, planes, 3, 1, 1));
    EXPECT_EQ((Triple{a, b, c}), (Triple{1, 2, 3}));
}

TEST(MG3Cmyk, UndercolourAndLimits) {
    struct Case {
        std::array<std::int32_t, 4> in;
        bool undercolour;
        std::array<std::int32_t, 4> out;
    };
    for (const Case& c : {
             // The cases fit K' = min(C, M, Y) - K clamped to 0..255, subtracted from each of C, M
             // and Y: 100 - 30 = 70 leaves 130, 80, 30; without undercolour each plane is only
             // clamped.
             Case{{200, 150, 100, 30}, true, {130, 80, 30, 70}},
             Case{{-5, 300, 10, 255}, false, {0, 255, 10, 255}},
             Case{{10, 20, 30, 200}, true, {10, 20, 30, 0}},
             Case{{255, 255, 255, -300}, true, {0, 0, 0, 255}},
         }) {
        auto v = c.in;
        std::int32_t* planes[4] = {&v[0], &v[1], &v[2], &v[3]};
        reconstructCmyk(planes, 1, 1, 1, 0, 255, c.undercolour);
        EXPECT_EQ(v, c.out) << c.in[0] << "," << c.in[1] << "," << c.in[2] << "," << c.in[3];
    }
}

TEST(MG3Cmyk, RowsAndStride) {
    // Two rows of two samples in rows of three: the third column is untouched.
    std::vector<std::int32_t> p[4];
    for (auto& plane : p)
        plane = {300, -1, 999, 5, 256, 999};
    std::int32_t* planes[4] = {p[0].data(), p[1].data(), p[2].data(), p[3].data()};
    // Each sample is clamped to 0..255, 300 to 255 and -1 to 0, while the third element of each
    // row, 999, stays.
    reconstructCmyk(planes, 2, 2, 3, 0, 255, false);
    for (auto& plane : p)
        EXPECT_EQ(plane, (std::vector<std::int32_t>{255, 0, 999, 5, 255, 999}));
}

} // namespace
