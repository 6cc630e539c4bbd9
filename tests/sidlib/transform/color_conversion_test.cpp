/*
 * Tests colour conversion between ColorSpace pairs. A table of 8-bit cases is run through
 * convertRow with exact equality, then reused with samples scaled to 16-bit and to float, where
 * each band may differ by one. Other tests pin down several behaviours: float rounding against
 * integer truncation, 16-bit CMYK being reduced to 8 bits before the Lab path, YIQK to RGB
 * ignoring window and level, band maps on either side, the stored inverse YIQ matrix checked
 * against exact fractions, and a CMYK to YIQK round trip. Expected CMYK-to-RGB values that pass
 * through Lab are computed with the library's own cmykToLab and labToRgb.
 */
#include "qm_cmykLab.h"
#include "qm_colorTransformerRegistry.h"
#include "qm_yiqMatrix.h"

#include "transform_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace Quillmark {
namespace {

using test::convertRow;
using test::layoutOf;
using Bytes = std::vector<uint8_t>;
using CS = ColorSpace;

// One table row: what labels the SCOPED_TRACE, destination and source are ColorSpace codes, pixel
// holds the source samples as plain ints so samplesOf can scale them per sample type, and expected
// is the 8-bit destination row.
struct ConversionCase {
    const char* what;
    int32_t destination;
    int32_t source;
    std::vector<int> pixel;
    Bytes expected;
};

// Reference result for CMYK to RGB, computed through the same Lab functions, so the expected bytes
// follow whatever those functions produce.
RgbCode cmykThroughLab(int c, int m, int y, int k) {
    const LabCode lab = cmykToLab(c, m, y, k);
    return labToRgb(lab.l, lab.a, lab.b);
}

// Grey values fit Y weights of 0.3, 0.6 and 0.1, truncated: 255 * 0.3 = 76.5 gives 76. RGB to CMYK
// takes 255 minus each channel and moves the common part into K: 55, 155, 205 gives K 55 and 0,
// 100, 150. The CMYK to RGBK values fit 255 - (ink + k) / 2, for example 255 - (100 + 20) / 2 =
// 195.
std::vector<ConversionCase> eightBitCases() {
    const RgbCode white = cmykThroughLab(0, 0, 0, 0);
    const RgbCode halfCyan = cmykThroughLab(128, 0, 0, 0);
    const auto bytes = [](RgbCode c) { return Bytes{uint8_t(c.r), uint8_t(c.g), uint8_t(c.b)}; };
    return {
        {"rgb red to grey", CS::grayscale, CS::rgb, {255, 0, 0}, {76}},
        {"rgb green to grey", CS::grayscale, CS::rgb, {0, 255, 0}, {153}},
        {"rgb blue to grey", CS::grayscale, CS::rgb, {0, 0, 255}, {25}},
        {"rgb white to grey", CS::grayscale, CS::rgb, {255, 255, 255}, {255}},
        {"rgb near black to grey", CS::grayscale, CS::rgb, {1, 1, 1}, {0}},
        {"rgb to cmyk", CS::cmyk, CS::rgb, {200, 100, 50}, {0, 100, 150, 55}},
        {"cmyk paper to rgbk", CS::rgbk, CS::cmyk, {0, 0, 0, 0}, {255, 255, 255, 0}},
        {"cmyk to rgbk", CS::rgbk, CS::cmyk, {100, 50, 0, 20}, {195, 220, 245, 0}},
        {"rgb white to yiq", CS::yiq, CS::rgb, {255, 255, 255}, {255, 0, 0}},
        {"rgb green to yiq", CS::yiq, CS::rgb, {0, 255, 0}, {153, 0, 0}},
        {"yiq grey to rgb", CS::rgb, CS::yiq, {100, 0, 0}, {100, 100, 100}},
        {"cmyk paper to yiqk", CS::yiqk, CS::cmyk, {0, 0, 0, 0}, {255, 0, 0, 0}},
        {"yiqk white to cmyk", CS::cmyk, CS::yiqk, {255, 0, 0, 0}, {0, 0, 0, 0}},
        {"cmyk paper to rgb", CS::rgb, CS::cmyk, {0, 0, 0, 0}, bytes(white)},
        {"cmyk black to rgb", CS::rgb, CS::cmyk, {0, 0, 0, 255}, {17, 17, 17}},
        {"cmyk cyan to rgb", CS::rgb, CS::cmyk, {255, 0, 0, 0}, {0, 167, 233}},
        {"cmyk half cyan to rgb", CS::rgb, CS::cmyk, {128, 0, 0, 0}, bytes(halfCyan)},
        {"yiqk white to rgb", CS::rgb, CS::yiqk, {255, 0, 0, 0}, bytes(white)},
        {"grey to rgb", CS::rgb, CS::grayscale, {77}, {77, 77, 77}},
        {"rgb to rgb", CS::rgb, CS::rgb, {1, 2, 3}, {1, 2, 3}},
        {"yiq to grey takes y", CS::grayscale, CS::yiq, {90, 20, 30}, {90}},
        {"yiqk to grey takes y", CS::grayscale, CS::yiqk, {91, 20, 30, 40}, {91}},
        {"cmyk to cmyk", CS::cmyk, CS::cmyk, {4, 3, 2, 1}, {4, 3, 2, 1}},
    };
}

// Multiplies each int by factor and casts it; a factor of 257 maps 255 onto 65535, and a factor of
// 1 leaves float samples on the 0 to 255 scale that their 8-bit layouts expect.
template <typename Sample>
std::vector<Sample> samplesOf(const std::vector<int>& pixel, double factor) {
    std::vector<Sample> samples;
    for (int v : pixel)
        samples.push_back(Sample(v * factor));
    return samples;
}

// Every row runs on uint8 samples and must match its expected bytes exactly.
TEST(ColorConversion, EightBitMembersGiveTheDocumentedValues) {
    for (const ConversionCase& c : eightBitCases()) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(
            convertRow(layoutOf(c.destination), layoutOf(c.source), samplesOf<uint8_t>(c.pixel, 1)),
            c.expected);
    }
}

// 16-bit samples v x 257 and 8-bit float samples v are the same colours;
// the members agree within the rounding of their own scaling.
TEST(ColorConversion, SixteenBitAndFloatMembersAgreeWithTheEightBitOnes) {
    for (const ConversionCase& c : eightBitCases()) {
        SCOPED_TRACE(c.what);
        // With the 16-bit layout, 200 * 257 = 51400 comes back after the helper's divide by 256 as
        // 200.78, which truncates to 200.
        const Bytes wide =
            convertRow(layoutOf(c.destination), layoutOf(c.source, SampleType::uint16),
                       samplesOf<uint16_t>(c.pixel, 257));
        // The float layout is given 8 bits per sample, so the unscaled pixel values are read on
        // the same 0 to 255 range as the 8-bit cases.
        const Bytes floats =
            convertRow(layoutOf(c.destination), layoutOf(c.source, SampleType::float32, 8),
                       samplesOf<float>(c.pixel, 1));
        // ASSERT stops the row before the band loop can index past a shorter result.
        ASSERT_EQ(wide.size(), c.expected.size());
        ASSERT_EQ(floats.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            // A tolerance of 1 covers float rounding against integer truncation, for example 76.5
            // becoming 77 instead of 76.
            EXPECT_NEAR(wide[i], c.expected[i], 1) << "16-bit band " << i;
            EXPECT_NEAR(floats[i], c.expected[i], 1) << "float band " << i;
        }
    }
}

// Red 255 weighted by 0.3 is 76.5: the float member rounds it to 77, while the uint8 member
// truncates it to 76.
TEST(ColorConversion, FloatMembersRoundWhereIntegerMembersTruncate) {
    const PixelLayout grey = layoutOf(CS::grayscale);
    EXPECT_EQ(
        convertRow(grey, layoutOf(CS::rgb, SampleType::float32, 8), std::vector<float>{255, 0, 0}),
        Bytes{77});
    EXPECT_EQ(convertRow(grey, layoutOf(CS::rgb), Bytes{255, 0, 0}), Bytes{76});
}

// 16-bit CMYK is scaled by 256 / 65536 and truncated before the Lab path. 600 gives 2.34, which
// becomes 2, and 32768 gives exactly 128, so each expected value is the 8-bit Lab result.
TEST(ColorConversion, SixteenBitCmykIsMappedOntoEightBitsBeforeTheLabPath) {
    const PixelLayout rgb = layoutOf(CS::rgb);
    const PixelLayout cmyk16 = layoutOf(CS::cmyk, SampleType::uint16);
    const auto expected = [](int c, int m, int y, int k) {
        const RgbCode rgb = cmykThroughLab(c, m, y, k);
        return Bytes{uint8_t(rgb.r), uint8_t(rgb.g), uint8_t(rgb.b)};
    };
    EXPECT_EQ(convertRow(rgb, cmyk16, std::vector<uint16_t>{0, 0, 0, 0}), expected(0, 0, 0, 0));
    EXPECT_EQ(convertRow(rgb, cmyk16, std::vector<uint16_t>{600, 0, 0, 0}), expected(2, 0, 0, 0));
    // Half cyan stays a light cyan.
    const Bytes halfCyan = convertRow(rgb, cmyk16, std::vector<uint16_t>{32768, 0, 0, 0});
    EXPECT_EQ(halfCyan, expected(128, 0, 0, 0));
    // Green above 150 and blue above 200 show that half cyan is not darkened on its way through 16
    // bits.
    EXPECT_GT(halfCyan[1], 150);
    EXPECT_GT(halfCyan[2], 200);
    // 12-bit samples use their own range.
    EXPECT_EQ(convertRow(rgb, layoutOf(CS::cmyk, SampleType::uint16, 12),
                         std::vector<uint16_t>{4095, 0, 0, 0}),
              expected(255, 0, 0, 0));
    // 16-bit floats likewise.
    EXPECT_EQ(convertRow(rgb, layoutOf(CS::cmyk, SampleType::float32, 16),
                         std::vector<float>{32768, 0, 0, 0}),
              expected(128, 0, 0, 0));
}

TEST(ColorConversion, YiqkToRgbIgnoresWindowAndLevel) {
    // Registers the factories first, because this test looks transformers up itself.
    registerColorTransformers();
    const PixelLayout rgb = layoutOf(CS::rgb);
    for (int32_t type : {SampleType::uint8, SampleType::uint16, SampleType::float32}) {
        SCOPED_TRACE(type);
        const PixelLayout yiqk = layoutOf(CS::yiqk, type, 8);
        const auto plain = findColorTransformer(rgb, yiqk);
        // A second lookup gives the transformer that receives window 40 and level 60; its output
        // must equal the untouched one for each sample type.
        const auto windowed = findColorTransformer(rgb, yiqk);
        windowed->setSourceWindow(40);
        windowed->setSourceLevel(60);
        // Feeds the same four values in the sample vector type matching the layout, so only the
        // window and level settings differ between the two runs.
        const auto run = [&](ColorTransformer& t) -> Bytes {
            if (type == SampleType::uint8)
                return convertRow(t, rgb, yiqk, Bytes{200, 30, 10, 50});
            if (type == SampleType::uint16)
                return convertRow(t, rgb, yiqk, std::vector<uint16_t>{200, 30, 10, 50});
            return convertRow(t, rgb, yiqk, std::vector<float>{200, 30, 10, 50});
        };
        EXPECT_EQ(run(*windowed), run(*plain));
    }
}

TEST(ColorConversion, DestinationBandMapPlacesBands) {
    // A destination band map of 2, 1, 0 writes red into byte 2, so 10, 20, 30 lands as 30, 20, 10.
    PixelLayout bgr = layoutOf(CS::rgb);
    const int32_t swap[] = {2, 1, 0};
    bgr.setBandMap(swap);
    EXPECT_EQ(convertRow(bgr, layoutOf(CS::rgb), Bytes{10, 20, 30}), (Bytes{30, 20, 10}));
    PixelLayout rgbx = layoutOf(CS::rgb);
    // With four bands, only three are written and the fourth byte must keep test::canary. YIQ 100,
    // 0, 0 is the grey 100.
    rgbx.setBandCount(4);
    EXPECT_EQ(convertRow(rgbx, layoutOf(CS::yiq), Bytes{100, 0, 0}),
              (Bytes{100, 100, 100, test::canary}));
}

// An exact fraction used to check the YIQ matrices. operator* does not reduce; operator+ reduces
// by the gcd, which turns any zero sum into 0/1.
struct Rational {
    int64_t numerator, denominator;
};

Rational operator*(Rational a, Rational b) {
    return {a.numerator * b.numerator, a.denominator * b.denominator};
}

Rational operator+(Rational a, Rational b) {
    const Rational sum{a.numerator * b.denominator + b.numerator * a.denominator,
                       a.denominator * b.denominator};
    const int64_t divisor = std::gcd(sum.numerator, sum.denominator);
    return {sum.numerator / divisor, sum.denominator / divisor};
}

// forward is the RGB-to-YIQ matrix and inverse is its claimed exact inverse. Their product must be
// the identity, and the stored YiqToRgb floats must equal the shown literals and lie within half a
// float spacing of the exact fractions.
TEST(YiqMatrix, InverseIsExactAndStoredAsTheNearestFloats) {
    const Rational forward[3][3] = {{{3, 10}, {6, 10}, {1, 10}},
                                    {{6, 10}, {-28, 100}, {-32, 100}},
                                    {{21, 100}, {-53, 100}, {32, 100}}};
    const Rational inverse[3][3] = {{{1, 1}, {1225, 1296}, {205, 324}},
                                    {{1, 1}, {-125, 432}, {-65, 108}},
                                    {{1, 1}, {-475, 432}, {185, 108}}};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            Rational sum{0, 1};
            for (int k = 0; k < 3; ++k)
                sum = sum + forward[row][k] * inverse[k][column];
            // Off-diagonal entries need only a zero numerator, since a zero sum reduces to 0/1;
            // diagonal entries must also have denominator 1.
            EXPECT_EQ(sum.numerator, row == column ? 1 : 0) << row << "," << column;
            if (row == column) {
                EXPECT_EQ(sum.denominator, 1);
            }
        }
    // m1 to m6 are the non-unit entries of inverse, row by row; the all-ones first column has no
    // stored value.
    const float stored[6] = {YiqToRgb::m1, YiqToRgb::m2, YiqToRgb::m3,
                             YiqToRgb::m4, YiqToRgb::m5, YiqToRgb::m6};
    const float shown[6] = {0.94521606f,  0.63271606f,  -0.28935185f,
                            -0.60185188f, -1.09953701f, 1.71296299f};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j) {
            // Column j + 1 skips the ones; for example m1 pairs with 1225/1296, which is about
            // 0.945216.
            const Rational exact = inverse[i][j + 1];
            const float value = stored[i * 2 + j];
            EXPECT_EQ(value, shown[i * 2 + j]);
            const double error =
                std::abs(double(value) - double(exact.numerator) / exact.denominator);
            // The bound is half the gap from value to the next float toward 10, so value must be
            // the nearest float to the fraction.
            EXPECT_LE(error, std::abs(double(std::nextafter(value, 10.0f)) - double(value)) / 2);
        }
}

// YIQK to CMYK inverts CMYK to YIQK: exactly on unquantised YIQK values
// (float samples, negative I and Q included), and through 8-bit YIQK within
// what its truncations allow: up to 1 in each of Y, I and Q moves an ink by
// up to 2.6 before the halved inks are doubled back.
TEST(ColorConversion, CmykThroughYiqkAndBack) {
    const PixelLayout cmyk = layoutOf(CS::cmyk);
    const PixelLayout yiqk = layoutOf(CS::yiqk);
    const PixelLayout yiqkFloat = layoutOf(CS::yiqk, SampleType::float32, 8);
    int quantised = 0;
    int worst = 0;
    double total = 0;
    // A step of 17 over C, M and Y and a step of 85 over K give 16 * 16 * 16 * 4 = 16384 test
    // points.
    for (int c = 0; c < 256; c += 17)
        for (int m = 0; m < 256; m += 17)
            for (int y = 0; y < 256; y += 17)
                for (int k = 0; k < 256; k += 85) {
                    SCOPED_TRACE(testing::Message() << c << "," << m << "," << y << "," << k);
                    const Bytes original = {uint8_t(c), uint8_t(m), uint8_t(y), uint8_t(k)};
                    // Computes the unquantised YIQK values in double; as float samples with 8 bits
                    // they must convert back to the original inks within 1.
                    const double luma = 255 - 0.5 * k - 0.15 * c - 0.3 * m - 0.05 * y;
                    const double i = 0.14 * m + 0.16 * y - 0.3 * c;
                    const double q = 0.265 * m - 0.105 * c - 0.16 * y;
                    const std::vector<float> exact = {float(luma), float(i), float(q),
                                                      float(std::min({c, m, y}))};
                    const Bytes fromExact = convertRow(cmyk, yiqkFloat, exact);
                    for (size_t band = 0; band < 4; ++band)
                        ASSERT_NEAR(fromExact[band], original[band], 1) << "band " << band;
                    // Negative I and Q do not survive 8-bit YIQK.
                    if (i < 1 || q < 1)
                        continue;
                    const Bytes back = convertRow(cmyk, yiqk, convertRow(yiqk, cmyk, original));
                    for (size_t band = 0; band < 4; ++band) {
                        const int error = std::abs(back[band] - original[band]);
                        worst = std::max(worst, error);
                        total += error;
                    }
                    ++quantised;
                }
    ASSERT_GT(quantised, 100);
    EXPECT_LE(worst, 6);
    EXPECT_LT(total / (4 * quantised), 2.0);
}

// The generation-2 decoder hands over float YIQ planes one after the other,
// the band map giving each plane's distance from the first.
TEST(ColorConversion, BandSeparatedFloatYiqPlanesToFourBandRgb) {
    const int32_t width = 3, height = 2, plane = width * height;
    std::vector<float> planes(size_t(plane) * 3, 0.0f);
    const float luma[plane] = {0, 50, 100, 150, 200, 255};
    for (int i = 0; i < plane; ++i)
        planes[size_t(i)] = luma[i];
    planes[size_t(plane) + 5] = 20.0f; // I of the last pixel
    PixelLayout source(PixelLayout::bandSeparated, ColorSpace(CS::yiq), SampleType::float32);
    source.setBitsPerSample(8);
    // Band map entries are sample distances from the first plane: 0, 6 and 12.
    const int32_t offsets[] = {0, plane, 2 * plane};
    source.setBandMap(offsets);
    PixelLayout destination = layoutOf(CS::rgb);
    destination.setBandCount(4);

    registerColorTransformers();
    const auto transformer = findColorTransformer(destination, source);
    ASSERT_TRUE(transformer);
    // The output is prefilled with test::canary so the test can check that the fourth band of each
    // pixel is never written.
    Bytes out(size_t(plane) * 4, test::canary);
    // Both strides are width * 4: a row of floats in one plane, and a row of four-byte RGB pixels.
    transformer->setSource(planes.data(), Dimensions(width, height), width * 4, source);
    transformer->setDestination(out.data(), Dimensions(width, height), width * 4, destination);
    transformer->transform();
    for (int i = 0; i < plane - 1; ++i) {
        SCOPED_TRACE(i);
        // Grey pixels round half up and are capped at 255, for example 50 gives 50 and 255 stays
        // 255.
        const uint8_t v = uint8_t(std::min(255.0f, luma[i] + 0.5f));
        EXPECT_EQ(out[size_t(i) * 4], v);
        EXPECT_EQ(out[size_t(i) * 4 + 1], v);
        EXPECT_EQ(out[size_t(i) * 4 + 2], v);
        EXPECT_EQ(out[size_t(i) * 4 + 3], test::canary);
    }
    const size_t last = size_t(plane - 1) * 4;
    EXPECT_EQ(out[last], 255);                                      // 255 + 18.9
    EXPECT_EQ(out[last + 1], uint8_t(255 - 20 * 0.28935185 + 0.5)); // 249
    EXPECT_EQ(out[last + 2], uint8_t(255 - 20 * 1.09953701 + 0.5)); // 233
}

} // namespace
} // namespace Quillmark
