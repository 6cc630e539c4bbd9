/*
 * Tests the LZW encoder the way the host drives it: short strips are compared byte for byte with
 * packed code lists, longer ones with a plain reference encoder, and every variant and row shape
 * must decode back to its pixels. Other tests call begin, setData, processRow and end by hand to
 * check the output bound, a full buffer, final codes that do not fit, a buffer swapped between
 * rows, and calls out of order. Each strip needs begin and an output buffer from setData before
 * its first row; end closes it.
 */
#include "codec_runner.h"
#include "lzw_code_packer.h"
#include "lzw_decoder.h"
#include "lzw_encoder.h"
#include "reference_lzw_encoder.h"
#include "sample_images.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace lzwtest;
using pxlzw::LzwDecoder;
using pxlzw::LzwEncoder;

namespace {

// The same variant number builds the matching decoder, so the round trip undoes the same predictor
// and width rule.
constexpr unsigned kTiff = 0, kPredictor = 1, kNoEarlyChange = 2;

// A call that answered 0 records a failure here and gives an empty vector, so the caller's
// comparison fails as well instead of throwing on a missing value.
std::vector<uint8_t> encodeOrFail(unsigned variant, const std::vector<uint8_t>& pixels,
                                  RowShape shape) {
    LzwEncoder encoder(variant);
    auto out = encodeRows(encoder, pixels, shape);
    EXPECT_TRUE(out.has_value());
    return out.value_or(std::vector<uint8_t>{});
}

} // namespace

TEST(LzwEncoder, ShortRowGivesItsCodesWithTheLastPartlyFilledByte) {
    // CLEAR, 65, 66, 258, END in 9 bits: 45 bits, so 6 bytes.
    EXPECT_EQ(encodeOrFail(kTiff, {65, 66, 65, 66}, {4, 8, 1}),
              packCodes({256, 65, 66, 258, 257}, 9, BitOrder::MsbFirst));
}

TEST(LzwEncoder, EmptyStripIsOneEndCode) {
    LzwEncoder encoder(kTiff);
    // maxOutputSize(0) is 16, which is room for the lone END code.
    std::vector<uint8_t> out(encoder.maxOutputSize(0));
    encoder.begin(0, 8);
    encoder.setData(out.data(), static_cast<int>(out.size()));
    uint8_t none = 0;
    // A strip with rows of zero bytes still takes its one row and answers 1.
    EXPECT_EQ(encoder.processRow(&none), 1);
    const int left = encoder.end();
    // end answers the bytes left unused, so trimming that many leaves only what was written.
    out.resize(out.size() - static_cast<size_t>(left));
    EXPECT_EQ(out, packCodes({257}, 9, BitOrder::MsbFirst));
}

TEST(LzwEncoder, MatchesAPlainLzwEncoderBelowTheRatioCheck) {
    // Below 10000 input bytes only the table-full clear happens, so a plain
    // encoder gives the same codes: the width steps (one code later without
    // early change), the CLEAR at 12 bits after 3836 new strings, the END
    // width.
    for (const size_t length : {1u, 2u, 600u, 3000u, 9000u}) {
        // The seed is the length, so each length gets different data.
        const std::vector<uint8_t> pixels = randomBytes(length, static_cast<uint32_t>(length));
        for (const unsigned variant : {kTiff, kNoEarlyChange}) {
            ReferenceLzwOptions options;
            options.earlyChange = variant == kTiff;
            const RowShape shape{static_cast<int>(length), 8, 1};
            EXPECT_EQ(encodeOrFail(variant, pixels, shape), referenceLzwEncode(pixels, options))
                << length << " " << variant;
        }
    }
    // 9000 random bytes fill the table: the codes hold a CLEAR at 12 bits.
    const std::vector<Code> codes = referenceLzwCodes(randomBytes(9000, 9000), {});
    // Skipping the first code passes over the opening CLEAR, so only a later CLEAR can match.
    EXPECT_TRUE(std::any_of(codes.begin() + 1, codes.end(),
                            [](const Code& c) { return c.value == 256 && c.width == 12; }));
}

TEST(LzwEncoder, RoundTripsEveryVariantAndRowShape) {
    // Row bytes come from RowShape::rowBytes: the bitonal case has (100 * 1 + 7) / 8 = 13 bytes
    // per row, hence 13 * 40 pixels; the 24-bit image has 903 bytes per row.
    const struct {
        const char* what;
        std::vector<uint8_t> pixels;
        RowShape shape;
    } cases[] = {
        {"image 3 x 8 bit", imageLikeBytes(301, 70, 3, 1), {301, 24, 70}},
        {"image 1 x 8 bit", imageLikeBytes(1000, 90, 1, 2), {1000, 8, 90}},
        {"text", textLikeBytes(64000, 3), {640, 8, 100}},
        {"random", randomBytes(50000, 4), {500, 8, 100}},
        {"bitonal", randomBytes(13 * 40, 5), {100, 1, 40}},
        {"one-byte rows", randomBytes(300, 6), {1, 8, 300}},
    };
    for (const auto& c : cases) {
        for (const unsigned variant : {kTiff, kPredictor, kNoEarlyChange}) {
            const std::vector<uint8_t> strip = encodeOrFail(variant, c.pixels, c.shape);
            LzwDecoder decoder(variant);
            const Decoded d = decodeRows(decoder, strip, c.shape);
            EXPECT_TRUE(d.complete) << c.what << " " << variant;
            EXPECT_EQ(d.bytes, c.pixels) << c.what << " " << variant;
        }
    }
}

// processRow gets the caller's buffer, and the predicted differences must be built elsewhere, not
// written over it.
TEST(LzwEncoder, PredictorLeavesTheCallersRowAlone) {
    const std::vector<uint8_t> original = imageLikeBytes(50, 1, 3, 8);
    std::vector<uint8_t> row = original;
    std::vector<uint8_t> out(1000);
    LzwEncoder encoder(kPredictor);
    encoder.begin(50, 24);
    encoder.setData(out.data(), static_cast<int>(out.size()));
    ASSERT_EQ(encoder.processRow(row.data()), 1);
    EXPECT_EQ(row, original);
    // A positive answer means the final codes fit in the 1000 bytes with some left.
    EXPECT_GT(encoder.end(), 0);
}

TEST(LzwEncoder, PredictorStoresDifferences) {
    // 10, 20, 30, 11, 22, 33 with 3 bytes per pixel: 10, 20, 30, 1, 2, 3.
    EXPECT_EQ(encodeOrFail(kPredictor, {10, 20, 30, 11, 22, 33}, {2, 24, 1}),
              packCodes({256, 10, 20, 30, 1, 2, 3, 257}, 9, BitOrder::MsbFirst));
}

TEST(LzwEncoder, MaxOutputSizeIsATrueBound) {
    LzwEncoder encoder(kTiff);
    // Negative sizes give 0, and a size whose bound would overflow int is capped at INT_MAX.
    EXPECT_EQ(encoder.maxOutputSize(100), 166);
    EXPECT_EQ(encoder.maxOutputSize(3), 20);
    EXPECT_EQ(encoder.maxOutputSize(0), 16);
    EXPECT_EQ(encoder.maxOutputSize(-5), 0);
    EXPECT_EQ(encoder.maxOutputSize(2000000000), INT_MAX);
    // 1 MB of random data, row by row, fits for every variant.
    const std::vector<uint8_t> noise = randomBytes(1 << 20, 21);
    for (const unsigned variant : {kTiff, kPredictor, kNoEarlyChange}) {
        const std::vector<uint8_t> strip = encodeOrFail(variant, noise, {1024, 8, 1024});
        EXPECT_GT(strip.size(), noise.size()) << variant; // random data grows
        // The bound comes from the TIFF encoder made above and is used for every variant's strip.
        EXPECT_LT(strip.size(), static_cast<size_t>(encoder.maxOutputSize(1 << 20)));
    }
}

TEST(LzwEncoder, FullOutputAnswersZeroAndWritesNothingBeyond) {
    const std::vector<uint8_t> noise = randomBytes(4000, 31);
    // Each capacity is below what 4000 random bytes need, since random data grows, so some row
    // must answer 0 before the ten rows are done.
    for (const int capacity : {0, 1, 7, 100, 3000}) {
        LzwEncoder encoder(kTiff);
        // The 64 bytes of 0xA5 past the capacity catch any write beyond what setData allowed.
        std::vector<uint8_t> out(static_cast<size_t>(capacity) + 64, 0xA5);
        encoder.begin(400, 8);
        encoder.setData(out.data(), capacity);
        std::vector<uint8_t> row(400);
        int answered = 1;
        for (int r = 0; r < 10 && answered; ++r) {
            std::copy_n(noise.begin() + r * 400, 400, row.begin());
            answered = encoder.processRow(row.data());
        }
        EXPECT_EQ(answered, 0) << capacity;
        // Once a row has failed, later rows and end keep answering 0.
        EXPECT_EQ(encoder.processRow(row.data()), 0) << capacity;
        EXPECT_EQ(encoder.end(), 0) << capacity;
        EXPECT_TRUE(std::all_of(out.begin() + capacity, out.end(), [](uint8_t b) {
            return b == 0xA5;
        })) << capacity;
    }
}

TEST(LzwEncoder, EndThatDoesNotFitAnswersZero) {
    // The rows fit; the final codes do not.
    for (int capacity = 1; capacity <= 6; ++capacity) {
        std::vector<uint8_t> out(static_cast<size_t>(capacity));
        std::vector<uint8_t> row = {65, 66, 65, 66};
        LzwEncoder encoder(kTiff);
        encoder.begin(4, 8);
        encoder.setData(out.data(), capacity);
        const int rowAnswer = encoder.processRow(row.data());
        const int endAnswer = encoder.end();
        // The 6-byte strip needs 6 bytes and the one kept free.
        EXPECT_EQ(endAnswer, 0) << capacity << " " << rowAnswer;
    }
    std::vector<uint8_t> out(7);
    std::vector<uint8_t> row = {65, 66, 65, 66};
    LzwEncoder encoder(kTiff);
    encoder.begin(4, 8);
    encoder.setData(out.data(), 7);
    ASSERT_EQ(encoder.processRow(row.data()), 1);
    // Of the 7 bytes, one is left over: the one kept free.
    EXPECT_EQ(encoder.end(), 1);
}

TEST(LzwEncoder, NewBufferBetweenRowsContinuesTheStrip) {
    const std::vector<uint8_t> pixels = imageLikeBytes(200, 60, 1, 41);
    const std::vector<uint8_t> whole = encodeOrFail(kTiff, pixels, {200, 8, 60});

    LzwEncoder encoder(kTiff);
    encoder.begin(200, 8);
    std::vector<uint8_t> joined;
    // One buffer sized for a single row's bound is handed over again after every row.
    std::vector<uint8_t> buffer(static_cast<size_t>(encoder.maxOutputSize(200)));
    encoder.setData(buffer.data(), static_cast<int>(buffer.size()));
    std::vector<uint8_t> row(200);
    for (int r = 0; r < 60; ++r) {
        std::copy_n(pixels.begin() + r * 200, 200, row.begin());
        ASSERT_EQ(encoder.processRow(row.data()), 1);
        // byteCount reports the bytes still free, so the used part is the size minus that.
        const size_t used = buffer.size() - static_cast<size_t>(encoder.byteCount());
        joined.insert(joined.end(), buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(used));
        // Overwriting with 0xEE means that any byte the encoder read back from the old buffer,
        // such as a partly filled last byte, would spoil the joined strip.
        std::fill(buffer.begin(), buffer.end(), 0xEE);
        encoder.setData(buffer.data(), static_cast<int>(buffer.size()));
    }
    // end writes the last codes into the fresh buffer and answers what it left free.
    const int left = encoder.end();
    ASSERT_GT(left, 0);
    joined.insert(joined.end(), buffer.begin(),
                  buffer.begin() + static_cast<ptrdiff_t>(buffer.size() - left));
    EXPECT_EQ(joined, whole);
}

TEST(LzwEncoder, CallsOutsideAStripAnswerZero) {
    LzwEncoder encoder(kTiff);
    uint8_t row[4] = {1, 2, 3, 4};
    // Before begin, neither a row nor end is accepted.
    EXPECT_EQ(encoder.processRow(row), 0);
    EXPECT_EQ(encoder.end(), 0);
    std::vector<uint8_t> out(64);
    encoder.begin(4, 8);
    encoder.setData(out.data(), 64);
    ASSERT_EQ(encoder.processRow(row), 1);
    EXPECT_GT(encoder.end(), 0);
    // After end, a new strip needs begin.
    EXPECT_EQ(encoder.processRow(row), 0);
    EXPECT_EQ(encoder.end(), 0);
}

// The copy from clone keeps the variant's name and its encoder role.
TEST(LzwEncoder, ReportsItsVariant) {
    LzwEncoder encoder(kPredictor);
    EXPECT_STREQ(encoder.name(), "TIFF LZW PREDICTOR");
    EXPECT_EQ(encoder.isDecoder(), 0);
    EXPECT_EQ(encoder.extra9(0), 1);
    std::unique_ptr<PxCodecInterface> copy(encoder.clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->name(), "TIFF LZW PREDICTOR");
    EXPECT_EQ(copy->isDecoder(), 0);
}
