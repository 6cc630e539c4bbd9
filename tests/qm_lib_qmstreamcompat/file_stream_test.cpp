/*
 * Tests the file-backed streams against a 300-byte temporary file whose byte at offset i is
 * expected to equal i cut to eight bits. A typed suite runs each shared case once for FileStream
 * and once for LargeFileStream. Each stream is built from a FileSpecification and a C-style mode
 * string. The cases cover seeks, tells, failed reads, missing and closed files, duplicates,
 * reopening and writes read back from disk. Two further tests cover the 64-bit offset calls, which
 * of the two only LargeFileStream accepts, and the lower-level Win32File, whose open and seek
 * return 0 on success and 1 on failure.
 */
#include "counting_bytes.h"
#include "file_bytes.h"
#include "qm_fileSpecification.h"
#include "qm_fileStream.h"
#include "qm_largeFileStream.h"
#include "qm_win32File.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <memory>

namespace Quillmark {
namespace {

// Behaviour that FileStream and LargeFileStream share.
template <class S> class FileStreams : public ::testing::Test {
protected:
    // A fresh fixture per test writes the file anew, so each test sees the original 300 bytes at
    // the offsets it expects.
    void SetUp() override { path_ = folder_.write("data.bin", countingBytes(300)); }

    // Reads the position through the 32-bit tell. If tell fails and leaves its argument alone, the
    // -1 start value comes back; no expected position equals it, and the failed EXPECT is also
    // recorded.
    int64_t position(Stream& stream) {
        int32_t at = -1;
        EXPECT_TRUE(stream.tell(at));
        return at;
    }

    TempFolder folder_;
    std::string path_;
};

using StreamTypes = ::testing::Types<FileStream, LargeFileStream>;
TYPED_TEST_SUITE(FileStreams, StreamTypes);

TYPED_TEST(FileStreams, ReadSeekAndTell) {
    TypeParam stream(FileSpecification(this->path_.c_str()), "rb");
    ASSERT_TRUE(stream.isOpen());
    EXPECT_TRUE(stream.hasBeenOpened());
    EXPECT_STREQ(stream.streamName(), this->path_.c_str());
    EXPECT_STREQ(stream.streamMode(), "rb");
    EXPECT_STREQ(stream.protocol(), "file");
    EXPECT_TRUE(stream.capability());
    EXPECT_TRUE(stream.isDuplicable());
    EXPECT_TRUE(stream.isSeekable());
    EXPECT_EQ(stream.openParameters(), nullptr);

    uint8_t bytes[10];
    ASSERT_TRUE(stream.read(bytes, 10));
    EXPECT_EQ(bytes[9], 9);
    EXPECT_EQ(this->position(stream), 10);
    // Seeking 10 back from the end of 300 bytes gives 290, and 5 back from there gives 285.
    ASSERT_TRUE(stream.seek(-10, seekFromEnd));
    EXPECT_EQ(this->position(stream), 290);
    ASSERT_TRUE(stream.seek(-5, seekFromCurrent));
    EXPECT_EQ(this->position(stream), 285);
    // Origins 4 and 0 are both rejected, and the failed seeks leave the position at 285.
    EXPECT_FALSE(stream.seek(0, 4));
    EXPECT_FALSE(stream.seek(0, 0));
    EXPECT_EQ(this->position(stream), 285);
    ASSERT_TRUE(stream.seek(7, seekFromBeginning));
    ASSERT_TRUE(stream.read(bytes, 1));
    EXPECT_EQ(bytes[0], 7);
}

// From 295 only 5 of the 10 bytes exist, so the read fails as a whole and the position stays at
// 295. The 5-byte read then ends at offset 299, which cut to a byte is 43.
TYPED_TEST(FileStreams, AFailedReadMovesNothing) {
    TypeParam stream(FileSpecification(this->path_.c_str()), "rb");
    ASSERT_TRUE(stream.seek(295, seekFromBeginning));
    uint8_t bytes[10];
    EXPECT_FALSE(stream.read(bytes, 10));
    EXPECT_EQ(this->position(stream), 295);
    ASSERT_TRUE(stream.read(bytes, 5));
    EXPECT_EQ(bytes[4], uint8_t(299));
}

TYPED_TEST(FileStreams, MissingFileLeavesTheStreamClosed) {
    TypeParam stream(FileSpecification(this->folder_.path("missing").c_str()), "rb");
    EXPECT_FALSE(stream.isOpen());
    EXPECT_FALSE(stream.hasBeenOpened());
    // A stream that never opened reports a fixed placeholder for its name and mode instead of the
    // path and "rb".
    EXPECT_STREQ(stream.streamName(), "[4][4013]Unknown");
    EXPECT_STREQ(stream.streamMode(), "[4][4013]Unknown");
    EXPECT_EQ(stream.duplicate(nullptr, nullptr), nullptr);
    EXPECT_FALSE(stream.reopen(nullptr, nullptr));
    EXPECT_FALSE(stream.reopenIfOpen(nullptr, nullptr));
    // Closing a stream that never opened still reports success, while duplicate, reopen and read
    // fail.
    EXPECT_TRUE(stream.close());
    uint8_t byte;
    EXPECT_FALSE(stream.read(&byte, 1));
}

TYPED_TEST(FileStreams, DuplicatesAreIndependentAndKeepTheByteOrder) {
    TypeParam stream(FileSpecification(this->path_.c_str()), "rb");
    // The byte order set here must carry over to the duplicate. The duplicate starts at offset 0
    // while the original stays at 100.
    stream.setBigEndian(true);
    ASSERT_TRUE(stream.seek(100, seekFromBeginning));
    std::unique_ptr<Stream> copy(stream.duplicate(nullptr, nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(dynamic_cast<TypeParam*>(copy.get()), nullptr);
    EXPECT_TRUE(copy->isBigEndian());
    EXPECT_STREQ(copy->streamMode(), "rb");
    uint8_t byte;
    ASSERT_TRUE(copy->read(&byte, 1));
    EXPECT_EQ(byte, 0);
    ASSERT_TRUE(stream.read(&byte, 1));
    EXPECT_EQ(byte, 100);
}

TYPED_TEST(FileStreams, ReopenAfterCloseStartsAgain) {
    TypeParam stream(FileSpecification(this->path_.c_str()), "rb");
    ASSERT_TRUE(stream.seek(50, seekFromBeginning));
    // After close, hasBeenOpened stays true, which lets duplicate and reopenIfOpen work. The
    // reopened stream starts at 0, not at the 50 it had.
    ASSERT_TRUE(stream.close());
    EXPECT_FALSE(stream.isOpen());
    EXPECT_TRUE(stream.hasBeenOpened());
    std::unique_ptr<Stream> copy(stream.duplicate(nullptr, nullptr));
    EXPECT_NE(copy, nullptr); // a closed stream that was open duplicates
    ASSERT_TRUE(stream.reopenIfOpen(nullptr, nullptr));
    EXPECT_EQ(this->position(stream), 0);
    EXPECT_STREQ(stream.streamName(), this->path_.c_str());
}

TYPED_TEST(FileStreams, WriteThenReadBack) {
    const std::string path = this->folder_.path("written.bin");
    TypeParam stream(FileSpecification(path.c_str()), "w+b");
    ASSERT_TRUE(stream.isOpen());
    ASSERT_TRUE(stream.write("hello world", 11));
    // After writing 11 bytes, a seek to 6 and a 5-byte read leave the position at 11, so the
    // following "!" appends rather than overwrites.
    ASSERT_TRUE(stream.seek(6, seekFromBeginning));
    char got[5];
    ASSERT_TRUE(stream.read(got, 5));
    EXPECT_EQ(std::string(got, 5), "world");
    ASSERT_TRUE(stream.write("!", 1));
    ASSERT_TRUE(stream.flush());
    ASSERT_TRUE(stream.close());
    EXPECT_EQ(readFileBytes(path), "hello world!");
}

TYPED_TEST(FileStreams, DuplicateAndReopenOfAWrittenFileKeepItsBytes) {
    const std::string path = this->folder_.path("kept.bin");
    // Neither the duplicate nor reopen of a "w+b" stream truncates the file. Both read back the 4
    // written bytes, and after that read the reopened stream appends "!".
    TypeParam stream(FileSpecification(path.c_str()), "w+b");
    ASSERT_TRUE(stream.write("kept", 4));
    ASSERT_TRUE(stream.flush());
    std::unique_ptr<Stream> copy(stream.duplicate(nullptr, nullptr));
    ASSERT_NE(copy, nullptr);
    char got[4];
    ASSERT_TRUE(copy->read(got, 4));
    EXPECT_EQ(std::string(got, 4), "kept");
    ASSERT_TRUE(stream.reopen(nullptr, nullptr));
    ASSERT_TRUE(stream.read(got, 4));
    EXPECT_EQ(std::string(got, 4), "kept");
    ASSERT_TRUE(stream.write("!", 1));
    ASSERT_TRUE(stream.close());
    EXPECT_EQ(readFileBytes(path), "kept!");
}

// On the 10-byte file, 3 back from the end is 7, and 8 back from 7 would be -1, so that seek
// fails. FileStream refuses both 64-bit calls.
TEST(LargeFileStream, HasSixtyFourBitOffsets) {
    TempFolder folder;
    LargeFileStream stream(FileSpecification(folder.write("a", "0123456789").c_str()), "rb");
    EXPECT_TRUE(stream.has64BitOffsets());
    ASSERT_TRUE(stream.seek64(-3, seekFromEnd));
    int64_t at = 0;
    ASSERT_TRUE(stream.tell64(at));
    EXPECT_EQ(at, 7);
    EXPECT_FALSE(stream.seek64(-8, seekFromCurrent));
    EXPECT_FALSE(stream.seek64(0, 4));
    FileStream small(FileSpecification(folder.path("a").c_str()), "rb");
    EXPECT_FALSE(small.has64BitOffsets());
    EXPECT_FALSE(small.seek64(0, seekFromBeginning));
    EXPECT_FALSE(small.tell64(at));
}

class Win32FileTest : public ::testing::Test {
protected:
    TempFolder folder_;
};

// A closed file tells -1. The append modes, an empty mode and "x" are all refused even on an
// existing file. "ab" on a missing path creates nothing, so the file and folder are unchanged
// afterwards.
TEST_F(Win32FileTest, OpenFailuresLeaveItClosed) {
    Win32File file;
    file.initialize(folder_.path("missing").c_str(), "rb");
    EXPECT_EQ(file.open(), 1);
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(file.tell(), -1);

    const std::string existing = folder_.write("keep", "content");
    for (const char* mode : {"ab", "a+b", "", "x"}) {
        file.initialize(existing.c_str(), mode);
        EXPECT_EQ(file.open(), 1) << mode;
        EXPECT_FALSE(file.isOpen());
    }
    file.initialize(folder_.path("never").c_str(), "ab");
    EXPECT_EQ(file.open(), 1);
    EXPECT_EQ(readFileBytes(existing), "content");
    EXPECT_FALSE(FileSpecification(folder_.path("never").c_str()).exists());
}

// Seeking 4 back from the end of 10 bytes lands at 6, so a 10-byte read delivers "6789" and sets
// the end flag, which the next good seek clears. The two refused seeks leave the position at 0.
TEST_F(Win32FileTest, ShortReadSetsEndOfStreamUntilTheNextSeek) {
    Win32File file;
    file.initialize(folder_.write("ten", "0123456789").c_str(), "rb");
    ASSERT_EQ(file.open(), 0);
    EXPECT_EQ(file.status(), 1);
    ASSERT_EQ(file.seek(-4, seekFromEnd), 0);
    char got[10];
    EXPECT_EQ(file.read(got, 10), 4u);
    EXPECT_EQ(std::string(got, 4), "6789");
    EXPECT_TRUE(file.isEndOfStream());
    EXPECT_EQ(file.seek(0, seekFromBeginning), 0);
    EXPECT_FALSE(file.isEndOfStream());
    EXPECT_EQ(file.seek(-1, seekFromBeginning), 1);
    EXPECT_EQ(file.seek(0, 7), 1);
    EXPECT_EQ(file.tell(), 0);
}

// "wb" truncates the old content, so only "new" remains, and a second close still returns 0.
// Reopening with "r+b" keeps the bytes, and a 1-byte write at offset 1 moves the position to 2,
// giving "nEw".
TEST_F(Win32FileTest, WriteModesAndDuplicates) {
    const std::string path = folder_.write("w", "old content");
    Win32File file;
    file.initialize(path.c_str(), "wb");
    ASSERT_EQ(file.open(), 0);
    EXPECT_EQ(file.write("new", 3), 3u);
    char byte;
    EXPECT_EQ(file.read(&byte, 1), 0u); // write only
    std::unique_ptr<ByteStream> copy(file.duplicate());
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->isOpen());
    ASSERT_EQ(copy->open(), 0); // does not truncate what was written
    EXPECT_EQ(copy->read(&byte, 1), 1u);
    EXPECT_EQ(byte, 'n');
    ASSERT_EQ(file.close(), 0);
    EXPECT_EQ(file.close(), 0);
    EXPECT_EQ(readFileBytes(path), "new");

    file.initialize(path.c_str(), "r+b");
    ASSERT_EQ(file.open(), 0);
    ASSERT_EQ(file.seek(1, seekFromBeginning), 0);
    EXPECT_EQ(file.write("E", 1), 1u);
    EXPECT_EQ(file.tell(), 2);
    ASSERT_EQ(file.close(), 0);
    EXPECT_EQ(readFileBytes(path), "nEw");
}

} // namespace
} // namespace Quillmark
