// libtiff's own LZW is the peer: its strips decode to its pixels, and the
// encoder writes the very bytes libtiff writes.
#include "codec_runner.h"
#include "libtiff_lzw.h"
#include "lzw_code_packer.h"
#include "lzw_decoder.h"
#include "lzw_encoder.h"
#include "reference_lzw_encoder.h"
#include "sample_images.h"

#include <gtest/gtest.h>

using namespace lzwtest;
using pxlzw::LzwDecoder;
using pxlzw::LzwEncoder;

namespace {

constexpr unsigned kTiff = 0, kPredictor = 1, kLsbFirst = 3;

struct OracleCase {
    std::string what;
    StripLayout layout;
    std::vector<uint8_t> pixels;
};

RowShape shapeOf(const StripLayout& layout) {
    return {static_cast<int>(layout.width), layout.samples * layout.bitsPerSample,
            static_cast<int>(layout.rows)};
}

// Smooth, text-like, random, mixed and document-like data; 1 and 3 samples; several widths;
// strips large enough for many table clears and ratio checks.
std::vector<OracleCase> oracleCases() {
    std::vector<OracleCase> cases;
    const struct {
        uint32_t width;
        uint32_t rows;
        uint16_t samples;
    } shapes[] = {{1, 3000, 1}, {7, 900, 3}, {333, 120, 1}, {1000, 40, 3}, {4000, 20, 1}};
    uint32_t seed = 1;
    for (const auto& s : shapes) {
        const size_t bytes = size_t{s.width} * s.rows * s.samples;
        const std::vector<uint8_t> kinds[] = {
            imageLikeBytes(s.width, s.rows, s.samples, seed),
            textLikeBytes(bytes, seed + 1),
            randomBytes(bytes, seed + 2),
            [&] { // smooth first half, random second: the ratio check clears
                std::vector<uint8_t> m = imageLikeBytes(s.width, s.rows, s.samples, seed + 3);
                const std::vector<uint8_t> r = randomBytes(bytes / 2, seed + 4);
                std::copy(r.begin(), r.end(), m.begin() + static_cast<ptrdiff_t>(bytes - r.size()));
                return m;
            }(),
            // Screenshots and diagrams: long matches, few codes.
            documentLikeBytes(s.width, s.rows, s.samples, seed + 5),
        };
        const char* names[] = {"image", "text", "random", "mixed", "document"};
        for (int k = 0; k < 5; ++k) {
            for (const bool predictor : {false, true}) {
                StripLayout layout{s.width, s.rows, s.samples, 8, predictor};
                cases.push_back({std::string(names[k]) + " " + std::to_string(s.width) + "x" +
                                     std::to_string(s.samples) + (predictor ? " predictor" : ""),
                                 layout, kinds[k]});
            }
        }
        seed += 10;
    }
    // Bitonal rows, no predictor.
    cases.push_back({"bitonal", {1001, 200, 1, 1, false}, randomBytes(126 * 200, 99)});
    return cases;
}

} // namespace

TEST(LzwAgainstLibtiff, DecodesLibtiffStripsToLibtiffsPixels) {
    for (const OracleCase& c : oracleCases()) {
        const std::vector<uint8_t> strip = libtiffEncodeStrip(c.layout, c.pixels);
        const auto expected = libtiffDecodeStrip(c.layout, strip);
        ASSERT_TRUE(expected.has_value()) << c.what;
        ASSERT_EQ(*expected, c.pixels) << c.what;
        LzwDecoder decoder(c.layout.predictor ? kPredictor : kTiff);
        const Decoded d = decodeRows(decoder, strip, shapeOf(c.layout));
        EXPECT_TRUE(d.complete) << c.what;
        EXPECT_EQ(d.bytes, *expected) << c.what;
    }
}

TEST(LzwAgainstLibtiff, EncodesTheBytesLibtiffWrites) {
    for (const OracleCase& c : oracleCases()) {
        const std::vector<uint8_t> expected = libtiffEncodeStrip(c.layout, c.pixels);
        LzwEncoder encoder(c.layout.predictor ? kPredictor : kTiff);
        const auto strip = encodeRows(encoder, c.pixels, shapeOf(c.layout));
        ASSERT_TRUE(strip.has_value()) << c.what;
        EXPECT_EQ(strip->size(), expected.size()) << c.what;
        EXPECT_TRUE(*strip == expected) << c.what;
    }
}

TEST(LzwAgainstLibtiff, EncodesTheBytesLibtiffWritesForDocuments) {
    // Screenshots and diagrams large enough that the table fills several
    // times at long strings (ratios far above 10:1), and decodes back.
    const StripLayout layouts[] = {{800, 600, 3, 8, false},
                                   {800, 600, 3, 8, true},
                                   {1201, 500, 1, 8, false},
                                   {1201, 500, 1, 8, true},
                                   {640, 400, 4, 8, true}};
    uint32_t seed = 40;
    for (const StripLayout& layout : layouts) {
        const std::vector<uint8_t> pixels =
            documentLikeBytes(layout.width, layout.rows, layout.samples, seed++);
        const std::vector<uint8_t> expected = libtiffEncodeStrip(layout, pixels);
        EXPECT_LT(expected.size() * 10, pixels.size()) << layout.width;
        LzwEncoder encoder(layout.predictor ? kPredictor : kTiff);
        const auto strip = encodeRows(encoder, pixels, shapeOf(layout));
        ASSERT_TRUE(strip.has_value()) << layout.width;
        EXPECT_TRUE(*strip == expected) << layout.width << (layout.predictor ? " predictor" : "");
        LzwDecoder decoder(layout.predictor ? kPredictor : kTiff);
        EXPECT_EQ(decodeRows(decoder, expected, shapeOf(layout)).bytes, pixels) << layout.width;
    }
}

TEST(LzwAgainstLibtiff, EncodesTheBytesLibtiffWritesForEveryShortLength) {
    // Random strips from 3800 to 4300 bytes: one of them ends just as the
    // table fills, where the last codes change.
    const std::vector<uint8_t> noise = randomBytes(4300, 5);
    for (uint32_t length = 3800; length <= 4300; ++length) {
        const std::vector<uint8_t> pixels(noise.begin(), noise.begin() + length);
        const StripLayout layout{length, 1, 1, 8, false};
        LzwEncoder encoder(kTiff);
        const auto strip = encodeRows(encoder, pixels, shapeOf(layout));
        ASSERT_TRUE(strip.has_value()) << length;
        ASSERT_TRUE(*strip == libtiffEncodeStrip(layout, pixels)) << length;
    }
}

TEST(LzwAgainstLibtiff, StripWithoutEndCodeDecodesAsLibtiffDecodes) {
    // Cut off the END code (and what follows it): libtiff keeps every code
    // that still has all its bits.
    const std::vector<uint8_t> pixels = textLikeBytes(2000, 8);
    std::vector<Code> codes = referenceLzwCodes(pixels, {});
    codes.pop_back();
    for (const size_t cut : {size_t{0}, size_t{1}}) {
        std::vector<uint8_t> strip = packCodes(codes, BitOrder::MsbFirst);
        strip.resize(strip.size() - cut);
        const StripLayout layout{2000, 1, 1, 8, false};
        const auto expected = libtiffDecodeStrip(layout, strip);
        LzwDecoder decoder(kTiff);
        const Decoded d = decodeRows(decoder, strip, shapeOf(layout));
        if (expected) {
            EXPECT_TRUE(d.complete) << cut;
            EXPECT_EQ(d.bytes, *expected) << cut;
        } else {
            EXPECT_FALSE(d.complete) << cut;
        }
    }
}

TEST(LzwAgainstLibtiff, OldStyleLeastSignificantBitFirstStrips) {
    // Old-style TIFF LZW: codes least significant bit first, no early change.
    // libtiff recognises it by its first bytes and decodes it too.
    for (const auto& pixels :
         {imageLikeBytes(500, 60, 1, 71), randomBytes(30000, 72), textLikeBytes(30000, 73)}) {
        const std::vector<uint8_t> strip = referenceLzwEncode(pixels, {BitOrder::LsbFirst, false});
        const StripLayout layout{500, 60, 1, 8, false};
        const auto expected = libtiffDecodeStrip(layout, strip);
        ASSERT_TRUE(expected.has_value());
        ASSERT_EQ(*expected, pixels);
        LzwDecoder decoder(kLsbFirst);
        const Decoded d = decodeRows(decoder, strip, shapeOf(layout));
        EXPECT_TRUE(d.complete);
        EXPECT_EQ(d.bytes, pixels);
    }
}
