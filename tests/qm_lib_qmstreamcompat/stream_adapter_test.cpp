/*
 * Checks StreamAdapter, which presents a Stream through a byte-stream interface that returns
 * integer codes: 0 for success, and 1 or -1 for failure, as the tests expect. Each test wraps a
 * FileStream, LargeFileStream or BufferedFileStream over a 100000-byte counting file whose first
 * byte is 1. The tests cover reading, seeking, telling and end of stream, copying with copyStream
 * in both directions, 32-bit against 64-bit offsets, closing and reopening, and duplicating. The
 * second constructor argument says whether the adapter takes the stream; only the heap-allocated
 * stream is passed with true.
 */
#include "counting_bytes.h"
#include "qm_bufferedFileStream.h"
#include "qm_byteStreamCopy.h"
#include "qm_fileSpecification.h"
#include "qm_fileStream.h"
#include "qm_largeFileStream.h"
#include "qm_memoryStream.h"
#include "qm_streamAdapter.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <memory>

namespace Quillmark {
namespace {

// 3 << 30 is 3221225472, above the largest 32-bit signed offset of 2147483647.
constexpr int64_t threeGigabytes = int64_t(3) << 30;

class StreamAdapterTest : public ::testing::Test {
protected:
    // data_ is set in the constructor, before SetUp, so the file gets the full content.
    void SetUp() override { path_ = folder_.write("data.bin", data_); }
    TempFolder folder_;
    const std::string data_ = countingBytes(100000, 1);
    std::string path_;
};

TEST_F(StreamAdapterTest, ReadsSeeksAndTellsThroughTheStream) {
    FileStream stream(FileSpecification(path_.c_str()), "rb");
    stream.setBigEndian(true);
    StreamAdapter adapter(&stream, false);
    // Wrapping the stream resets its byte order, even though it was set to big-endian just before.
    EXPECT_FALSE(stream.isBigEndian());
    EXPECT_TRUE(adapter.isOpen());
    // Opening an already open adapter succeeds.
    EXPECT_EQ(adapter.open(), 0);
    EXPECT_EQ(adapter.status(), 1);
    uint8_t bytes[16];
    ASSERT_EQ(adapter.read(bytes, 16), 16u);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(adapter.tell(), 16);
    // -1 from the end of 100000 bytes gives offset 99999.
    EXPECT_EQ(adapter.seek(-1, seekFromEnd), 0);
    EXPECT_EQ(adapter.tell(), 99999);
    // Origin 9 is refused with code 1.
    EXPECT_EQ(adapter.seek(0, 9), 1);
}

TEST_F(StreamAdapterTest, AReadPastTheEndDeliversTheTail) {
    FileStream stream(FileSpecification(path_.c_str()), "rb");
    StreamAdapter adapter(&stream, false);
    ASSERT_EQ(adapter.seek(-10, seekFromEnd), 0);
    uint8_t bytes[64];
    // Only the ten bytes that remain are delivered, not a failure, and the last of them equals the
    // file's last byte.
    EXPECT_EQ(adapter.read(bytes, 64), 10u);
    EXPECT_EQ(bytes[9], uint8_t(data_.back()));
    EXPECT_TRUE(adapter.isEndOfStream());
    EXPECT_EQ(adapter.read(bytes, 64), 0u);
    EXPECT_EQ(adapter.seek(0, seekFromBeginning), 0);
    // Seeking back to the start clears the end-of-stream flag.
    EXPECT_FALSE(adapter.isEndOfStream());

    // So a whole-stream copy keeps the last partial chunk.
    MemoryStream copy;
    ASSERT_EQ(copy.initialize(4096), 0);
    ASSERT_EQ(copy.open(), 0);
    // copyStream takes the destination first; ending at offset 100000 shows the final partial
    // chunk was written too.
    EXPECT_EQ(copyStream(copy, adapter), 0);
    EXPECT_EQ(copy.tell(), int64_t(data_.size()));
}

TEST_F(StreamAdapterTest, SeeksBeyondThirtyTwoBitsNeedSixtyFourBitOffsets) {
    FileStream small(FileSpecification(path_.c_str()), "rb");
    StreamAdapter narrow(&small, false);
    // A FileStream cannot reach an offset past 32 bits, so the seek fails with 1.
    EXPECT_EQ(narrow.seek(threeGigabytes, seekFromBeginning), 1);
    LargeFileStream large(FileSpecification(path_.c_str()), "rb");
    StreamAdapter wide(&large, false);
    EXPECT_EQ(wide.seek(threeGigabytes, seekFromBeginning), 0);
    // A LargeFileStream seeks past the end of the small file, and tell reports the full 64-bit
    // offset.
    EXPECT_EQ(wide.tell(), threeGigabytes);
}

TEST_F(StreamAdapterTest, OpenCloseAndReopen) {
    FileStream stream(FileSpecification(path_.c_str()), "rb");
    StreamAdapter adapter(&stream, false);
    EXPECT_EQ(adapter.close(), 0);
    EXPECT_FALSE(adapter.isOpen());
    EXPECT_EQ(adapter.open(), 0); // reopened on the same name
    uint8_t byte;
    ASSERT_EQ(adapter.read(&byte, 1), 1u);
    EXPECT_EQ(byte, 1);

    FileStream never;
    StreamAdapter unopened(&never, false);
    // A stream that never had a name cannot be opened or duplicated.
    EXPECT_EQ(unopened.open(), -1);
    EXPECT_EQ(unopened.duplicate(), nullptr);
    // initialize gives the unopened stream a path and mode; open then opens the wrapped FileStream
    // itself.
    EXPECT_EQ(unopened.initialize(path_.c_str(), "rb", nullptr), 0);
    EXPECT_EQ(unopened.open(), 0);
    EXPECT_TRUE(never.isOpen());
}

TEST_F(StreamAdapterTest, DuplicatesOwnTheirStream) {
    // The stream comes from new and the test never deletes it, so passing true hands it to the
    // adapter.
    auto* stream = new LargeFileStream(FileSpecification(path_.c_str()), "rb");
    StreamAdapter adapter(stream, true);
    ASSERT_EQ(adapter.seek(500, seekFromBeginning), 0);
    std::unique_ptr<ByteStream> copy(adapter.duplicate());
    ASSERT_NE(copy, nullptr);
    // The duplicate starts at offset 0, not at the adapter's 500, and reading it leaves the
    // adapter at 500.
    EXPECT_EQ(copy->tell(), 0);
    uint8_t byte;
    ASSERT_EQ(copy->read(&byte, 1), 1u);
    EXPECT_EQ(byte, 1);
    EXPECT_EQ(adapter.tell(), 500);

    BufferedFileStream buffered;
    ASSERT_TRUE(buffered.open(nullptr, "r+b", nullptr));
    StreamAdapter notDuplicable(&buffered, false);
    // A buffered stream without a file name cannot be duplicated, so the adapter returns null.
    EXPECT_EQ(notDuplicable.duplicate(), nullptr);
}

TEST_F(StreamAdapterTest, CopiesIntoABufferedStream) {
    MemoryStream source;
    ASSERT_EQ(source.initialize(4096), 0);
    ASSERT_EQ(source.open(), 0);
    ASSERT_EQ(source.write(data_.data(), data_.size()), data_.size());
    ASSERT_EQ(source.seek(0, seekFromBeginning), 0);
    BufferedFileStream buffered;
    ASSERT_TRUE(buffered.open(nullptr, "r+b", nullptr));
    StreamAdapter sink(&buffered, false);
    // The adapter is the destination here; the bytes are read back through the buffered stream to
    // compare.
    EXPECT_EQ(copyStream(sink, source), 0);
    ASSERT_TRUE(buffered.seek(0, seekFromBeginning));
    std::string back(data_.size(), '\0');
    ASSERT_TRUE(buffered.read(back.data(), back.size()));
    EXPECT_EQ(back, data_);
    // A zero-length write reports zero bytes written.
    EXPECT_EQ(sink.write("x", 0), 0u);
}

} // namespace
} // namespace Quillmark
