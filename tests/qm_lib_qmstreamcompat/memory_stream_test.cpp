/*
 * Tests MemoryStream, an in-memory byte stream that grows on write, and copyStream, which copies
 * one ByteStream into another. Each test starts from a stream initialized with 4096 and opened.
 * MemoryStream's open, close, seek and initialize return 0 on success and nonzero codes on
 * failure. LimitedSink subclasses MemoryStream to take only a fixed total of bytes, which shows
 * that copyStream reports a short write with 1.
 */
#include "counting_bytes.h"
#include "qm_byteStreamCopy.h"
#include "qm_memoryStream.h"
#include "qm_stream.h"

#include <gtest/gtest.h>

#include <memory>

namespace Quillmark {
namespace {

class MemoryStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(stream_.initialize(4096), 0);
        ASSERT_EQ(stream_.open(), 0);
    }
    MemoryStream stream_;
};

// 5000 bytes exceed the 4096 given to initialize, so a successful write shows the buffer grows.
// Offsets past the end or before the start, and origin 0, fail with 1. Offsets outside the signed
// 32-bit range, 2^31 forward or 2^31 + 1 back, get offsetOutOfRange instead.
TEST_F(MemoryStreamTest, GrowsAndSeeksWithinItsData) {
    const std::string data = countingBytes(5000);
    EXPECT_EQ(stream_.write(data.data(), data.size()), 5000u);
    EXPECT_EQ(stream_.tell(), 5000);
    EXPECT_EQ(stream_.seek(0, seekFromEnd), 0);
    EXPECT_EQ(stream_.tell(), 5000);
    EXPECT_EQ(stream_.seek(1, seekFromEnd), 1);
    EXPECT_EQ(stream_.seek(-1, seekFromBeginning), 1);
    EXPECT_EQ(stream_.seek(0, 0), 1);
    EXPECT_EQ(stream_.seek(int64_t(1) << 31, seekFromBeginning), MemoryStream::offsetOutOfRange);
    EXPECT_EQ(stream_.seek(-(int64_t(1) << 31) - 1, seekFromEnd), MemoryStream::offsetOutOfRange);
    // From 5000, 5000 back lands at 0. Reading exactly to the end does not set the end flag.
    EXPECT_EQ(stream_.seek(-5000, seekFromCurrent), 0);
    std::string back(5000, '\0');
    EXPECT_EQ(stream_.read(back.data(), back.size()), 5000u);
    EXPECT_EQ(back, data);
    EXPECT_FALSE(stream_.isEndOfStream());
}

TEST_F(MemoryStreamTest, ShortReadsSetEndOfStream) {
    ASSERT_EQ(stream_.write("abcdef", 6), 6u);
    // 2 back from the end of 6 bytes is 4, so a 10-byte read delivers only "ef" and sets the end
    // flag. The next read then delivers nothing until a seek clears the flag.
    ASSERT_EQ(stream_.seek(-2, seekFromEnd), 0);
    char got[10];
    EXPECT_EQ(stream_.read(got, 10), 2u);
    EXPECT_EQ(std::string(got, 2), "ef");
    EXPECT_TRUE(stream_.isEndOfStream());
    EXPECT_EQ(stream_.read(got, 1), 0u);
    EXPECT_EQ(stream_.seek(0, seekFromBeginning), 0);
    EXPECT_FALSE(stream_.isEndOfStream());
    EXPECT_EQ(stream_.read(got, 6), 6u);
    EXPECT_FALSE(stream_.isEndOfStream());
}

TEST_F(MemoryStreamTest, InitializeWhileOpenAndClosedUse) {
    // Initializing an open stream is refused with its own code, and the stream stays usable.
    EXPECT_EQ(stream_.initialize(10), MemoryStream::initializeWhileOpen);
    ASSERT_EQ(stream_.write("abc", 3), 3u);
    EXPECT_EQ(stream_.open(), 0); // already open: no change
    EXPECT_EQ(stream_.tell(), 3);
    EXPECT_EQ(stream_.close(), 0);
    EXPECT_FALSE(stream_.isOpen());
    char byte;
    EXPECT_EQ(stream_.read(&byte, 1), 0u);
    EXPECT_EQ(stream_.write("x", 1), 0u);
    // Once closed, read and write deliver 0 bytes and tell gives 0xffffffff. Reopening starts at 0
    // with the old bytes.
    EXPECT_EQ(stream_.tell(), 0xffffffff);
    ASSERT_EQ(stream_.open(), 0);
    ASSERT_EQ(stream_.read(&byte, 1), 1u); // data survives close and open
    EXPECT_EQ(byte, 'a');
}

TEST_F(MemoryStreamTest, AWriteBeyondTwoGigabytesFailsCleanly) {
    char byte = 0;
    // The length alone exceeds the limit; nothing is copied.
    EXPECT_EQ(stream_.write(&byte, size_t(1) << 31), 0u);
    // The refused write sets status to noMemory; the next good write sets it back to 1.
    EXPECT_EQ(stream_.status(), MemoryStream::noMemory);
    EXPECT_EQ(stream_.write(&byte, 1), 1u);
    EXPECT_EQ(stream_.status(), 1);
}

TEST_F(MemoryStreamTest, DuplicateCopiesAllDataAndKeepsThePosition) {
    // The original is moved to 1234 before duplicating. This shows that the copy gets every byte
    // but starts at 0, and that writing to the copy leaves the original's first byte alone.
    const std::string data = countingBytes(200000, 3); // several copy chunks
    ASSERT_EQ(stream_.write(data.data(), data.size()), data.size());
    ASSERT_EQ(stream_.seek(1234, seekFromBeginning), 0);
    std::unique_ptr<ByteStream> copy(stream_.duplicate());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(stream_.tell(), 1234);
    EXPECT_EQ(copy->tell(), 0);
    EXPECT_TRUE(copy->isOpen());
    std::string back(data.size(), '\0');
    EXPECT_EQ(copy->read(back.data(), back.size()), data.size());
    EXPECT_EQ(back, data);
    ASSERT_EQ(copy->seek(0, seekFromBeginning), 0);
    ASSERT_EQ(copy->write("Z", 1), 1u);
    char first;
    ASSERT_EQ(stream_.seek(0, seekFromBeginning), 0);
    ASSERT_EQ(stream_.read(&first, 1), 1u);
    EXPECT_EQ(first, data[0]);
}

// Takes at most `room` bytes in all.
class LimitedSink : public MemoryStream {
public:
    explicit LimitedSink(size_t room) : room_(room) {
        initialize(16);
        open();
    }
    size_t write(const void* buffer, size_t count) override {
        // Passes on at most the room left and counts it down, so the total across all writes never
        // exceeds room. A write past it returns fewer bytes than asked.
        const size_t taken = std::min(count, room_);
        room_ -= taken;
        return MemoryStream::write(buffer, taken);
    }

private:
    size_t room_;
};

// 70000 bytes fit in 100000, so copyStream returns 0 and the sink ends at 70000. A 66000-byte
// limit cuts a write short, and copyStream returns 1.
TEST_F(MemoryStreamTest, CopyStreamReportsAShortWrite) {
    const std::string data = countingBytes(70000);
    ASSERT_EQ(stream_.write(data.data(), data.size()), data.size());
    ASSERT_EQ(stream_.seek(0, seekFromBeginning), 0);
    LimitedSink roomy(100000);
    EXPECT_EQ(copyStream(roomy, stream_), 0);
    EXPECT_EQ(roomy.tell(), 70000);
    ASSERT_EQ(stream_.seek(0, seekFromBeginning), 0);
    LimitedSink tight(66000);
    EXPECT_EQ(copyStream(tight, stream_), 1);
}

} // namespace
} // namespace Quillmark
