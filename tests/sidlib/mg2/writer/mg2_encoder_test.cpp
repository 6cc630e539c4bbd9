/*
 * Checks a reference encoder in mg2test that turns 8-bit grey or RGB pixels into an mg2 file:
 * forward lifting into subband pyramids, per-subband gains and steps, a quantiser with offset
 * reconstruction values, length-limited Huffman codes, and block coding with 0xFF stuffing.
 * encodeImage returns an Mg2Encoded holding the quantised and dequantised planes, the low-pass
 * levels, the file's records and tables, the written bytes and the offsets of each block and table
 * in them. The whole-file tests read each block back at its offset with the small BitReader and
 * decodeBlock below. They rebuild pixels with referenceDecode at any level, the magnified level -1
 * included.
 */
#include "mg2_encoder.h"

#include "mg2_dither_pattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using mg2test::Bytes;
using mg2test::Mg2Plane;

// Largest magnitude, 0 for an empty vector; the tests scale their tolerances by it.
double maxAbs(const std::vector<float>& v) {
    double m = 0;
    for (float x : v)
        m = std::max(m, std::fabs(double{x}));
    return m;
}

// Uniform values in -255..255, repeatable for a given seed.
std::vector<float> randomSignal(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> value(-255.0f, 255.0f);
    std::vector<float> v(n);
    for (float& x : v)
        x = value(rng);
    return v;
}

Mg2Plane randomPlane(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
    Mg2Plane p(w, h);
    // w is widened before the product so that w * h cannot wrap in 32 bits.
    p.samples = randomSignal(std::size_t{w} * h, seed);
    return p;
}

// ---- wavelet ----------------------------------------------------------------

TEST(Mg2Encoder, LiftingThenConvolutionSynthesisReturnsTheSignal) {
    // Every length 1..40 with three seeds each; n * 7 + seed gives each pair its own seed.
    for (std::size_t n = 1; n <= 40; ++n)
        for (std::uint32_t seed = 1; seed <= 3; ++seed) {
            const std::vector<float> x = randomSignal(n, static_cast<std::uint32_t>(n * 7 + seed));
            const mg2test::Mg2LowHigh split = mg2test::forward97(x);
            // Low-pass has (n + 1) / 2 samples and high-pass n / 2.
            ASSERT_EQ(split.low.size(), (n + 1) / 2);
            ASSERT_EQ(split.high.size(), n / 2);
            const std::vector<double> back = mg2test::synthesis97ByConvolution(
                {split.low.begin(), split.low.end()}, {split.high.begin(), split.high.end()});
            ASSERT_EQ(back.size(), n);
            const double tolerance = 1e-5 * maxAbs(x);
            for (std::size_t i = 0; i < n; ++i)
                ASSERT_NEAR(back[i], x[i], tolerance) << "n " << n << " at " << i;
        }
    // Band sizes no line length gives are refused: high-pass longer than low-pass, or low-pass
    // more than one longer.
    EXPECT_THROW(mg2test::synthesis97ByConvolution({1, 2}, {1, 2, 3}), std::invalid_argument);
    EXPECT_THROW(mg2test::synthesis97ByConvolution({1, 2, 3}, {1}), std::invalid_argument);
}

TEST(Mg2Encoder, ConstantSignalHasLowPassKTimesAndNoHighPass) {
    for (std::size_t n = 1; n <= 40; ++n) {
        // Lifting a constant puts kLiftK times it in every low-pass sample and 0 in every
        // high-pass one, for every length including 1.
        const mg2test::Mg2LowHigh split = mg2test::forward97(std::vector<float>(n, 100.0f));
        for (float v : split.low)
            ASSERT_NEAR(v, 100.0 * mg2test::kLiftK, 1e-3) << n;
        for (float v : split.high)
            ASSERT_NEAR(v, 0.0, 1e-3) << n;
    }
    // A single sample is K x; the reference takes it back.
    const auto one = mg2test::forward97({-3.0f});
    EXPECT_NEAR(mg2test::synthesis97ByConvolution({one.low[0]}, {})[0], -3.0, 1e-5);
}

TEST(Mg2Encoder, FoldRepeatsTheMirror) {
    struct Case {
        std::int64_t i;
        std::size_t count, expected;
    };
    // Reflection about both ends, repeated: -5 in 2 reflects about 0 to 5, about 1 to -3, then to
    // 3, -1 and finally 1.
    const Case cases[] = {{-1, 5, 1}, {-4, 5, 4}, {5, 5, 3}, {8, 5, 0},  {9, 5, 1},
                          {-1, 2, 1}, {2, 2, 0},  {3, 2, 1}, {-5, 2, 1}, {7, 1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(mg2test::foldPosition(c.i, c.count), c.expected) << c.i << " of " << c.count;
}

TEST(Mg2Encoder, TwoDimensionalRoundTripOverOddSizes) {
    // Every size up to 9 x 9, single rows and columns included.
    for (std::uint32_t h = 1; h <= 9; ++h)
        for (std::uint32_t w = 1; w <= 9; ++w) {
            const Mg2Plane plane = randomPlane(w, h, w * 31 + h);
            const Mg2Plane back =
                mg2test::synthesisLevelByConvolution(mg2test::forwardLevel97(plane));
            ASSERT_EQ(back.width, w);
            ASSERT_EQ(back.height, h);
            for (std::size_t i = 0; i < plane.samples.size(); ++i)
                ASSERT_NEAR(back.samples[i], plane.samples[i], 1e-5 * 255) << w << "x" << h;
        }
    // The 2-D level is exactly the 1-D lifting of every row, then every column.
    for (std::uint32_t h = 1; h <= 12; ++h) {
        const Mg2Plane plane = randomPlane(7, h, h);
        Mg2Plane lines = plane;
        for (std::uint32_t y = 0; y < h; ++y)
            mg2test::forwardLifting97(&lines.at(0, y), 7);
        for (std::uint32_t x = 0; x < 7; ++x)
            mg2test::forwardLifting97(&lines.at(x, 0), h, 7);
        const mg2test::Mg2Quarters q = mg2test::forwardLevel97(plane);
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < 7; ++x) {
                // Each 1-D pass leaves low-pass values at even and high-pass at odd positions, so
                // an even row with an odd column is HL, an odd row with an even column LH, and (x,
                // y) lands at (x / 2, y / 2) of its quarter.
                const Mg2Plane& quarter =
                    y % 2 == 0 ? (x % 2 == 0 ? q.ll : q.hl) : (x % 2 == 0 ? q.lh : q.hh);
                ASSERT_EQ(quarter.at(x / 2, y / 2), lines.at(x, y))
                    << h << " rows, " << x << "," << y;
            }
    }
    // Whole pyramids: the synthesis up to level p gives the forward LL_p.
    struct Case {
        std::uint32_t w, h, levels;
    };
    // The cases include more levels than the sides can halve, such as 1 x 1 with 2 levels and 64 x
    // 1 with 4.
    for (const Case c : {Case{37, 23, 3}, Case{64, 1, 4}, Case{5, 70, 5}, Case{1, 1, 2}}) {
        const Mg2Plane plane = randomPlane(c.w, c.h, c.w + c.h);
        const mg2test::Mg2Pyramid pyramid = mg2test::forwardPyramid97(plane, c.levels);
        // levels rounds of HL, LH and HH plus the final LL: 3 x 3 + 1 = 10 subbands for 3 levels.
        ASSERT_EQ(pyramid.subbands.size(), 3 * c.levels + 1);
        for (std::size_t k = 0; k < pyramid.subbands.size(); ++k) {
            const auto size = mg2test::subbandSize(c.w, c.h, c.levels, k);
            EXPECT_EQ(pyramid.subbands[k].width, size.width) << k;
            EXPECT_EQ(pyramid.subbands[k].height, size.height) << k;
        }
        for (std::uint32_t p = 0; p <= c.levels; ++p) {
            // p = levels gives LL itself back, and p = 0 the input plane.
            const Mg2Plane back = mg2test::synthesisByConvolution(pyramid.subbands, c.levels, p);
            const Mg2Plane& expected = pyramid.lowPass[p];
            ASSERT_EQ(back.samples.size(), expected.samples.size());
            const double tolerance = 1e-5 * maxAbs(expected.samples);
            for (std::size_t i = 0; i < back.samples.size(); ++i)
                ASSERT_NEAR(back.samples[i], expected.samples[i], tolerance)
                    << c.w << "x" << c.h << " level " << p;
        }
    }
}

// ---- gains and quantiser ----------------------------------------------------

TEST(Mg2Encoder, GainsFollowTheTreeProducts) {
    const double low = 1.1496044397354126, high = 0.8698644206960049;
    struct Case {
        std::uint32_t levels;
        std::size_t index;
        double expected;
    };
    // Each level adds one factor per axis, low along a low-pass axis and high along a high-pass
    // one: HL of level 3 takes low^2 from each of levels 1 and 2, then high horizontally and low
    // vertically; 1.3215904 is low^2.
    const Case cases[] = {
        {0, 0, 1.0},
        {3, 0, std::pow(low, 6)},               // LL_3
        {3, 1, std::pow(low, 4) * high * low},  // HL of level 3
        {3, 3, std::pow(low, 4) * high * high}, // HH of level 3
        {3, 9, high * high},                    // HH of level 1
        {3, 8, low * high},                     // LH of level 1
        {2, 1, 1.3215904 * low * high}          // HL of level 2
    };
    for (const Case& c : cases)
        EXPECT_NEAR(mg2test::subbandGain(c.levels, c.index), c.expected, 1e-6 * c.expected)
            << c.levels << " levels, subband " << c.index;
    // levelScale(p) equals kLiftK^(-2p) in every case shown: 1 at level 0, 1 / kLiftK^4 at level
    // 2, and kLiftK^2 at level -1 further down.
    EXPECT_FLOAT_EQ(mg2test::levelScale(0), 1.0f);
    EXPECT_NEAR(mg2test::levelScale(2), 1 / std::pow(mg2test::kLiftK, 4), 1e-7);
    // 2 levels give subbands 0..6, so index 7 is out of range.
    EXPECT_THROW(mg2test::subbandGain(2, 7), std::invalid_argument);
}

TEST(Mg2Encoder, QuantiserPicksTheNearestDequantisedValue) {
    // Reconstruction is sign(q) * (|q| + 0.06) * step: q = 1 with step 2 gives 1.06 * 2 = 2.12, q
    // = 46 gives 46.06 * 2 = 92.12; a zero step gives 0.
    EXPECT_NEAR(mg2test::dequantise(1, 2.0f), 2.12f, 1e-6);
    EXPECT_NEAR(mg2test::dequantise(-1, 2.0f), -2.12f, 1e-6);
    EXPECT_NEAR(mg2test::dequantise(46, 2.0f), 92.12f, 1e-5);
    EXPECT_EQ(mg2test::dequantise(5, 0.0f), 0.0f);

    struct Case {
        float value, step;
        std::int32_t expected;
    };
    // Decisions fall halfway between reconstruction values: with step 1, 0 and 1.06 split at 0.53,
    // and 1.06 and 2.06 at 1.56, so 1.55 gives 1 and 1.57 gives 2; 9.2 with step 2 lies past 9.12,
    // the midpoint of 8.12 and 10.12, giving 5.
    const Case cases[] = {{0.0f, 1.0f, 0},        {0.529f, 1.0f, 0}, {0.531f, 1.0f, 1},
                          {-0.531f, 1.0f, -1},    {1.55f, 1.0f, 1},  {1.57f, 1.0f, 2},
                          {9.2f, 2.0f, 5},        {-9.2f, 2.0f, -5}, {7.0f, 0.0f, 0},
                          {32768.0f, 1.0f, 32768}};
    // A zero step quantises to 0; 32768 still fits, while 40000 below is refused.
    for (const Case& c : cases)
        EXPECT_EQ(mg2test::quantise(c.value, c.step), c.expected) << c.value << " / " << c.step;
    // Against a full search over every nearby integer.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> value(-300.0f, 300.0f);
    for (int i = 0; i < 2000; ++i) {
        const float v = value(rng), step = 0.37f;
        const std::int32_t q = mg2test::quantise(v, step);
        const float error = std::fabs(mg2test::dequantise(q, step) - v);
        // The largest error is half the 1.06-step gap between 0 and the first reconstruction
        // value, 0.53 of a step.
        EXPECT_LE(error, 0.53f * step + 1e-4f);
        // No integer near q may reconstruct closer to v than q does.
        for (std::int32_t m = q - 3; m <= q + 3; ++m)
            ASSERT_LE(error, std::fabs(mg2test::dequantise(m, step) - v) + 1e-6f) << v;
    }
    EXPECT_THROW(mg2test::quantise(40000.0f, 1.0f), std::invalid_argument);
}

// ---- Huffman codes ----------------------------------------------------------

// Kraft sum in units of 2^-16.
std::uint64_t kraft(const mg2test::Mg2Codes& codes) {
    std::uint64_t sum = 0;
    for (unsigned len = 1; len <= 16; ++len)
        sum += std::uint64_t{codes.counts[len - 1]} << (16 - len);
    return sum;
}

std::vector<unsigned> lengthsBySymbol(const mg2test::Mg2Codes& codes) {
    // counts[len - 1] symbols of length len follow one another in symbols, so walking both in
    // order gives each symbol its length, 0 for symbols without a code.
    std::vector<unsigned> lengths(256, 0);
    std::size_t k = 0;
    for (unsigned len = 1; len <= 16; ++len)
        for (unsigned c = 0; c < codes.counts[len - 1]; ++c)
            lengths[codes.symbols.at(k++)] = len;
    EXPECT_EQ(k, codes.symbols.size());
    return lengths;
}

TEST(Mg2Encoder, HuffmanLengthsStayWithin16Bits) {
    struct Case {
        std::string name;
        std::array<std::uint64_t, 256> frequencies;
    };
    std::vector<Case> cases;
    {
        // Fibonacci frequencies on symbols 100..139, like the powers of two on 107..166, build the
        // most unbalanced tree, far deeper than 16 without the limit.
        Case fibonacci{"fibonacci", {}};
        std::uint64_t a = 1, b = 1;
        for (unsigned s = 100; s < 140; ++s) { // depth 39 without the limit
            fibonacci.frequencies[s] = a;
            const std::uint64_t c = a + b;
            a = b;
            b = c;
        }
        cases.push_back(fibonacci);
        Case powers{"powers of two", {}};
        for (unsigned s = 0; s < 60; ++s)
            powers.frequencies[s + 107] = std::uint64_t{1} << s;
        cases.push_back(powers);
        Case flat{"all 256 symbols", {}};
        flat.frequencies.fill(7);
        cases.push_back(flat);
        // 255 symbols of equal frequency, one short of the full set.
        Case coded{"every symbol a block uses", {}};
        coded.frequencies.fill(7);
        coded.frequencies[0] = 0;
        cases.push_back(coded);
        Case skewed{"one dominant", {}};
        skewed.frequencies.fill(1);
        skewed.frequencies[180] = 1'000'000'000;
        cases.push_back(skewed);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const mg2test::Mg2Codes codes = mg2test::huffmanCodesFor(c.frequencies);
        // A complete code (nothing overflows); 256 codes of 8 bits do not fit
        // a byte count, so one is 9 bits long.
        EXPECT_EQ(kraft(codes), (std::uint64_t{1} << 16) - (c.name == "all 256 symbols" ? 128 : 0));
        const std::vector<unsigned> lengths = lengthsBySymbol(codes);
        // Exactly the symbols with a nonzero frequency get a code.
        for (unsigned s = 0; s < 256; ++s)
            EXPECT_EQ(lengths[s] != 0, c.frequencies[s] != 0) << s;
        // More frequent symbols never get longer codes.
        for (unsigned a = 0; a < 256; ++a)
            for (unsigned b = 0; b < 256; ++b)
                if (c.frequencies[a] > c.frequencies[b] && c.frequencies[b] != 0) {
                    ASSERT_LE(lengths[a], lengths[b]) << a << " " << b;
                }
        // The codes are a prefix code the block coder accepts.
        EXPECT_NO_THROW(mg2test::Mg2BlockCoder(codes.counts, codes.symbols));
    }
}

TEST(Mg2Encoder, HuffmanSmallCases) {
    std::array<std::uint64_t, 256> f{};
    // With no symbols at all a 1-bit code for symbol 0 is still made; a single used symbol gets a
    // 1-bit code of its own.
    mg2test::Mg2Codes none = mg2test::huffmanCodesFor(f);
    EXPECT_EQ(none.counts[0], 1);
    EXPECT_EQ(none.symbols, (std::vector<std::uint8_t>{0}));
    f[200] = 9;
    mg2test::Mg2Codes one = mg2test::huffmanCodesFor(f);
    EXPECT_EQ(one.counts[0], 1);
    EXPECT_EQ(one.symbols, (std::vector<std::uint8_t>{200}));
    f[3] = 4;
    f[101] = 4;
    // Frequency 9 against two of 4: symbol 200 gets 1 bit, and 3 and 101 share length 2 in
    // ascending symbol order.
    mg2test::Mg2Codes three = mg2test::huffmanCodesFor(f);
    EXPECT_EQ(three.counts[0], 1);
    EXPECT_EQ(three.counts[1], 2);
    EXPECT_EQ(three.symbols, (std::vector<std::uint8_t>{200, 3, 101}));
}

// ---- whole files, decoded back by a small independent reader ---------------

// Bits of a block after its 0xFF 0xA3, most significant first; 0x00 after a
// data 0xFF skipped; on any other byte after 0xFF the reader stays there.
class BitReader {
public:
    // Starts at byte 2, past the block's marker.
    explicit BitReader(const Bytes& data) : data_(data), at_(2) {}
    unsigned bit() {
        const unsigned b = (data_.at(at_) >> (7 - bit_)) & 1u;
        // The position moves only after all 8 bits of a byte are read, so a stuffed 0xFF 0x00 pair
        // is stepped over as a whole.
        if (++bit_ == 8) {
            bit_ = 0;
            if (data_.at(at_) != 0xFF)
                ++at_;
            else if (data_.at(at_ + 1) == 0x00)
                at_ += 2;
        }
        return b;
    }
    // Reads the raw lengths and magnitudes that follow an escape symbol.
    std::uint32_t bits(unsigned n) {
        std::uint32_t v = 0;
        while (n-- > 0)
            v = (v << 1) | bit();
        return v;
    }

private:
    const Bytes& data_;
    std::size_t at_;
    unsigned bit_ = 0;
};

// The block's coefficients, row-major (count of them), from its bytes.
std::vector<std::int32_t> decodeBlock(const mg2test::Mg2BandTable& table, Bytes bytes,
                                      std::size_t count) {
    std::vector<std::int32_t> out;
    EXPECT_TRUE(bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xA3);
    // The appended marker gives a final 0xFF a non-0x00 follower, and turns a bare 0xFF 0xA3 into
    // 0xFF 0xA3 0xFF 0xD9, which the next check reads as empty.
    bytes.insert(bytes.end(), {0xFF, 0xD9}); // the next marker
    // A marker right after 0xFF 0xA3 means no data: the block decodes to count zeros.
    if (bytes[2] == 0xFF && bytes[3] != 0x00)
        return std::vector<std::int32_t>(count, 0);
    const auto codes = mg2test::canonicalCodes(table.counts, table.symbols);
    BitReader reader(bytes);
    while (out.size() < count) {
        std::uint32_t code = 0;
        unsigned length = 0;
        int symbol = -1;
        // Adds one bit at a time and looks for a code of that length and value; a prefix code
        // matches at most one, and more than 16 bits means the bits form no code.
        while (symbol < 0) {
            code = (code << 1) | reader.bit();
            if (++length > 16)
                throw std::runtime_error("no such code");
            for (const auto& c : codes)
                if (c.length == length && c.bits == code)
                    symbol = c.symbol;
        }
        // Symbols 0..100 are runs of that many zeros; 101 and 102 take an 8-bit magnitude,
        // positive or negative; 103 a 16-bit two's-complement value, 104 its negation, so bits
        // 0x8000 give 32768; 105 and 106 runs with 8- or 16-bit lengths; 107..255 stand for symbol
        // - 180, that is -73..75.
        if (symbol <= 100)
            out.insert(out.end(), static_cast<std::size_t>(symbol), 0);
        else if (symbol == 101)
            out.push_back(static_cast<std::int32_t>(reader.bits(8)));
        else if (symbol == 102)
            out.push_back(-static_cast<std::int32_t>(reader.bits(8)));
        else if (symbol == 103)
            out.push_back(static_cast<std::int16_t>(reader.bits(16)));
        else if (symbol == 104)
            out.push_back(-static_cast<std::int32_t>(static_cast<std::int16_t>(reader.bits(16))));
        else if (symbol == 105)
            out.insert(out.end(), reader.bits(8), 0);
        else if (symbol == 106)
            out.insert(out.end(), reader.bits(16), 0);
        else
            out.push_back(symbol - 180);
    }
    EXPECT_EQ(out.size(), count);
    return out;
}

// Decodes every block of every record back and compares with the quantised
// planes; checks the stuffing of every block on the way.
void expectBlocksDecodeToTheQuantisedValues(const mg2test::Mg2Encoded& encoded) {
    const mg2test::Mg2File& file = encoded.file;
    std::size_t blocks = 0;
    // For each subband, record and band: a record without a table must hold only zeros and a table
    // offset of 0; otherwise its blocks are walked in stored order.
    for (std::size_t k = 0; k < file.subbands.size(); ++k) {
        const auto size = mg2test::subbandSize(file.width, file.height, file.levels, k);
        for (std::size_t r = 0; r < file.subbands[k].records.size(); ++r) {
            const mg2test::Mg2Record& record = file.subbands[k].records[r];
            for (std::uint32_t b = 0; b < file.bands; ++b) {
                if (!record.bands[b]) { // no table: zeros
                    for (std::uint32_t y = record.rect.y0; y <= record.rect.y1; ++y)
                        for (std::uint32_t x = record.rect.x0; x <= record.rect.x1; ++x)
                            ASSERT_EQ(encoded.quantised[k][b][std::size_t{y} * size.width + x], 0);
                    ASSERT_EQ(encoded.written.layout.bandTables[k][r][b], 0u);
                    continue;
                }
                const mg2test::Mg2BandTable& table = *record.bands[b];
                std::size_t index = 0;
                // Blocks tile the record row by row, blockWidth by blockHeight, with the last
                // column and row clipped: x0 = 56 with width 8 in a record ending at column 60
                // gives a block 5 wide.
                for (std::uint32_t y0 = record.rect.y0; y0 <= record.rect.y1;
                     y0 += table.blockHeight)
                    for (std::uint32_t x0 = record.rect.x0; x0 <= record.rect.x1;
                         x0 += table.blockWidth) {
                        const Bytes& bytes = *table.blocks.at(index).raw;
                        // The block stands in the file at its stored offset.
                        const std::uint64_t at = encoded.written.layout.blocks[k][r][b][index];
                        ASSERT_TRUE(std::equal(bytes.begin(), bytes.end(),
                                               encoded.written.bytes.begin() +
                                                   static_cast<std::ptrdiff_t>(at)));
                        // After the marker every 0xFF must be followed by a stuffed 0x00, or the
                        // reader would stop there as on a marker.
                        for (std::size_t i = 2; i < bytes.size(); ++i)
                            if (bytes[i] == 0xFF) {
                                ASSERT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == 0x00)
                                    << "unstuffed 0xFF in subband " << k;
                            }
                        const std::uint32_t x1 =
                            std::min(x0 + table.blockWidth - 1, record.rect.x1);
                        const std::uint32_t y1 =
                            std::min(y0 + table.blockHeight - 1, record.rect.y1);
                        const std::size_t bw = x1 - x0 + 1;
                        const std::vector<std::int32_t> values =
                            decodeBlock(table, bytes, bw * (y1 - y0 + 1));
                        for (std::uint32_t y = y0; y <= y1; ++y)
                            for (std::uint32_t x = x0; x <= x1; ++x)
                                ASSERT_EQ(values[(y - y0) * bw + (x - x0)],
                                          encoded.quantised[k][b][std::size_t{y} * size.width + x])
                                    << "subband " << k << " band " << b << " at " << x << "," << y;
                        ++index;
                        ++blocks;
                    }
                // The walk must use exactly the table's blocks.
                EXPECT_EQ(index, table.blocks.size());
            }
        }
    }
    // Keeps a file whose records all lack tables from passing without checking any block.
    EXPECT_GT(blocks, 0u);
}

TEST(Mg2Encoder, SymbolEdgesAndStuffingDecodeBack) {
    // Values and zero runs on both sides of every symbol range.
    std::vector<std::int32_t> values = {-73,  75,    76,     -74,   255, -255, 256,
                                        -256, 32767, -32768, 32768, 1,   -1};
    // Runs of 100 and 101 straddle the direct run symbols, 255 and 256 the 8-bit length, and 65536
    // and 70000 exceed a 16-bit length; each run ends in a 5 so runs stay apart.
    for (const std::size_t run : {1u, 100u, 101u, 255u, 256u, 65535u, 65536u, 70000u}) {
        values.insert(values.end(), run, 0);
        values.push_back(5);
    }
    values.insert(values.end(), 3, 0); // trailing zeros
    mg2test::Mg2BandTable table;
    // One block holds every value; useHuffmanCodesForBlocks then builds the table's codes from its
    // symbols.
    table.blocks = {{mg2test::symbolsForCoefficients(values), {}}};
    mg2test::useHuffmanCodesForBlocks(table);
    const Bytes bytes =
        mg2test::Mg2BlockCoder(table.counts, table.symbols).blockBytes(table.blocks[0].symbols);
    EXPECT_EQ(decodeBlock(table, bytes, values.size()), values);

    // A first data byte 0xFF is stuffed, so it does not read as an empty
    // block; runs of one-bits give 0xFF 0x00 pairs.
    mg2test::Mg2BandTable ones;
    ones.counts = {2};
    ones.symbols = {102, 101}; // codes 0 and 1
    // Forty 255s code as bit 1 then eight ones each, 360 one-bits in a row; the final -255 codes
    // as bit 0 then eight ones.
    std::vector<std::int32_t> high(40, 255);
    high.push_back(-255);
    ones.blocks = {{mg2test::symbolsForCoefficients(high), {}}};
    const Bytes stuffed =
        mg2test::Mg2BlockCoder(ones.counts, ones.symbols).blockBytes(ones.blocks[0].symbols);
    ASSERT_GE(stuffed.size(), 4u);
    EXPECT_EQ(stuffed[2], 0xFF);
    EXPECT_EQ(stuffed[3], 0x00);
    std::size_t pairs = 0;
    for (std::size_t i = 2; i + 1 < stuffed.size(); ++i)
        if (stuffed[i] == 0xFF) {
            ASSERT_EQ(stuffed[i + 1], 0x00) << i;
            ++pairs;
        }
    // 360 one-bits fill 45 bytes of 0xFF, each followed by 0x00.
    EXPECT_GT(pairs, 30u);
    EXPECT_NE(stuffed.back(), 0xFF); // a last 0xFF would have its 0x00
    EXPECT_EQ(decodeBlock(ones, stuffed, high.size()), high);
}

TEST(Mg2Encoder, GreyAndRgbFilesDecodeBackWithHighFidelity) {
    struct Case {
        std::uint32_t w, h, bands, levels, record, block;
        bool dither;
    };
    // Record and block sizes that leave partial tiles, 40 x 40 by 9 and 5 among them, and a
    // 1-pixel-wide image exercise the clipped edges.
    const Case cases[] = {{61, 47, 1, 3, 16, 8, true},
                          {33, 70, 3, 2, 64, 32, true},
                          {40, 40, 3, 4, 9, 5, false},
                          {1, 9, 1, 3, 4, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + "x" +
                     std::to_string(c.bands) + " L" + std::to_string(c.levels));
        const std::vector<std::uint8_t> pixels = mg2test::photoLikePixels(c.w, c.h, c.bands, c.w);
        mg2test::Mg2EncodeOptions options;
        options.levels = c.levels;
        options.step = 1.5f;
        options.recordWidth = options.recordHeight = c.record;
        options.blockWidth = options.blockHeight = c.block;
        options.dither = c.dither;
        const mg2test::Mg2Encoded encoded =
            mg2test::encodeImage(pixels, c.w, c.h, c.bands, options);
        expectBlocksDecodeToTheQuantisedValues(encoded);

        // Back to pixels: the reference synthesis of what a decoder's leaves
        // hold, then Y, I, Q to R, G, B.
        const std::vector<Mg2Plane> planes = mg2test::referenceDecode(encoded, 0);
        const std::vector<double> back =
            c.bands == 1 ? std::vector<double>(planes[0].samples.begin(), planes[0].samples.end())
                         : mg2test::rgbOfYiq(planes);
        // A PSNR of at least 45 dB against the original 8-bit pixels.
        EXPECT_GE(mg2test::psnr8(pixels, back), 45.0);

        // Each coarser level: the decoded LL_p is near the forward one.
        for (std::uint32_t p = 1; p <= c.levels; ++p) {
            const std::vector<Mg2Plane> level =
                mg2test::referenceDecode(encoded, static_cast<int>(p));
            for (std::uint32_t b = 0; b < c.bands; ++b)
                for (std::size_t i = 0; i < level[b].samples.size(); ++i)
                    ASSERT_NEAR(level[b].samples[i], encoded.levels[p][b].samples[i], 3.0)
                        << "level " << p << " band " << b;
        }

        // The metadata says whether to subtract the dither, and the colour.
        const std::string key = "IMAGE::NO_DITHER";
        const bool stored = std::search(encoded.written.bytes.begin(), encoded.written.bytes.end(),
                                        key.begin(), key.end()) != encoded.written.bytes.end();
        // The key appears in the bytes only without dither; colour scheme 3 goes with grey, 0 with
        // three bands.
        EXPECT_EQ(stored, !c.dither);
        EXPECT_EQ(encoded.file.colourScheme, c.bands == 1 ? 3u : 0u);
    }
}

TEST(Mg2Encoder, MetadataBlockHoldsTheGivenEntriesAndTheKeys) {
    mg2test::Mg2EncodeOptions options;
    options.levels = 1;
    options.dither = false;
    options.metadata = {{"IMAGE::BITS_PER_SAMPLE", std::vector<std::uint16_t>{12}}};
    // A 2 x 1 image of 3 bands from six bytes, one level, no dither.
    const mg2test::Mg2Encoded encoded = mg2test::encodeImage({1, 2, 3, 4, 5, 6}, 2, 1, 3, options);
    mg3test::MetadataBlock expected;
    // The caller's entry first, then NO_DITHER set to 1 and COLOR_SCHEME 0 added by the encoder.
    expected.entries = {{"IMAGE::BITS_PER_SAMPLE", std::vector<std::uint16_t>{12}},
                        {"IMAGE::NO_DITHER", std::vector<std::uint8_t>{1}},
                        {"IMAGE::COLOR_SCHEME", std::vector<std::uint32_t>{0}}};
    const Bytes& b = encoded.written.bytes;
    const std::uint64_t at = *encoded.written.layout.metadataBlock;
    // The block starts 2 bytes after its stored offset, past its marker, and runs to the end of
    // the written bytes.
    EXPECT_EQ(Bytes(b.begin() + static_cast<std::ptrdiff_t>(at) + 2, b.end()),
              mg3test::metadataBlockBytes(expected));
}

TEST(Mg2Encoder, DitherIsAddedToBandZeroOnly) {
    const std::vector<std::uint8_t> pixels = mg2test::photoLikePixels(20, 20, 3, 4);
    mg2test::Mg2EncodeOptions options;
    options.levels = 1;
    options.step = 4.0f;
    // Subband k gets dither offsets (200 + k, 3), so subband 2 reads the pattern from column 202
    // and row 3.
    options.ditherOffsets = [](std::size_t k) {
        return std::array<std::uint8_t, 2>{static_cast<std::uint8_t>(200 + k), 3};
    };
    const mg2test::Mg2Encoded on = mg2test::encodeImage(pixels, 20, 20, 3, options);
    options.dither = false;
    // Same pixels and options without dither, for comparison.
    const mg2test::Mg2Encoded off = mg2test::encodeImage(pixels, 20, 20, 3, options);
    ASSERT_EQ(on.file.subbands[2].ditherX, 202);
    ASSERT_EQ(on.file.subbands[2].ditherY, 3);
    // Subband 2 (LH), band 0 at (x, y): the quantiser saw c + step x pattern.
    const auto size = mg2test::subbandSize(20, 20, 1, 2);
    const float step = on.steps[2][0];
    // A subband's step is the option step divided by its gain.
    EXPECT_FLOAT_EQ(step, 4.0f / mg2test::subbandGain(1, 2));
    bool differs = false;
    for (std::uint32_t y = 0; y < size.height; ++y)
        for (std::uint32_t x = 0; x < size.width; ++x) {
            const std::size_t i = std::size_t{y} * size.width + x;
            // mg2DitherValue is called with the row, y plus ditherY, first.
            const float pattern = Quillmark::mg2DitherValue(y + 3, x + 202);
            // The dequantised value takes step times the pattern back off the reconstruction,
            // undoing the dither exactly.
            EXPECT_FLOAT_EQ(on.dequantised[2][0].at(x, y),
                            mg2test::dequantise(on.quantised[2][0][i], step) - step * pattern);
            differs = differs || on.quantised[2][0][i] != off.quantised[2][0][i];
            // Bands 1 and 2 quantise the same with and without dither, so only band 0 receives it.
            for (std::uint32_t b = 1; b < 3; ++b)
                ASSERT_EQ(on.quantised[2][b][i], off.quantised[2][b][i]);
        }
    // Keeps a dither that changes nothing from passing unnoticed.
    EXPECT_TRUE(differs);
}

TEST(Mg2Encoder, ConstantImageHasZeroHighBandsAndConstantLevels) {
    const std::vector<std::uint8_t> pixels(45 * 23, 173);
    mg2test::Mg2EncodeOptions options;
    options.levels = 4;
    options.dither = false;
    const mg2test::Mg2Encoded encoded = mg2test::encodeImage(pixels, 45, 23, 1, options);
    // A constant has no detail, so every subband but 0 quantises to zero.
    for (std::size_t k = 1; k < encoded.quantised.size(); ++k)
        for (std::int32_t q : encoded.quantised[k][0])
            ASSERT_EQ(q, 0) << "subband " << k;
    for (std::uint32_t p = 0; p <= 4; ++p)
        for (float v : encoded.levels[p][0].samples)
            ASSERT_NEAR(v, 173.0f, 173e-5f) << "level " << p;
    // Magnified: twice the size, still the constant.
    const std::vector<Mg2Plane> magnified = mg2test::referenceDecode(encoded, -1);
    ASSERT_EQ(magnified[0].width, 90u);
    ASSERT_EQ(magnified[0].height, 46u);
    const float dc = mg2test::referenceDecode(encoded, 0)[0].at(0, 0);
    EXPECT_NEAR(dc, 173.0f, 0.6f); // within the quantiser's reach
    for (float v : magnified[0].samples)
        ASSERT_NEAR(v, dc, 1e-3f);
    // All high-pass blocks are bare markers.
    for (std::size_t k = 1; k < encoded.file.subbands.size(); ++k)
        for (const auto& record : encoded.file.subbands[k].records)
            for (const auto& block : record.bands[0]->blocks)
                ASSERT_EQ(*block.raw, (Bytes{0xFF, 0xA3}));
    expectBlocksDecodeToTheQuantisedValues(encoded);

    // Without tables for zero records, only subband 0 keeps its tables.
    options.omitZeroTables = true;
    const mg2test::Mg2Encoded sparse = mg2test::encodeImage(pixels, 45, 23, 1, options);
    for (std::size_t k = 0; k < sparse.file.subbands.size(); ++k)
        for (const auto& record : sparse.file.subbands[k].records)
            ASSERT_EQ(record.bands[0].has_value(), k == 0) << "subband " << k;
    expectBlocksDecodeToTheQuantisedValues(sparse);
    options.omitZeroTables = false;

    // More levels than the size halves: the low-low planes shrink to 1 x 1
    // and stay constant.
    options.levels = 6;
    const mg2test::Mg2Encoded tiny =
        mg2test::encodeImage(std::vector<std::uint8_t>(5 * 3, 60), 5, 3, 1, options);
    for (int p = 0; p <= 6; ++p) {
        for (float v : tiny.levels[p][0].samples)
            ASSERT_NEAR(v, 60.0f, 60e-5f) << "level " << p;
        const std::vector<Mg2Plane> decoded = mg2test::referenceDecode(tiny, p);
        for (float v : decoded[0].samples)
            ASSERT_NEAR(v, 60.0f, 0.6f) << "level " << p;
    }
    // Width 5 halves to 3, 2, 1 and height 3 to 2, 1, so from level 3 on the plane stays 1 x 1.
    EXPECT_EQ(tiny.levels[6][0].width, 1u);
    expectBlocksDecodeToTheQuantisedValues(tiny);
}

TEST(Mg2Encoder, ConstantImagesDecodeToThemselvesAtEveryLevel) {
    // From level 0, with no transform, to 5, and values at both ends of the 8-bit range.
    for (const bool dither : {false, true})
        for (const std::uint32_t levels : {0u, 1u, 3u, 5u})
            for (const std::uint8_t c : {0, 1, 77, 128, 254, 255}) {
                mg2test::Mg2EncodeOptions options;
                options.levels = levels;
                options.dither = dither;
                const mg2test::Mg2Encoded encoded =
                    mg2test::encodeImage(std::vector<std::uint8_t>(23 * 17, c), 23, 17, 1, options);
                // p runs from the magnified level -1 up to the coarsest.
                for (int p = -1; p <= static_cast<int>(levels); ++p) {
                    const std::vector<Mg2Plane> decoded = mg2test::referenceDecode(encoded, p);
                    for (float v : decoded[0].samples) {
                        // Dither is subtracted from zero coefficients too: the
                        // high bands carry its noise.
                        if (dither)
                            ASSERT_NEAR(v, c, 1.0) << "level " << p << " of " << levels;
                        else
                            ASSERT_EQ(std::lround(v), c) << "level " << p << " of " << levels;
                    }
                }
            }
}

TEST(Mg2Encoder, MagnifiedDecodeAnalysesBackToLevelZero) {
    const std::vector<std::uint8_t> pixels = mg2test::photoLikePixels(19, 14, 1, 2);
    mg2test::Mg2EncodeOptions options;
    options.levels = 2;
    const mg2test::Mg2Encoded encoded = mg2test::encodeImage(pixels, 19, 14, 1, options);
    const Mg2Plane levelZero = mg2test::referenceDecode(encoded, 0)[0];
    const Mg2Plane magnified = mg2test::referenceDecode(encoded, -1)[0];
    // Twice the 19 x 14 image per axis.
    ASSERT_EQ(magnified.width, 38u);
    ASSERT_EQ(magnified.height, 28u);
    // Its forward transform is the level-0 plane (times K^2) over zero high bands.
    const mg2test::Mg2Quarters q = mg2test::forwardLevel97(magnified);
    const double k2 = mg2test::kLiftK * mg2test::kLiftK;
    for (std::size_t i = 0; i < levelZero.samples.size(); ++i)
        ASSERT_NEAR(q.ll.samples[i], k2 * levelZero.samples[i], 2e-3) << i;
    for (const Mg2Plane* high : {&q.hl, &q.lh, &q.hh})
        EXPECT_LT(maxAbs(high->samples), 2e-3);
    EXPECT_FLOAT_EQ(mg2test::levelScale(-1), static_cast<float>(k2));
    // A 2-level file decodes only up to level 2.
    EXPECT_THROW(mg2test::referenceDecode(encoded, 3), std::invalid_argument);
}

TEST(Mg2Encoder, BadInputIsRefused) {
    // 3 bytes cannot fill a 2 x 2 grey image.
    EXPECT_THROW(mg2test::encodeImage({1, 2, 3}, 2, 2, 1), std::invalid_argument);
    // Two bands are refused even with the 8 bytes they need; the files above have 1 or 3.
    EXPECT_THROW(mg2test::encodeImage(std::vector<std::uint8_t>(8), 2, 2, 2),
                 std::invalid_argument);
    // An empty image is refused, as are a zero block width, a step so small that 255s quantise
    // past 16 bits, and a negative step below.
    EXPECT_THROW(mg2test::encodeImage({}, 0, 0, 1), std::invalid_argument);
    mg2test::Mg2EncodeOptions options;
    options.blockWidth = 0;
    EXPECT_THROW(mg2test::encodeImage({1}, 1, 1, 1, options), std::invalid_argument);
    options = {};
    options.step = 1e-4f; // coefficients beyond 16 bits
    EXPECT_THROW(mg2test::encodeImage(std::vector<std::uint8_t>(16, 255), 4, 4, 1, options),
                 std::invalid_argument);
    options.step = -1.0f;
    EXPECT_THROW(mg2test::encodeImage({1}, 1, 1, 1, options), std::invalid_argument);
}

} // namespace
