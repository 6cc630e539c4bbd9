// LZW without early change (variant "LZW") against qpdf's LZWDecode with
// EarlyChange 0, a decoder written independently of libtiff's.
#include "codec_runner.h"
#include "lzw_code_packer.h"
#include "lzw_decoder.h"
#include "lzw_encoder.h"
#include "qpdf_lzw.h"
#include "reference_lzw_encoder.h"
#include "sample_images.h"

#include <gtest/gtest.h>

using namespace lzwtest;
using pxlzw::LzwDecoder;
using pxlzw::LzwEncoder;

namespace {

// Variant 2, the one named "LZW".
constexpr unsigned kNoEarlyChange = 2;

class LzwAgainstQpdf : public ::testing::Test {
protected:
    // The whole test is skipped, with the reason given, when the qpdf reference is not available.
    void SetUp() override {
        const std::string reason = qpdfMissingReason();
        if (!reason.empty())
            GTEST_SKIP() << reason;
    }
};

struct Sample {
    const char* what;
    std::vector<uint8_t> bytes;
};

std::vector<Sample> samples() {
    // Long enough for the table to fill and the ratio check to clear it.
    return {{"image", imageLikeBytes(700, 100, 3, 51)},
            {"text", textLikeBytes(90000, 52)},
            {"random", randomBytes(60000, 53)},
            {"short", {7, 7, 7, 7, 7, 7, 7}},
            {"one byte", {42}}};
}

} // namespace

TEST_F(LzwAgainstQpdf, QpdfDecodesOurStrips) {
    for (const Sample& s : samples()) {
        LzwEncoder encoder(kNoEarlyChange);
        // The whole sample is encoded as one row of 8-bit pixels, its width the sample's length.
        const auto strip = encodeRows(encoder, s.bytes, {static_cast<int>(s.bytes.size()), 8, 1});
        ASSERT_TRUE(strip.has_value()) << s.what;
        const auto decoded = qpdfDecodeLzw(*strip, false);
        ASSERT_TRUE(decoded.has_value()) << s.what;
        EXPECT_EQ(*decoded, s.bytes) << s.what;
    }
}

TEST_F(LzwAgainstQpdf, WeDecodeWhatQpdfDecodes) {
    for (const Sample& s : samples()) {
        const std::vector<uint8_t> strip = referenceLzwEncode(s.bytes, {BitOrder::MsbFirst, false});
        const auto expected = qpdfDecodeLzw(strip, false);
        ASSERT_TRUE(expected.has_value()) << s.what;
        // qpdf must first give back the sample from the reference strip, so a later mismatch
        // points at our decoder rather than at the strip.
        ASSERT_EQ(*expected, s.bytes) << s.what;
        LzwDecoder decoder(kNoEarlyChange);
        const Decoded d = decodeRows(decoder, strip, {static_cast<int>(s.bytes.size()), 8, 1});
        EXPECT_TRUE(d.complete) << s.what;
        EXPECT_EQ(d.bytes, *expected) << s.what;
    }
}

// Trace: A and B are output and 258 = AB is added; 258 outputs AB and adds 259 = BA; 260 is not
// yet defined, so it is the previous string plus its own first byte, ABA; that gives A B AB ABA,
// seven bytes.
TEST(LzwWithoutEarlyChange, HandComputedStrip) {
    // "ABABABA": CLEAR A B 258(AB) 260(ABA) END, 9 bits each.
    const std::vector<uint8_t> strip =
        packCodes({256, 65, 66, 258, 260, 257}, 9, BitOrder::MsbFirst);
    LzwDecoder decoder(kNoEarlyChange);
    const Decoded d = decodeRows(decoder, strip, {7, 8, 1});
    EXPECT_TRUE(d.complete);
    EXPECT_EQ(d.bytes, (std::vector<uint8_t>{65, 66, 65, 66, 65, 66, 65}));
    LzwEncoder encoder(kNoEarlyChange);
    // The encoder must reproduce the exact code stream, clear and end codes included.
    EXPECT_EQ(encodeRows(encoder, d.bytes, {7, 8, 1}), strip);
}
