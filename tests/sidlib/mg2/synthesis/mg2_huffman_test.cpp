#include "mg2_huffman_decoder.h"
#include "qm_exception.h"
#include "qm_messageCatalogue.h"
#include "qm_processCallbacks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Quillmark {
namespace {

using Counts = std::array<uint8_t, 16>;

Counts counts(std::initializer_list<uint8_t> first) {
    Counts c{};
    std::size_t i = 0;
    for (uint8_t v : first)
        c[i++] = v;
    return c;
}

// Follows a code's bits ("01") from the root; the symbol, or -1 for a
// missing branch, or -2 when the bits end inside the tree.
int walk(const MG2HuffmanDecoder& d, const std::string& bits) {
    int32_t node = 0;
    for (std::size_t i = 0; i < bits.size(); ++i) {
        const int16_t e = bits[i] == '1' ? d.oneBranch(node) : d.zeroBranch(node);
        if (e == MG2HuffmanDecoder::noBranch)
            return -1;
        if (e >= MG2HuffmanDecoder::leafBase)
            return i + 1 == bits.size() ? e - MG2HuffmanDecoder::leafBase : -1;
        node = e;
    }
    return -2;
}

// Packs bit strings into block bytes: 0xFF 0xA3, the bits padded with ones,
// 0x00 stuffed after every 0xFF, then a marker.
std::vector<uint8_t> block(const std::string& bits) {
    std::vector<uint8_t> out = {0xFF, 0xA3};
    std::string padded = bits;
    while (padded.size() % 8)
        padded += '1';
    for (std::size_t i = 0; i < padded.size(); i += 8) {
        const uint8_t byte = uint8_t(std::stoi(padded.substr(i, 8), nullptr, 2));
        out.push_back(byte);
        if (byte == 0xFF)
            out.push_back(0x00);
    }
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

std::string binary(uint32_t value, int length) {
    std::string s;
    for (int b = length - 1; b >= 0; --b)
        s += ((value >> b) & 1) ? '1' : '0';
    return s;
}

bool expectDecompressionError(const std::function<void()>& f, MessageCode code) {
    try {
        f();
    } catch (const DataFormatException& e) {
        EXPECT_NE(std::string(e.text()).find(lookupMessage(code)), std::string::npos) << e.text();
        return true;
    }
    return false;
}

TEST(MG2HuffmanDecoder, CanonicalCodesFollowTheSizeTable) {
    struct Case {
        Counts counts;
        std::vector<uint8_t> symbols;
        std::vector<std::pair<std::string, int>> codes;
    };
    const Case cases[] = {
        {counts({0, 2, 1}), {7, 9, 11}, {{"00", 7}, {"01", 9}, {"100", 11}}},
        {counts({1, 1, 1}), {0, 1, 2}, {{"0", 0}, {"10", 1}, {"110", 2}}},
        {counts({2}), {5, 6}, {{"0", 5}, {"1", 6}}},
        {counts({0, 0, 3, 0, 2}),
         {1, 2, 3, 4, 5},
         {{"000", 1}, {"001", 2}, {"010", 3}, {"01100", 4}, {"01101", 5}}},
    };
    for (const Case& c : cases) {
        MG2HuffmanDecoder d(c.counts, c.symbols.data(), c.symbols.size());
        for (const auto& [bits, symbol] : c.codes)
            EXPECT_EQ(walk(d, bits), symbol) << bits;
    }
    // 00 01 100 leave 101, 11 unassigned: no branch.
    const std::vector<uint8_t> s = {7, 9, 11};
    MG2HuffmanDecoder d(counts({0, 2, 1}), s.data(), s.size());
    EXPECT_EQ(walk(d, "11"), -1);
    EXPECT_EQ(walk(d, "101"), -1);
}

TEST(MG2HuffmanDecoder, RefusesTablesThatDoNotFormACodeOrTheTree) {
    std::vector<uint8_t> symbols(300, 0);
    Counts overflowing = counts({3});         // three codes of one bit
    Counts kraftAboveOne = counts({1, 2, 1}); // 0, 10, 11, then 3 bits overflow
    Counts tooMany{};
    tooMany[15] = 255;
    tooMany[14] = 2; // 257 codes
    // 255 codes of 16 bits share 8 leading zeros, below which their last 8
    // bits need 254 more inner nodes: 263 nodes.
    Counts manyNodes{};
    manyNodes[15] = 255;
    for (const Counts& c : {overflowing, kraftAboveOne, tooMany, manyNodes}) {
        EXPECT_TRUE(expectDecompressionError(
            [&] { MG2HuffmanDecoder d(c, symbols.data(), symbols.size()); },
            Message::decompressionError));
    }
    // Fewer symbol values than codes.
    EXPECT_TRUE(expectDecompressionError(
        [&] {
            MG2HuffmanDecoder d(counts({0, 2, 1}), symbols.data(), 2);
        },
        Message::decompressionError));
    // A complete code of 64 codes of 7 bits and 128 of 8 bits: 191 nodes.
    Counts full{};
    full[6] = 64;
    full[7] = 128;
    MG2HuffmanDecoder d(full, symbols.data(), 192);
    EXPECT_LE(d.nodeCount(), 256);
}

struct BlockCase {
    const char* name;
    Counts counts;
    std::vector<uint8_t> symbols;
    std::string bits;
    int32_t width, height;
    MG2BlockPart part;
    std::vector<int32_t> expected;
};

TEST(MG2BlockDecoding, SymbolsGiveTheirCoefficients) {
    // Eight symbols of three bits: 000 = 105, 001 = 103, 010 = 104, 011 = 101,
    // 100 = 102, 101 = 3 zeros, 110 = 181 (+1), 111 = 179 (-1).
    const Counts c = counts({0, 0, 8});
    const std::vector<uint8_t> s = {105, 103, 104, 101, 102, 3, 181, 179};
    const std::vector<BlockCase> cases = {
        {"zero run 105 of 3, then +1",
         c,
         s,
         "000" + binary(3, 8) + "110",
         4,
         1,
         {4, 1, 0, 0, 3, 0},
         {0, 0, 0, 1}},
        {"103 with 0xFFFF is -1", c, s, "001" + binary(0xFFFF, 16), 1, 1, {1, 1, 0, 0, 0, 0}, {-1}},
        {"104 with 0x8000 is 32768",
         c,
         s,
         "010" + binary(0x8000, 16),
         1,
         1,
         {1, 1, 0, 0, 0, 0},
         {32768}},
        {"101 and 102 take 8 bits",
         c,
         s,
         "011" + binary(200, 8) + "100" + binary(7, 8),
         2,
         1,
         {2, 1, 0, 0, 1, 0},
         {200, -7}},
        {"values 107.. are s - 180", c, s, "110111", 2, 1, {2, 1, 0, 0, 1, 0}, {1, -1}},
        {"a run crosses rows", c, s, "101110", 2, 2, {2, 2, 0, 0, 1, 1}, {0, 0, 0, 1}},
    };
    for (const BlockCase& k : cases) {
        MG2HuffmanDecoder d(k.counts, k.symbols.data(), k.symbols.size());
        const std::vector<uint8_t> bytes = block(k.bits);
        std::vector<int32_t> out(k.expected.size(), 99);
        MG2BlockState state;
        ASSERT_TRUE(
            decodeBlockPart(d, bytes.data(), bytes.size(), k.part, nullptr, out.data(), state))
            << k.name;
        EXPECT_EQ(out, k.expected) << k.name;
    }
}

// A block whose coefficient i is 1 + i % 2, coded with two one-bit codes:
// 0 = symbol 181 (+1), 1 = symbol 182 (+2).
struct AlternatingBlock {
    Counts counts = ::Quillmark::counts({2});
    std::vector<uint8_t> symbols = {181, 182};
    std::vector<uint8_t> bytes;
    explicit AlternatingBlock(int count) {
        std::string bits;
        for (int i = 0; i < count; ++i)
            bits += (i % 2) ? '1' : '0';
        bytes = block(bits);
    }
};

TEST(MG2BlockDecoding, WantedColumnsOfTheTopRowsStopAfterThem) {
    AlternatingBlock b(64 * 8);
    MG2HuffmanDecoder d(b.counts, b.symbols.data(), b.symbols.size());
    MG2BlockPart part{64, 8, 10, 0, 19, 3};
    std::vector<int32_t> out(40);
    MG2BlockState state;
    ASSERT_TRUE(
        decodeBlockPart(d, b.bytes.data(), b.bytes.size(), part, nullptr, out.data(), state));
    EXPECT_GE(state.position, 3 * 64 + 20);
    EXPECT_EQ(state.position, 212);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 10; ++c)
            EXPECT_EQ(out[std::size_t(r * 10 + c)], 1 + (10 + c) % 2);

    // The next rows resume there and agree with a decode from the start.
    MG2BlockPart next{64, 8, 10, 4, 19, 7};
    std::vector<int32_t> resumed(40), fresh(40);
    MG2BlockState after, afterFresh;
    ASSERT_TRUE(
        decodeBlockPart(d, b.bytes.data(), b.bytes.size(), next, &state, resumed.data(), after));
    ASSERT_TRUE(decodeBlockPart(d, b.bytes.data(), b.bytes.size(), next, nullptr, fresh.data(),
                                afterFresh));
    EXPECT_EQ(resumed, fresh);
    EXPECT_EQ(after.position, 7 * 64 + 20);
    EXPECT_EQ(after.offset, afterFresh.offset);
    EXPECT_EQ(after.bit, afterFresh.bit);
}

TEST(MG2BlockDecoding, StuffedBytesAndMarkers) {
    // Eight one-bits make a data byte 0xFF, stuffed with 0x00.
    const Counts c = counts({2});
    const std::vector<uint8_t> s = {181, 182};
    MG2HuffmanDecoder d(c, s.data(), s.size());
    const std::vector<uint8_t> bytes = block("11111111"
                                             "0"
                                             "1");
    ASSERT_EQ(bytes[2], 0xFF);
    ASSERT_EQ(bytes[3], 0x00);
    std::vector<int32_t> out(10);
    MG2BlockState state;
    ASSERT_TRUE(decodeBlockPart(d, bytes.data(), bytes.size(), {10, 1, 0, 0, 9, 0}, nullptr,
                                out.data(), state));
    EXPECT_EQ(out, (std::vector<int32_t>{2, 2, 2, 2, 2, 2, 2, 2, 1, 2}));

    // 0xFF followed by a marker right at the start: no data, zeros.
    const std::vector<uint8_t> empty = {0xFF, 0xA3, 0xFF, 0xD9};
    std::fill(out.begin(), out.end(), 5);
    EXPECT_FALSE(decodeBlockPart(d, empty.data(), empty.size(), {10, 1, 0, 0, 9, 0}, nullptr,
                                 out.data(), state));
    EXPECT_EQ(out, std::vector<int32_t>(10, 0));

    // Past the data the reader sees one-bits: symbol 182 (+2) repeats.
    const std::vector<uint8_t> shortData = {0xFF, 0xA3, 0x00, 0xFF, 0xD9};
    ASSERT_TRUE(decodeBlockPart(d, shortData.data(), shortData.size(), {10, 1, 0, 0, 9, 0}, nullptr,
                                out.data(), state));
    EXPECT_EQ(out, (std::vector<int32_t>{1, 1, 1, 1, 1, 1, 1, 1, 2, 2}));
}

TEST(MG2BlockDecoding, DamagedBlocksThrowDocumentedExceptions) {
    const Counts c = counts({0, 2, 1});
    const std::vector<uint8_t> s = {0, 181, 3};
    MG2HuffmanDecoder d(c, s.data(), s.size());
    std::vector<int32_t> out(16);
    MG2BlockState state;
    const MG2BlockPart part{16, 1, 0, 0, 15, 0};
    // Wrong start marker.
    const std::vector<uint8_t> noMarker = {0xFF, 0xA4, 0x00, 0xFF, 0xD9};
    EXPECT_TRUE(expectDecompressionError(
        [&] {
            decodeBlockPart(d, noMarker.data(), noMarker.size(), part, nullptr, out.data(), state);
        },
        Message::unexpectedMarker));
    // 11 is no code.
    const std::vector<uint8_t> badCode = block("0111");
    EXPECT_TRUE(expectDecompressionError(
        [&] {
            decodeBlockPart(d, badCode.data(), badCode.size(), part, nullptr, out.data(), state);
        },
        Message::decompressionError));
    // One-bits map to symbol 0 (no zeros): would never end.
    const Counts ones = counts({2});
    const std::vector<uint8_t> s2 = {181, 0};
    MG2HuffmanDecoder loop(ones, s2.data(), s2.size());
    const std::vector<uint8_t> runsOut = block("00");
    EXPECT_TRUE(expectDecompressionError(
        [&] {
            decodeBlockPart(loop, runsOut.data(), runsOut.size(), part, nullptr, out.data(), state);
        },
        Message::decompressionError));
    // Truncated bytes (no marker after the data) behave as a marker.
    const std::vector<uint8_t> cut = {0xFF, 0xA3, 0x3F};
    EXPECT_TRUE(expectDecompressionError(
        [&] { decodeBlockPart(loop, cut.data(), cut.size(), part, nullptr, out.data(), state); },
        Message::decompressionError));
    // A run of 3 zeros from one-bits after the data ends at the block's end.
    const std::vector<uint8_t> s3 = {181, 3};
    MG2HuffmanDecoder run(ones, s3.data(), s3.size());
    ASSERT_TRUE(
        decodeBlockPart(run, runsOut.data(), runsOut.size(), part, nullptr, out.data(), state));
    EXPECT_EQ(state.position, 16);
    // Too short to hold a marker.
    const std::vector<uint8_t> tiny = {0xFF};
    EXPECT_TRUE(expectDecompressionError(
        [&] { decodeBlockPart(d, tiny.data(), tiny.size(), part, nullptr, out.data(), state); },
        Message::unexpectedMarker));
}

// Block bytes of the bits followed by count one-bits as data (stuffed 0xFF
// bytes), so that a decoder reads them from the bytes, not from padding.
std::vector<uint8_t> blockWithOnes(const std::string& bits, std::size_t count) {
    return block(bits + std::string(count, '1'));
}

// What a decode of a part gives, or that it threw DataFormatException.
struct PartDecode {
    std::vector<int32_t> values;
    int64_t position = 0;
    bool threw = false;
};

PartDecode decodePart(const MG2HuffmanDecoder& d, const std::vector<uint8_t>& bytes,
                      const MG2BlockPart& part, const MG2BlockState* resume = nullptr,
                      MG2BlockState* stateOut = nullptr) {
    PartDecode out;
    out.values.assign(std::size_t(part.width()) * std::size_t(part.height()), 99);
    MG2BlockState state;
    try {
        EXPECT_TRUE(
            decodeBlockPart(d, bytes.data(), bytes.size(), part, resume, out.values.data(), state));
    } catch (const DataFormatException&) {
        out.threw = true;
    }
    out.position = state.position;
    if (stateOut)
        *stateOut = state;
    return out;
}

// Past its bytes a block reads one-bits: the symbol of the all-ones code
// over and over. A decoder that fills in that repetition at once gives
// what reading the same one-bits from the bytes gives, for every kind of
// symbol the all-ones code can stand for, in every part of the block and
// when a later part resumes an earlier one.
TEST(MG2BlockDecoding, PastItsBytesABlockRepeatsThePaddingSymbol) {
    struct PaddingCase {
        const char* name;
        Counts counts;
        std::vector<uint8_t> symbols; // 181 (+1) first: its code is all zeros
    };
    const PaddingCase cases[] = {
        {"value 20", counts({2}), {181, 200}},
        {"a run of 3 zeros", counts({2}), {181, 3}},
        {"101: +255", counts({2}), {181, 101}},
        {"102: -255", counts({2}), {181, 102}},
        {"103: -1", counts({2}), {181, 103}},
        {"104: +1", counts({2}), {181, 104}},
        {"105: a run of 255", counts({2}), {181, 105}},
        {"106: a run of 65535", counts({2}), {181, 106}},
        {"a three-bit code for 10", counts({1, 1, 2}), {181, 3, 182, 190}},
        {"symbol 0 never ends", counts({2}), {181, 0}},
        {"no all-ones code", counts({1, 1, 1}), {181, 3, 182}},
    };
    constexpr int32_t kWidth = 37, kHeight = 23;
    const MG2BlockPart parts[] = {
        {kWidth, kHeight, 0, 0, kWidth - 1, kHeight - 1},
        {kWidth, kHeight, 5, 3, 20, 9},
        {kWidth, kHeight, 0, kHeight - 1, kWidth - 1, kHeight - 1},
        {kWidth, kHeight, kWidth - 1, 0, kWidth - 1, 0},
    };
    const std::string data = "00"; // +1 twice, then the padding
    const std::vector<uint8_t> padded = block(data);
    const std::vector<uint8_t> spelled = blockWithOnes(data, 16 * kWidth * kHeight + 64);
    for (const PaddingCase& c : cases) {
        SCOPED_TRACE(c.name);
        MG2HuffmanDecoder d(c.counts, c.symbols.data(), c.symbols.size());
        for (const MG2BlockPart& part : parts) {
            const PartDecode fromPadding = decodePart(d, padded, part);
            const PartDecode fromBytes = decodePart(d, spelled, part);
            EXPECT_EQ(fromPadding.threw, fromBytes.threw);
            if (fromBytes.threw)
                continue;
            EXPECT_EQ(fromPadding.values, fromBytes.values);
            EXPECT_EQ(fromPadding.position, fromBytes.position);
        }
        // Rows 0 to 5, then the rest resumed.
        const MG2BlockPart top{kWidth, kHeight, 5, 0, 20, 5};
        const MG2BlockPart below{kWidth, kHeight, 5, 6, 20, kHeight - 1};
        MG2BlockState paddedState, spelledState;
        if (decodePart(d, padded, top, nullptr, &paddedState).threw)
            continue;
        decodePart(d, spelled, top, nullptr, &spelledState);
        const PartDecode resumedPadding = decodePart(d, padded, below, &paddedState);
        const PartDecode resumedBytes = decodePart(d, spelled, below, &spelledState);
        EXPECT_EQ(resumedPadding.threw, resumedBytes.threw);
        EXPECT_EQ(resumedPadding.values, resumedBytes.values);
        EXPECT_EQ(resumedPadding.position, resumedBytes.position);
    }
}

// A block that claims a whole plane of 2^31 - 1 x 2^30 coefficients with
// one data byte: parts at its bottom end at once, and resume points lie
// beyond 2^31 coefficients.
TEST(MG2BlockDecoding, APlaneSizedBlockOfOneByteEndsAtOnce) {
    const std::vector<uint8_t> s = {181, 200};
    MG2HuffmanDecoder d(counts({2}), s.data(), s.size());
    const std::vector<uint8_t> bytes = block("00");
    constexpr int32_t kWidth = 0x7FFFFFFF, kHeight = 1 << 30;
    const MG2BlockPart middle{kWidth, kHeight, 1000000000, 500000000, 1000000039, 500000029};
    MG2BlockState state;
    const PartDecode first = decodePart(d, bytes, middle, nullptr, &state);
    ASSERT_FALSE(first.threw);
    EXPECT_EQ(first.values, std::vector<int32_t>(40 * 30, 20));
    EXPECT_EQ(state.position, int64_t(500000029) * kWidth + 1000000040);
    const MG2BlockPart bottom{kWidth, kHeight, kWidth - 40, kHeight - 30, kWidth - 1, kHeight - 1};
    for (const MG2BlockState* resume :
         {static_cast<const MG2BlockState*>(nullptr), static_cast<const MG2BlockState*>(&state)}) {
        const PartDecode end = decodePart(d, bytes, bottom, resume);
        ASSERT_FALSE(end.threw);
        EXPECT_EQ(end.values, std::vector<int32_t>(40 * 30, 20));
        EXPECT_EQ(end.position, int64_t(kWidth) * kHeight);
    }
}

// Counts the questions whether to stop; says stop from the given one on.
class CountingCallbacks : public QM_ProcessCallbacks {
public:
    explicit CountingCallbacks(int stopAt = 0) : stopAt_(stopAt) {}
    void progress(float) override {}
    bool isInterrupted() override { return stopAt_ > 0 && ++asked >= stopAt_; }
    int asked = 0;

private:
    int stopAt_;
};

// A block of many symbols asks whether to stop while it decodes.
TEST(MG2BlockDecoding, ALongBlockAsksWhetherToStop) {
    const std::vector<uint8_t> s = {181, 182};
    MG2HuffmanDecoder d(counts({2}), s.data(), s.size());
    const std::vector<uint8_t> bytes = blockWithOnes("", 512 * 512);
    const MG2BlockPart whole{512, 512, 0, 0, 511, 511};
    std::vector<int32_t> out(512 * 512);
    MG2BlockState state;
    CountingCallbacks never(1000);
    ASSERT_TRUE(
        decodeBlockPart(d, bytes.data(), bytes.size(), whole, nullptr, out.data(), state, &never));
    EXPECT_GE(never.asked, 3);
    EXPECT_EQ(out, std::vector<int32_t>(512 * 512, 2));
    CountingCallbacks stopping(1);
    EXPECT_THROW(decodeBlockPart(d, bytes.data(), bytes.size(), whole, nullptr, out.data(), state,
                                 &stopping),
                 Interrupt);
    EXPECT_EQ(stopping.asked, 1);
}

} // namespace
} // namespace Quillmark
