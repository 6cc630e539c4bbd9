#include "qm_bufferedFileStream.h"
#include "qm_byteOrder.h"
#include "qm_exception.h"
#include "qm_streamReads.h"
#include "qm_typedStreamIO.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

namespace Quillmark {
namespace {

// Values above 127 pass through char, so 0xab still ends up as the byte 0xab.
std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values)
        s += char(v);
    return s;
}

// Runs the writer against an ostringstream and returns exactly the bytes it produced.
std::string written(const std::function<void(std::ostream&)>& put) {
    std::ostringstream out;
    put(out);
    return out.str();
}

TEST(ByteOrder, WritersStoreGoldenBytes) {
    // These orders put the most significant byte first: 0x01020304 becomes 01 02 03 04, and 1.0 as
    // an IEEE double is 3f f0 followed by six zeros.
    for (int32_t bigOrder : {0, 1, 3}) {
        SCOPED_TRACE(bigOrder);
        EXPECT_EQ(written([&](auto& o) { putUInt32(o, 0x01020304, bigOrder); }),
                  bytes({1, 2, 3, 4}));
        EXPECT_EQ(written([&](auto& o) { putUInt16(o, 0x1234, bigOrder); }), bytes({0x12, 0x34}));
        EXPECT_EQ(written([&](auto& o) { putDouble(o, 1.0, bigOrder); }),
                  bytes({0x3f, 0xf0, 0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(written([&](auto& o) { putUInt8(o, 0xab, bigOrder); }), bytes({0xab}));
    }
    // Order 2 reverses each multi-byte value, and a single byte comes out the same.
    EXPECT_EQ(written([](auto& o) { putUInt32(o, 0x01020304, 2); }), bytes({4, 3, 2, 1}));
    EXPECT_EQ(written([](auto& o) { putUInt16(o, 0x1234, 2); }), bytes({0x34, 0x12}));
    EXPECT_EQ(written([](auto& o) { putDouble(o, 1.0, 2); }),
              bytes({0, 0, 0, 0, 0, 0, 0xf0, 0x3f}));
    EXPECT_EQ(written([](auto& o) { putUInt8(o, 0xab, 2); }), bytes({0xab}));
}

TEST(ByteOrder, ReadersTakeGoldenBytes) {
    for (int32_t bigOrder : {0, 1, 3}) {
        SCOPED_TRACE(bigOrder);
        // The bytes are laid out as a 16-bit value, a 32-bit value, a float (3f800000 is 1.0f), a
        // double (400921fb54442d18 is pi) and a byte. Each get consumes its width, so the call
        // order must match this layout.
        std::istringstream in(bytes({0x12, 0x34, 1, 2, 3, 4, 0x3f, 0x80, 0, 0, 0x40, 0x09, 0x21,
                                     0xfb, 0x54, 0x44, 0x2d, 0x18, 0x99}));
        uint16_t u16 = 0;
        uint32_t u32 = 0;
        float f = 0;
        double d = 0;
        uint8_t u8 = 0;
        getUInt16(in, u16, bigOrder);
        getUInt32(in, u32, bigOrder);
        getFloat(in, f, bigOrder);
        getDouble(in, d, bigOrder);
        getUInt8(in, u8, bigOrder);
        EXPECT_EQ(u16, 0x1234);
        EXPECT_EQ(u32, 0x01020304u);
        EXPECT_EQ(f, 1.0f);
        EXPECT_EQ(d, 3.141592653589793);
        EXPECT_EQ(u8, 0x99);
    }
    // The float and double bytes are reversed for order 2, but the integer bytes are left as
    // before. So they read back swapped: 12 34 gives 0x3412.
    std::istringstream in(bytes({0x12, 0x34, 1, 2, 3, 4, 0, 0, 0x80, 0x3f, 0x18, 0x2d, 0x44, 0x54,
                                 0xfb, 0x21, 0x09, 0x40}));
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    float f = 0;
    double d = 0;
    getUInt16(in, u16, 2);
    getUInt32(in, u32, 2);
    getFloat(in, f, 2);
    getDouble(in, d, 2);
    EXPECT_EQ(u16, 0x3412);
    EXPECT_EQ(u32, 0x04030201u);
    EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(d, 3.141592653589793);
}

// Only 3 of the 4 bytes exist. The exception carries fixed text and kindNone, and value stays 77,
// so nothing is stored from a partial read.
TEST(ByteOrder, ShortReadThrowsAndStoresNothing) {
    std::istringstream in(bytes({1, 2, 3}));
    uint32_t value = 77;
    try {
        getUInt32(in, value, 1);
        FAIL() << "no exception";
    } catch (const IOException& e) {
        EXPECT_STREQ(e.text(), "[4][2210]An I/O problem has occurred.");
        EXPECT_EQ(e.kind(), IOException::kindNone);
    }
    EXPECT_EQ(value, 77u);
    // Even a one-byte read throws on an empty stream, whatever the order.
    std::istringstream empty;
    uint8_t byte = 5;
    EXPECT_THROW(getUInt8(empty, byte, 2), IOException);
    EXPECT_EQ(byte, 5);
}

// The badbit makes every write fail, so both byte orders throw.
TEST(ByteOrder, FailedWriteThrows) {
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    EXPECT_THROW(putUInt32(out, 1, 1), IOException);
    EXPECT_THROW(putDouble(out, 1.0, 2), IOException);
}

TEST(ByteOrder, ReversalHelpers) {
    uint32_t v4 = 0x01020304;
    reverseBytes4(v4);
    EXPECT_EQ(v4, 0x04030201u);
    uint64_t v8 = 0x0102030405060708;
    reverseBytes8(v8);
    EXPECT_EQ(v8, 0x0807060504030201u);
    uint8_t a = 1, b = 2;
    swapTwoBytes(a, b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
}

// A serialisable pair written through the dispatch functions.
struct Pair : StreamWritable, StreamReadable {
    uint16_t first = 0;
    double second = 0;
    // read must consume the fields in the same order and widths that write produced, and both pass
    // the order through unchanged.
    void write(std::ostream& out, int32_t order) const override {
        putUInt16(out, first, order);
        putDouble(out, second, order);
    }
    void read(std::istream& in, int32_t order) override {
        getUInt16(in, first, order);
        getDouble(in, second, order);
    }
};

TEST(ByteOrder, SerialisableObjectsRoundTripInBothOrders) {
    // The first two bytes show the order: 0xbeef is be ef for order 1 and ef be for order 2.
    for (int32_t order : {1, 2}) {
        Pair out;
        out.first = 0xbeef;
        out.second = -2.5;
        std::stringstream buffer;
        writeTo(buffer, out, order);
        EXPECT_EQ(buffer.str().substr(0, 2),
                  order == 1 ? bytes({0xbe, 0xef}) : bytes({0xef, 0xbe}));
        Pair in;
        // The stringstream's read position is still at 0, so readFrom consumes exactly what
        // writeTo wrote.
        readFrom(buffer, in, order);
        EXPECT_EQ(in.first, 0xbeef);
        EXPECT_EQ(in.second, -2.5);
    }
}

// A memory-only stream holding the given bytes, at its start.
class StreamReads : public ::testing::Test {
protected:
    // Opens a memory-only stream, writes the content and rewinds, so reads start at the first
    // byte.
    void fill(const std::string& content) {
        ASSERT_TRUE(stream_.open(nullptr, "w+b", nullptr));
        ASSERT_TRUE(stream_.write(content.data(), content.size()));
        ASSERT_TRUE(stream_.seek(0, seekFromBeginning));
    }
    BufferedFileStream stream_;
};

// Bytes 00 00 01 00 read big-endian give 0x100 = 256. The next four, the same bytes read
// little-endian, give 0x10000 = 65536.
TEST_F(StreamReads, FollowTheBigEndianFlag) {
    fill(bytes({0, 0, 1, 0, 0, 0, 1, 0}));
    uint32_t value = 0;
    stream_.setBigEndian(true);
    EXPECT_TRUE(readStreamUInt32(stream_, value));
    EXPECT_EQ(value, 256u);
    stream_.setBigEndian(false);
    EXPECT_TRUE(readStreamUInt32(stream_, value));
    EXPECT_EQ(value, 65536u);
}

// The 11 bytes split as 8 for the 64-bit read, 2 for the 16-bit read (09 0a) and 1 for the byte.
// After that, readStreamUInt16 returns false and leaves v16 as it was.
TEST_F(StreamReads, WidthsAndShortReads) {
    fill(bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    stream_.setBigEndian(true);
    uint64_t v64 = 0;
    uint16_t v16 = 0;
    uint8_t v8 = 0;
    EXPECT_TRUE(readStreamUInt64(stream_, v64));
    EXPECT_EQ(v64, 0x0102030405060708u);
    EXPECT_TRUE(readStreamUInt16(stream_, v16));
    EXPECT_EQ(v16, 0x090a);
    readStreamByte(stream_, v8);
    EXPECT_EQ(v8, 11);
    EXPECT_FALSE(readStreamUInt16(stream_, v16));
    EXPECT_EQ(v16, 0x090a);
    uint32_t v32 = 0;
    // Unlike readStreamUInt16, these two throw at the end of data, with kindRead and a fixed
    // two-part message.
    for (const auto& read : std::initializer_list<std::function<void()>>{
             [&] { readStreamByte(stream_, v8); },
             [&] { readStreamUInt32OrThrow(stream_, v32); }}) {
        try {
            read();
            ADD_FAILURE() << "no exception";
        } catch (const IOException& e) {
            EXPECT_STREQ(e.text(), "[4][4001]Cannot read file. [4][4007]Cannot read stream.");
            EXPECT_EQ(e.kind(), IOException::kindRead);
        }
    }
}

} // namespace
} // namespace Quillmark
