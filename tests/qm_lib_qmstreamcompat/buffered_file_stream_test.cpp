/*
 * Exercises BufferedFileStream, whose data lives in memory and reaches a file only on flush or
 * close. The tests check which mode strings open and which of them allow reading or writing. They
 * check that seeks stay within the bytes written and that a stream with no path is pure memory.
 * With a TempFolder, they check that a file is loaded on open, rewritten in place, and replaced
 * only when saved. They also check that a failed save is reported. positionOf wraps tell so that a
 * failing tell marks the test and yields -1.
 */
#include "counting_bytes.h"
#include "file_bytes.h"
#include "qm_bufferedFileStream.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace Quillmark {
namespace {

// EXPECT_TRUE records a failing tell without aborting, so the caller then sees the initial -1.
int32_t positionOf(Stream& stream) {
    int32_t at = -1;
    EXPECT_TRUE(stream.tell(at));
    return at;
}

TEST(BufferedFileStream, ModesDecideReadingAndWriting) {
    // Each row says whether open succeeds, whether a two-byte write succeeds and whether the later
    // read succeeds. Only rb, wb, r+b, w+b and rb+ open. rb+ is read-only, so a '+' after 'b' does
    // not add writing, and a null mode fails.
    const struct {
        const char* mode;
        bool opens;
        bool readable;
        bool writable;
    } cases[] = {
        {"rb", true, true, false},    {"wb", true, false, true},    {"r+b", true, true, true},
        {"w+b", true, true, true},    {"rb+", true, true, false},   {"rt", false, false, false},
        {"ab", false, false, false},  {"r", false, false, false},   {"wrb", false, false, false},
        {"rbc", false, false, false}, {"rbn", false, false, false}, {nullptr, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode ? c.mode : "null");
        BufferedFileStream stream;
        ASSERT_EQ(stream.open(nullptr, c.mode, nullptr), c.opens);
        EXPECT_EQ(stream.isOpen(), c.opens);
        // A stream that failed to open must also refuse both writes and reads.
        EXPECT_EQ(stream.write("ab", 2), c.writable);
        if (c.writable) {
            // Writable streams rewind so the read gets the two written bytes. Read-only pathless
            // streams hold nothing, so they read zero bytes, and that read still succeeds.
            ASSERT_TRUE(stream.seek(0, seekFromBeginning));
        }
        char got[2];
        EXPECT_EQ(stream.read(got, c.writable ? 2 : 0), c.readable);
    }
}

// Without a path, r+b gives a memory-only stream whose end is right after the 5000 written bytes,
// not at any larger buffer size.
TEST(BufferedFileStream, TheExtentIsTheDataNotTheBuffer) {
    BufferedFileStream stream;
    ASSERT_TRUE(stream.open(nullptr, "r+b", nullptr));
    const std::string data = countingBytes(5000);
    ASSERT_TRUE(stream.write(data.data(), data.size()));
    ASSERT_TRUE(stream.seek(0, seekFromEnd));
    EXPECT_EQ(positionOf(stream), 5000);
    // The end is a hard limit: one byte past it fails, whether measured from the end or as
    // absolute offset 5001.
    EXPECT_FALSE(stream.seek(1, seekFromEnd));
    EXPECT_FALSE(stream.seek(5001, seekFromBeginning));
    ASSERT_TRUE(stream.seek(-5000, seekFromEnd));
    // Stepping before the start fails and leaves the position at 0, so the read below gets all
    // 5000 bytes.
    EXPECT_FALSE(stream.seek(-1, seekFromCurrent));
    std::string back(5000, '\0');
    ASSERT_TRUE(stream.read(back.data(), back.size()));
    EXPECT_EQ(back, data);
    char byte;
    EXPECT_FALSE(stream.read(&byte, 1));
    EXPECT_TRUE(stream.flush()); // no file: nothing to save
    // 4 is not a seek origin, so the seek fails.
    EXPECT_FALSE(stream.seek(0, 4));
    // A pathless stream is expected to report "unknown" as its name and an empty mode, refuse
    // duplication, and give false from hasBeenOpened even though open succeeded.
    EXPECT_STREQ(stream.streamName(), "unknown");
    EXPECT_STREQ(stream.streamMode(), "");
    EXPECT_FALSE(stream.isDuplicable());
    EXPECT_EQ(stream.duplicate(nullptr, nullptr), nullptr);
    EXPECT_FALSE(stream.hasBeenOpened());
    EXPECT_TRUE(stream.close());
    EXPECT_FALSE(stream.isOpen());
    EXPECT_FALSE(stream.seek(0, seekFromBeginning));
}

// Each test gets a fresh TempFolder, and entries counts what the test left in it.
class BufferedFile : public ::testing::Test {
protected:
    size_t entries() const {
        return size_t(std::distance(std::filesystem::directory_iterator(folder_.path()), {}));
    }
    TempFolder folder_;
};

// The file holds 100 bytes counting up from 7. Reading past them fails, and closing a read-only
// stream leaves the file unchanged.
TEST_F(BufferedFile, ReadModeLoadsTheWholeFile) {
    const std::string data = countingBytes(100, 7);
    const std::string path = folder_.write("a.bin", data);
    BufferedFileStream stream;
    ASSERT_TRUE(stream.open(path.c_str(), "rb", nullptr));
    std::string got(100, '\0');
    ASSERT_TRUE(stream.read(got.data(), got.size()));
    EXPECT_EQ(got, data);
    char byte;
    EXPECT_FALSE(stream.read(&byte, 1));
    ASSERT_TRUE(stream.seek(0, seekFromEnd));
    EXPECT_EQ(positionOf(stream), 100);
    EXPECT_TRUE(stream.close());
    EXPECT_EQ(readFileBytes(path), data);

    // The same object reopens after close. A seek of -1 from the end of 10000 bytes lands on the
    // last byte.
    const std::string big = countingBytes(10000);
    ASSERT_TRUE(stream.open(folder_.write("big.bin", big).c_str(), "rb", nullptr));
    ASSERT_TRUE(stream.seek(-1, seekFromEnd));
    ASSERT_TRUE(stream.read(&byte, 1));
    EXPECT_EQ(byte, big.back());
    // Opening a missing file in rb mode fails.
    EXPECT_FALSE(stream.open(folder_.path("missing").c_str(), "rb", nullptr));
}

// Rewinding before close must not truncate what gets saved.
TEST_F(BufferedFile, WrittenBytesSurviveASeekBeforeClose) {
    const std::string path = folder_.path("out.bin");
    const std::string data = countingBytes(100);
    BufferedFileStream stream;
    ASSERT_TRUE(stream.open(path.c_str(), "w+b", nullptr));
    ASSERT_TRUE(stream.write(data.data(), data.size()));
    ASSERT_TRUE(stream.seek(0, seekFromBeginning));
    ASSERT_TRUE(stream.close());
    EXPECT_EQ(readFileBytes(path), data);
    // The single entry is out.bin itself.
    EXPECT_EQ(entries(), 1u); // no temporary file left behind
}

// r+b loads the file, and flush saves an in-place overwrite at offset 2 without closing. A write
// at the end then extends the file to 8 bytes on close.
TEST_F(BufferedFile, UpdateModeRewritesTheFile) {
    const std::string path = folder_.write("u.bin", "abcdef");
    BufferedFileStream stream;
    ASSERT_TRUE(stream.open(path.c_str(), "r+b", nullptr));
    ASSERT_TRUE(stream.seek(2, seekFromBeginning));
    ASSERT_TRUE(stream.write("XY", 2));
    ASSERT_TRUE(stream.flush());
    EXPECT_EQ(readFileBytes(path), "abXYef");
    ASSERT_TRUE(stream.seek(0, seekFromEnd));
    ASSERT_TRUE(stream.write("gh", 2));
    ASSERT_TRUE(stream.close());
    EXPECT_EQ(readFileBytes(path), "abXYefgh");
}

// The old file keeps its content until close saves the new bytes.
TEST_F(BufferedFile, WriteModeReplacesTheOldFileOnlyWhenSaved) {
    const std::string path = folder_.write("w.bin", "old content");
    BufferedFileStream stream;
    ASSERT_TRUE(stream.open(path.c_str(), "wb", nullptr));
    ASSERT_TRUE(stream.write("new", 3));
    EXPECT_EQ(readFileBytes(path), "old content");
    ASSERT_TRUE(stream.close());
    EXPECT_EQ(readFileBytes(path), "new");
}

// The folder "gone" does not exist, yet open and write still succeed. Flush and close then report
// failure, and the folder stays empty.
TEST_F(BufferedFile, AFailedSaveIsReported) {
    BufferedFileStream stream;
    ASSERT_TRUE(stream.open(folder_.path("gone/out.bin").c_str(), "wb", nullptr));
    ASSERT_TRUE(stream.write("data", 4));
    EXPECT_FALSE(stream.flush());
    EXPECT_FALSE(stream.close());
    EXPECT_EQ(entries(), 0u);
}

} // namespace
} // namespace Quillmark
