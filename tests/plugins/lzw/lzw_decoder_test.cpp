#include "codec_runner.h"
#include "lzw_code_packer.h"
#include "lzw_decoder.h"
#include "reference_lzw_encoder.h"
#include "sample_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace lzwtest;
using pxlzw::LzwDecoder;

namespace {

constexpr unsigned kTiff = 0, kPredictor = 1, kNoEarlyChange = 2, kLsbFirst = 3;
constexpr unsigned kClear = 256, kEnd = 257;

// CLEAR, 65, 66, 258, END in 9-bit codes, most significant bit first.
const std::vector<uint8_t> kAbab = {0x80, 0x10, 0x48, 0x50, 0x28, 0x08};

std::vector<uint8_t> bytesOf(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(static_cast<uint8_t>(v));
    return out;
}

// Width of the k-th code after a CLEAR (k from 1) as a decoder reads it: the
// decoder's next code is 258 + (k - 2) then, and the width grows once the
// next code passes 2^w - 2 (early change) or 2^w - 1.
unsigned decoderWidth(unsigned k, bool earlyChange) {
    const unsigned next = std::min(258u + (k >= 2 ? k - 2 : 0), 4096u);
    unsigned w = 9;
    while (w < 12 && next > (1u << w) - (earlyChange ? 2 : 1))
        ++w;
    return w;
}

// CLEAR followed by `literals` as codes of the widths a decoder expects.
std::vector<Code> literalCodes(const std::vector<uint8_t>& literals, bool earlyChange) {
    std::vector<Code> codes{{kClear, 9}};
    for (size_t i = 0; i < literals.size(); ++i)
        codes.push_back({literals[i], decoderWidth(static_cast<unsigned>(i + 1), earlyChange)});
    return codes;
}

} // namespace

TEST(LzwDecoder, ShortStripDecodesToItsString) {
    EXPECT_EQ(packCodes({kClear, 65, 66, 258, kEnd}, 9, BitOrder::MsbFirst), kAbab);
    LzwDecoder decoder(kTiff);
    const Decoded d = decodeRows(decoder, kAbab, {4, 8, 1});
    EXPECT_TRUE(d.complete);
    EXPECT_EQ(d.bytes, bytesOf({65, 66, 65, 66}));
}

TEST(LzwDecoder, StringAcrossRowsContinuesInTheNextRow) {
    LzwDecoder decoder(kTiff);
    std::vector<uint8_t> data = kAbab;
    decoder.begin(3, 8);
    decoder.setData(data.data(), static_cast<int>(data.size()));
    uint8_t row[3] = {};
    ASSERT_EQ(decoder.processRow(row), 1);
    EXPECT_EQ(std::vector<uint8_t>(row, row + 3), bytesOf({65, 66, 65}));
    // The held 66 comes first; then the data ends before the row is full.
    std::memset(row, 0, sizeof row);
    EXPECT_EQ(decoder.processRow(row), 0);
    EXPECT_EQ(row[0], 66);
}

TEST(LzwDecoder, StringOfEightBytesThatEndsTheStripFillsTheLastRow) {
    // 'a', then the codes 258..264 as each is being defined ("aa" up to 8
    // a's), then 264 again: a defined string of 8 bytes at the last 8 bytes
    // of the strip, written by the one-store way. END follows at once.
    std::vector<unsigned> codes{kClear, 'a'};
    for (unsigned c = 258; c <= 264; ++c)
        codes.push_back(c);
    codes.push_back(264);
    const std::vector<uint8_t> withoutEnd = packCodes(codes, 9, BitOrder::MsbFirst);
    codes.push_back(kEnd);
    const std::vector<uint8_t> withEnd = packCodes(codes, 9, BitOrder::MsbFirst);
    const std::vector<uint8_t> as(44, 'a');
    for (const auto& data : {withEnd, withoutEnd}) {
        // One row of 44 bytes, two of 22, four of 11: the last one always
        // ends with the 8-byte string.
        for (const int width : {44, 22, 11}) {
            LzwDecoder decoder(kTiff);
            const Decoded d = decodeRows(decoder, data, {width, 8, 44 / width});
            EXPECT_TRUE(d.complete) << width;
            EXPECT_EQ(d.bytes, as) << width;
        }
        // The predictor is undone in that row too.
        LzwDecoder predicted(kPredictor);
        const Decoded p = decodeRows(predicted, data, {44, 8, 1});
        ASSERT_TRUE(p.complete);
        for (size_t i = 0; i < 44; ++i)
            EXPECT_EQ(p.bytes[i], uint8_t('a' * (i + 1))) << i;
    }
}

TEST(LzwDecoder, CodeWidthGrowsWhereEachVariantExpects) {
    // 700 literals need widths 9 and 10; the switch sits one code later
    // without early change.
    std::vector<uint8_t> literals(700);
    for (size_t i = 0; i < literals.size(); ++i)
        literals[i] = static_cast<uint8_t>(i * 7);
    for (const bool early : {true, false}) {
        std::vector<Code> codes = literalCodes(literals, early);
        const unsigned endWidth = decoderWidth(static_cast<unsigned>(literals.size() + 1), early);
        codes.push_back({kEnd, endWidth});
        LzwDecoder decoder(early ? kTiff : kNoEarlyChange);
        const Decoded d = decodeRows(decoder, packCodes(codes, BitOrder::MsbFirst), {700, 8, 1});
        EXPECT_TRUE(d.complete) << early;
        EXPECT_EQ(d.bytes, literals) << early;
    }
    // The first 10-bit code comes after 254 codes with early change, 255 without.
    EXPECT_EQ(decoderWidth(254, true), 9u);
    EXPECT_EQ(decoderWidth(255, true), 10u);
    EXPECT_EQ(decoderWidth(255, false), 9u);
    EXPECT_EQ(decoderWidth(256, false), 10u);
}

TEST(LzwDecoder, FullTableWithoutClearKeepsDecodingAtTwelveBits) {
    // Some writers let the table fill and go on without CLEAR.
    std::vector<uint8_t> literals = randomBytes(5000, 7);
    std::vector<Code> codes = literalCodes(literals, true);
    codes.push_back({kEnd, 12});
    LzwDecoder decoder(kTiff);
    const Decoded d = decodeRows(decoder, packCodes(codes, BitOrder::MsbFirst), {5000, 8, 1});
    EXPECT_TRUE(d.complete);
    EXPECT_EQ(d.bytes, literals);
}

TEST(LzwDecoder, EveryRowLengthFromOneToSevenGivesTheSameBytes) {
    // 8400 bytes divide into rows of 1 to 7 bytes.
    const std::vector<uint8_t> pixels = [] {
        std::vector<uint8_t> p = textLikeBytes(4200, 3);
        std::vector<uint8_t> r = randomBytes(4200, 4);
        p.insert(p.end(), r.begin(), r.end());
        return p;
    }();
    for (const unsigned variant : {kTiff, kNoEarlyChange, kLsbFirst}) {
        ReferenceLzwOptions options;
        options.earlyChange = variant == kTiff;
        options.order = variant == kLsbFirst ? BitOrder::LsbFirst : BitOrder::MsbFirst;
        const std::vector<uint8_t> strip = referenceLzwEncode(pixels, options);
        LzwDecoder whole(variant);
        const Decoded one = decodeRows(whole, strip, {8400, 8, 1});
        ASSERT_TRUE(one.complete) << variant;
        EXPECT_EQ(one.bytes, pixels) << variant;
        for (int rowLength = 1; rowLength <= 7; ++rowLength) {
            LzwDecoder decoder(variant);
            const Decoded rows = decodeRows(decoder, strip, {rowLength, 8, 8400 / rowLength});
            EXPECT_TRUE(rows.complete) << variant << " " << rowLength;
            EXPECT_EQ(rows.bytes, one.bytes) << variant << " " << rowLength;
        }
    }
}

TEST(LzwDecoder, LeastSignificantBitFirstPacking) {
    const std::vector<uint8_t> strip =
        packCodes({kClear, 65, 66, 258, kEnd}, 9, BitOrder::LsbFirst);
    LzwDecoder decoder(kLsbFirst);
    const Decoded d = decodeRows(decoder, strip, {4, 8, 1});
    EXPECT_TRUE(d.complete);
    EXPECT_EQ(d.bytes, bytesOf({65, 66, 65, 66}));
}

TEST(LzwDecoder, PredictorAddsTheBytesOnePixelToTheLeft) {
    // 3 bytes per pixel: the first pixel stays, each later byte adds the one
    // three places before it.
    const std::vector<uint8_t> strip =
        packCodes({kClear, 10, 20, 30, 1, 2, 3, 1, 1, 1, kEnd}, 9, BitOrder::MsbFirst);
    LzwDecoder decoder(kPredictor);
    const Decoded d = decodeRows(decoder, strip, {3, 24, 1});
    EXPECT_TRUE(d.complete);
    EXPECT_EQ(d.bytes, bytesOf({10, 20, 30, 11, 22, 33, 12, 23, 34}));
}

TEST(LzwDecoder, RowTheDataCannotFillIsNotPredicted) {
    std::vector<uint8_t> strip = packCodes({kClear, 5, 5, kEnd}, 9, BitOrder::MsbFirst);
    LzwDecoder decoder(kPredictor);
    decoder.begin(4, 8);
    decoder.setData(strip.data(), static_cast<int>(strip.size()));
    uint8_t row[4] = {};
    EXPECT_EQ(decoder.processRow(row), 0);
    EXPECT_EQ(row[0], 5);
    EXPECT_EQ(row[1], 5);
}

TEST(LzwDecoder, StripWithoutEndCodeKeepsItsLastCode) {
    // The last code fills the data to its final bit: it is still read, and
    // the rows after it answer 0.
    std::vector<uint8_t> strip = packCodes({kClear, 1, 2, 3, 4, 5, 6, 7}, 9, BitOrder::MsbFirst);
    ASSERT_EQ(strip.size(), 9u); // 72 bits, no padding
    LzwDecoder decoder(kTiff);
    const Decoded d = decodeRows(decoder, strip, {7, 8, 1});
    EXPECT_TRUE(d.complete);
    EXPECT_EQ(d.bytes, bytesOf({1, 2, 3, 4, 5, 6, 7}));
}

TEST(LzwDecoder, AfterTheDataEndsEveryRowAnswersZero) {
    // The strip holds exactly two rows; the bytes after END must not be read
    // as codes.
    std::vector<uint8_t> strip =
        packCodes({kClear, 1, 2, kEnd, kClear, 9, 9, 9, 9, kEnd}, 9, BitOrder::MsbFirst);
    LzwDecoder decoder(kTiff);
    decoder.begin(1, 8);
    decoder.setData(strip.data(), static_cast<int>(strip.size()));
    uint8_t row = 0;
    EXPECT_EQ(decoder.processRow(&row), 1);
    EXPECT_EQ(decoder.processRow(&row), 1);
    EXPECT_EQ(decoder.processRow(&row), 0);
    EXPECT_EQ(decoder.processRow(&row), 0);
    // begin starts afresh.
    decoder.begin(2, 8);
    decoder.setData(strip.data(), static_cast<int>(strip.size()));
    uint8_t two[2] = {};
    EXPECT_EQ(decoder.processRow(two), 1);
    EXPECT_EQ(two[1], 2);
}

TEST(LzwDecoder, CraftedStripsEndTheRowWithZero) {
    auto msb = [](std::vector<unsigned> codes) { return packCodes(codes, 9, BitOrder::MsbFirst); };
    const struct {
        const char* what;
        std::vector<uint8_t> strip;
    } cases[] = {
        {"empty data", {}},
        {"one byte", {0x80}},
        {"code beyond the next free code", msb({kClear, 65, 260, kEnd})},
        {"string code first, without CLEAR", msb({258, 65, kEnd})},
        {"string code right after CLEAR", msb({kClear, 300, kEnd})},
        {"END right after CLEAR", msb({kClear, kEnd})},
        {"only CLEARs", msb(std::vector<unsigned>(200, kClear))},
        // A naive decoder links 259 -> 263 and later 263 -> 259.
        {"cycle-forming codes", msb({kClear, 65, 263, 66, 259, 263, 259, 263, kEnd})},
        {"data ends inside the row", msb({kClear, 65, 66})},
    };
    for (const auto& c : cases) {
        for (const unsigned variant : {kTiff, kPredictor, kNoEarlyChange}) {
            LzwDecoder decoder(variant);
            const Decoded d = decodeRows(decoder, c.strip, {64, 8, 2});
            EXPECT_FALSE(d.complete) << c.what << " " << variant;
        }
    }
}

TEST(LzwDecoder, CodesDefinedBeforeClearOrBeginAreUndefinedAgain) {
    // 258 = "AB" and 259 = "BC" are defined, then forgotten; naming 259 again
    // must end the row, not repeat "BC" (which, with the literals after it,
    // would fill the row exactly). The rows are long enough for the decoder's
    // short way.
    auto msb = [](std::vector<unsigned> codes) { return packCodes(codes, 9, BitOrder::MsbFirst); };
    const std::vector<unsigned> eightLiterals = {1, 2, 3, 4, 5, 6, 7, 8};
    auto withLiterals = [&](std::vector<unsigned> codes) {
        codes.insert(codes.end(), eightLiterals.begin(), eightLiterals.end());
        codes.push_back(kEnd);
        return msb(codes);
    };
    for (const unsigned variant : {kTiff, kNoEarlyChange}) {
        LzwDecoder decoder(variant);
        const Decoded afterClear =
            decodeRows(decoder, withLiterals({kClear, 65, 66, 67, kClear, 65, 259}), {14, 8, 1});
        EXPECT_FALSE(afterClear.complete) << variant;

        EXPECT_TRUE(decodeRows(decoder, msb({kClear, 65, 66, 67, kEnd}), {3, 8, 1}).complete)
            << variant;
        const Decoded nextStrip = decodeRows(decoder, withLiterals({65, 259}), {11, 8, 1});
        EXPECT_FALSE(nextStrip.complete) << variant;
    }
}

TEST(LzwDecoder, RandomBytesNeverWriteBeyondTheRow) {
    // Garbage as compressed data; a guard after each row catches stray writes.
    const std::vector<uint8_t> noise = randomBytes(1 << 20, 11);
    for (unsigned variant = 0; variant < 4; ++variant) {
        for (const int rowLength : {1, 13, 4096}) {
            LzwDecoder decoder(variant);
            std::vector<uint8_t> data = noise;
            decoder.begin(rowLength, 8);
            decoder.setData(data.data(), static_cast<int>(data.size()));
            std::vector<uint8_t> row(static_cast<size_t>(rowLength) + 16, 0xA5);
            int rows = 0;
            while (decoder.processRow(row.data()) == 1)
                ++rows;
            EXPECT_LE(static_cast<size_t>(rows) * rowLength, 4096u * 4096u);
            EXPECT_TRUE(std::all_of(row.begin() + rowLength, row.end(),
                                    [](uint8_t b) { return b == 0xA5; }))
                << variant << " " << rowLength;
        }
    }
}

TEST(LzwDecoder, CallsBeforeBeginAndBadArgumentsAnswerZero) {
    LzwDecoder decoder(kTiff);
    uint8_t row[4] = {};
    EXPECT_EQ(decoder.processRow(row), 0);
    decoder.begin(-1, 8);
    EXPECT_EQ(decoder.processRow(row), 0);
    decoder.begin(4, 8);
    decoder.setData(nullptr, 100);
    EXPECT_EQ(decoder.byteCount(), 0);
    EXPECT_EQ(decoder.processRow(row), 0);
    EXPECT_EQ(decoder.processRow(nullptr), 0);
}

TEST(LzwDecoder, ReportsItsVariant) {
    LzwDecoder decoder(kLsbFirst);
    EXPECT_STREQ(decoder.name(), "LZW LSB-TO-MSB");
    EXPECT_EQ(decoder.isDecoder(), 1);
    EXPECT_EQ(decoder.maxOutputSize(1000), 0);
    EXPECT_EQ(decoder.extra9(0), 1);
    std::vector<uint8_t> data(37);
    decoder.setData(data.data(), 37);
    EXPECT_EQ(decoder.byteCount(), 37);
    std::unique_ptr<PxCodecInterface> copy(decoder.clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->name(), "LZW LSB-TO-MSB");
    EXPECT_EQ(copy->isDecoder(), 1);
}
