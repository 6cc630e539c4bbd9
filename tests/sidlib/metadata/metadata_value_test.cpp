/*
 * Checks MetadataValue's typed getters, its texts and its binary form: a type byte, then the
 * payload in either byte order, read back exactly. Unknown types read as nothing. Short or
 * oversized data throws without changing the value or allocating the stated size.
 */
#include "largest_allocation.h"
#include "qm_exception.h"
#include "qm_metadataValue.h"
#include "stream_bytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <string>

namespace Quillmark {
namespace {

using test::bytesOf;
using test::hexOf;

// The single text every getter throws when the stored type does not fit.
const std::string badCast = "[4][2408]Bad cast in metadata.";

// The getter's answer as a double, or nothing when it throws the bad cast.
std::optional<double> answer(const std::function<double()>& getter) {
    // Turning each getter's result into a double lets one table hold the answers of all widths; a
    // throw with any other text still fails the check.
    try {
        return getter();
    } catch (const Exception& e) {
        EXPECT_EQ(e.text(), badCast);
        return std::nullopt;
    }
}

// What each getter must answer for value as a number, or nullopt where it must throw.
struct GetterCase {
    const char* what;
    MetadataValue value;
    std::optional<double> u8, u16, u32, s8, s16, s32, real;
};

TEST(MetadataValue, GettersAcceptTheirTypeAndNarrowerOnesOfTheSameSignedness) {
    const auto none = std::nullopt;
    // Unsigned values are readable only through getters of their own width or wider unsigned ones,
    // and signed values likewise through signed ones. asDouble takes every number, floats are
    // readable only there, and text or none fit no getter.
    const GetterCase cases[] = {
        {"u8 200", MetadataValue(uint8_t(200)), 200, 200, 200, none, none, none, 200.0},
        {"u16 60000", MetadataValue(uint16_t(60000)), none, 60000, 60000, none, none, none,
         60000.0},
        {"u32 4e9", MetadataValue(uint32_t(4000000000u)), none, none, 4000000000.0, none, none,
         none, 4000000000.0},
        {"s8 -1", MetadataValue(int8_t(-1)), none, none, none, -1, -1, -1, -1.0},
        {"s16 -2", MetadataValue(int16_t(-2)), none, none, none, none, -2, -2, -2.0},
        {"s32 -70000", MetadataValue(int32_t(-70000)), none, none, none, none, none, -70000,
         -70000.0},
        {"float", MetadataValue(2.5f), none, none, none, none, none, none, 2.5},
        {"double", MetadataValue(0.1), none, none, none, none, none, none, 0.1},
        {"text", MetadataValue("x"), none, none, none, none, none, none, none},
        {"default", MetadataValue(), none, none, none, none, none, none, none},
    };
    for (const auto& c : cases) {
        const MetadataValue& v = c.value;
        EXPECT_EQ(answer([&] { return v.asUInt8(); }), c.u8) << c.what;
        EXPECT_EQ(answer([&] { return v.asUInt16(); }), c.u16) << c.what;
        EXPECT_EQ(answer([&] { return v.asUInt32(); }), c.u32) << c.what;
        EXPECT_EQ(answer([&] { return v.asInt8(); }), c.s8) << c.what;
        EXPECT_EQ(answer([&] { return v.asInt16(); }), c.s16) << c.what;
        EXPECT_EQ(answer([&] { return v.asInt32(); }), c.s32) << c.what;
        EXPECT_EQ(answer([&] { return v.asDouble(); }), c.real) << c.what;
    }
}

TEST(MetadataValue, TextsAreOnlyTexts) {
    EXPECT_EQ(MetadataValue("ab").asString(), "ab");
    // A null pointer still makes an ascii value, which reads as empty text.
    EXPECT_EQ(MetadataValue(static_cast<const char*>(nullptr)).asString(), "");
    EXPECT_EQ(MetadataValue("ab").type(), MetadataType::ascii);
    EXPECT_THROW(MetadataValue(uint8_t(1)).asString(), Exception);
    EXPECT_THROW(MetadataValue().asString(), Exception);
}

TEST(MetadataValue, SetNoneForgetsTheValue) {
    MetadataValue value(int32_t(5));
    value.setNone();
    EXPECT_EQ(value.type(), MetadataType::none);
    EXPECT_EQ(value, MetadataValue());
}

struct GoldenCase {
    const char* what;
    MetadataValue value;
    const char* bigEndian;
    const char* littleEndian;
};

// The first byte is each case's type code. Text writes a four-byte length that counts the closing
// NUL, in the same byte order for both orders.
const GoldenCase goldenValues[] = {
    {"u8", MetadataValue(uint8_t(0xAB)), "01 AB", "01 AB"},
    {"u16", MetadataValue(uint16_t(0x1234)), "02 12 34", "02 34 12"},
    {"u32", MetadataValue(uint32_t(0x01020304)), "03 01 02 03 04", "03 04 03 02 01"},
    {"text", MetadataValue("ab"), "05 00 00 00 03 61 62 00", "05 00 00 00 03 61 62 00"},
    {"empty text", MetadataValue(""), "05 00 00 00 01 00", "05 00 00 00 01 00"},
    {"float", MetadataValue(1.0f), "06 3F 80 00 00", "06 00 00 80 3F"},
    {"double", MetadataValue(1.0), "07 3F F0 00 00 00 00 00 00", "07 00 00 00 00 00 00 F0 3F"},
    {"s8", MetadataValue(int8_t(-1)), "08 FF", "08 FF"},
    {"s16", MetadataValue(int16_t(-2)), "09 FF FE", "09 FE FF"},
    {"s32", MetadataValue(int32_t(-3)), "0A FF FF FF FD", "0A FD FF FF FF"},
    {"none", MetadataValue(), "0B", "0B"},
};

TEST(MetadataValue, WritesGoldenBytesInBothByteOrders) {
    for (const auto& c : goldenValues) {
        for (const int32_t order : {1, 2}) {
            std::ostringstream out;
            c.value.write(out, order);
            EXPECT_EQ(hexOf(out.str()), order == 2 ? c.littleEndian : c.bigEndian)
                << c.what << " order " << order;
        }
    }
}

TEST(MetadataValue, ReadsBackWhatItWrote) {
    for (const auto& c : goldenValues) {
        // Orders 0 and 3 are expected to read the big-endian bytes just as order 1 does; the peek
        // shows that read takes exactly the encoded bytes.
        for (const int32_t order : {0, 1, 2, 3}) {
            std::istringstream in(bytesOf(order == 2 ? c.littleEndian : c.bigEndian));
            MetadataValue read;
            read.read(in, order);
            EXPECT_EQ(read, c.value) << c.what << " order " << order;
            EXPECT_EQ(in.peek(), std::char_traits<char>::eof()) << c.what;
        }
    }
}

TEST(MetadataValue, ReadingATypeWithoutValueReadsNothingMore) {
    // A type byte of 04, 0B, 0C or FF leaves the value as it was and consumes only that byte.
    for (const char* bytes : {"04 AA", "0B AA", "0C AA", "FF AA"}) {
        std::istringstream in(bytesOf(bytes));
        MetadataValue value(uint16_t(9));
        value.read(in, 1);
        EXPECT_EQ(value, MetadataValue(uint16_t(9))) << bytes;
        EXPECT_EQ(in.get(), 0xAA) << bytes;
    }
}

// Reading keeps text only up to the first NUL within the stated length, or all of it when there is
// none; a length of 0 gives empty text.
TEST(MetadataValue, ReadTextStopsAtTheFirstNul) {
    const struct {
        const char* bytes;
        const char* text;
    } cases[] = {
        {"05 00 00 00 05 61 00 62 63 00", "a"},
        {"05 00 00 00 02 61 62", "ab"},
        {"05 00 00 00 00", ""},
    };
    for (const auto& c : cases) {
        std::istringstream in(bytesOf(c.bytes));
        MetadataValue value;
        value.read(in, 1);
        EXPECT_EQ(value.asString(), c.text) << c.bytes;
    }
}

TEST(MetadataValue, ShortStreamThrowsAndKeepsTheValue) {
    // An empty stream, a cut payload, a cut length and a stated length of 9 with only two bytes
    // all throw, and the value stays int8 4.
    for (const char* bytes : {"", "02 12", "07 3F F0 00", "05 00 00", "05 00 00 00 09 61 62"}) {
        std::istringstream in(bytesOf(bytes));
        MetadataValue value(int8_t(4));
        EXPECT_THROW(value.read(in, 1), IOException) << bytes;
        EXPECT_EQ(value, MetadataValue(int8_t(4))) << bytes;
    }
}

TEST(MetadataValue, HugeStatedTextLengthIsNotAllocated) {
    std::istringstream in(bytesOf("05 FF FF FF F0 61 62 63"));
    MetadataValue value;
    test::resetLargestAllocation();
    // The four length bytes give a count above four billion in either byte order, followed by only
    // three bytes; the read must fail before reserving that much.
    EXPECT_THROW(value.read(in, 2), IOException);
    EXPECT_LT(test::largestAllocation(), size_t(1) << 20);
}

} // namespace
} // namespace Quillmark
