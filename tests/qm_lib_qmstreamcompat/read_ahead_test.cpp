// The read-ahead of file streams keeps positions and bytes exact: random
// seeks and reads of every size through each stream kind match the file,
// duplicates keep their own positions, writable files read back at once
// what was just written, and a file that grew is read past its old end.
#include "file_bytes.h"
#include "qm_SubStream.h"
#include "qm_fileSpecification.h"
#include "qm_largeFileStream.h"
#include "qm_streamAdapter.h"
#include "qm_win32File.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>

namespace Quillmark {
namespace {

constexpr size_t ahead = Win32File::readAheadBytes;

// Bytes without a short period, so that a read from a wrong offset shows.
std::string noiseBytes(size_t length, uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(length, '\0');
    for (char& b : bytes)
        b = char(random());
    return bytes;
}

// One way of reading a file: seek to an absolute position, read count
// bytes all or nothing, tell the position; offsets are within the part
// the reader sees.
struct Reader {
    std::function<bool(int64_t)> seek;
    std::function<size_t(char*, size_t)> read; // bytes delivered
    std::function<int64_t()> tell;
    bool allOrNothing; // a short read delivers nothing and does not move
};

Reader overByteStream(ByteStream& stream) {
    return {[&](int64_t at) { return stream.seek(at, seekFromBeginning) == 0; },
            [&](char* out, size_t n) { return stream.read(out, n); }, [&] { return stream.tell(); },
            false};
}

Reader overStream(Stream& stream) {
    return {[&](int64_t at) { return stream.seek64(at, seekFromBeginning); },
            [&](char* out, size_t n) { return stream.read(out, n) ? n : 0; },
            [&] {
                int64_t at = -1;
                return stream.tell64(at) ? at : -1;
            },
            true};
}

// Random seeks and reads of sizes around the read-ahead's edges, checked
// byte for byte against what the reader should see.
void expectReadsMatch(const Reader& reader, const std::string& expected, uint32_t seed) {
    std::mt19937 random(seed);
    const size_t sizes[] = {1, 2, 15, 16, 17, 100, 4096, ahead - 1, ahead, ahead + 1, 3 * ahead};
    std::string got;
    int64_t position = 0;
    ASSERT_TRUE(reader.seek(0));
    for (int step = 0; step < 600; ++step) {
        SCOPED_TRACE(testing::Message() << "step " << step << " at " << position);
        switch (random() % 4) {
        case 0: { // anywhere, the end included
            position = int64_t(random() % (expected.size() + 1));
            ASSERT_TRUE(reader.seek(position));
            break;
        }
        case 1: { // a little back or forward: mostly inside the read-ahead
            const int64_t target = position + int64_t(random() % 257) - 128;
            if (target >= 0 && target <= int64_t(expected.size())) {
                ASSERT_TRUE(reader.seek(target));
                position = target;
            }
            break;
        }
        default: {
            const size_t count = sizes[random() % std::size(sizes)];
            got.assign(count, '\0');
            const size_t delivered = reader.read(got.data(), count);
            const size_t left = expected.size() - size_t(position);
            const size_t wanted = reader.allOrNothing && count > left ? 0 : std::min(count, left);
            ASSERT_EQ(delivered, wanted) << "reading " << count;
            ASSERT_EQ(got.compare(0, wanted, expected, size_t(position), wanted), 0)
                << "reading " << count;
            position += int64_t(wanted);
        }
        }
        ASSERT_EQ(reader.tell(), position);
    }
}

class ReadAhead : public ::testing::Test {
protected:
    void SetUp() override { path_ = folder_.write("data.bin", content_); }

    TempFolder folder_;
    const std::string content_ = noiseBytes(5 * ahead + 123, 7);
    std::string path_;
};

TEST_F(ReadAhead, RandomSeeksAndReadsMatchTheFileThroughEveryStream) {
    {
        SCOPED_TRACE("Win32File");
        Win32File file;
        file.initialize(path_.c_str(), "rb");
        ASSERT_EQ(file.open(), 0);
        expectReadsMatch(overByteStream(file), content_, 1);
    }
    {
        SCOPED_TRACE("LargeFileStream");
        LargeFileStream stream(FileSpecification(path_.c_str()), "rb");
        expectReadsMatch(overStream(stream), content_, 2);
    }
    {
        SCOPED_TRACE("StreamAdapter");
        StreamAdapter adapter(new LargeFileStream(FileSpecification(path_.c_str()), "rb"), true);
        expectReadsMatch(overByteStream(adapter), content_, 3);
    }
    {
        SCOPED_TRACE("SubStream");
        LargeFileStream parent(FileSpecification(path_.c_str()), "rb");
        const int64_t start = 1000;
        const int64_t end = int64_t(content_.size()) - 777;
        SubStream window(&parent, start, end);
        expectReadsMatch(overStream(window), content_.substr(size_t(start), size_t(end - start)),
                         4);
    }
    {
        SCOPED_TRACE("writable Win32File");
        Win32File file;
        file.initialize(path_.c_str(), "r+b");
        ASSERT_EQ(file.open(), 0);
        expectReadsMatch(overByteStream(file), content_, 5);
    }
}

TEST_F(ReadAhead, DuplicatesAndSubStreamsKeepTheirOwnPositions) {
    LargeFileStream stream(FileSpecification(path_.c_str()), "rb");
    std::unique_ptr<Stream> copy(stream.duplicate(nullptr, nullptr));
    ASSERT_NE(copy, nullptr);
    SubStream window(&stream, 2 * ahead, 3 * ahead);
    char a[16], b[16], c[16];
    for (size_t i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        // The window puts the shared parent where it reads; the stream's
        // own reads start from a seek of their own.
        ASSERT_TRUE(window.read(c, 16));
        ASSERT_TRUE(stream.seek64(int64_t(16 * i), seekFromBeginning));
        ASSERT_TRUE(stream.read(a, 16));
        ASSERT_TRUE(copy->seek64(int64_t(ahead + 7 * i), seekFromBeginning));
        ASSERT_TRUE(copy->read(b, 16));
        ASSERT_EQ(std::string(a, 16), content_.substr(16 * i, 16));
        ASSERT_EQ(std::string(b, 16), content_.substr(ahead + 7 * i, 16));
        ASSERT_EQ(std::string(c, 16), content_.substr(2 * ahead + 16 * i, 16));
        int64_t at = -1;
        ASSERT_TRUE(window.tell64(at));
        ASSERT_EQ(at, int64_t(16 * (i + 1)));
    }
}

TEST_F(ReadAhead, WritableFilesReadBackWhatWasJustWritten) {
    Win32File file;
    file.initialize(path_.c_str(), "r+b");
    ASSERT_EQ(file.open(), 0);
    std::unique_ptr<ByteStream> copy(file.duplicate());
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->open(), 0);
    char got[16];
    ASSERT_EQ(file.read(got, 16), 16u);
    ASSERT_EQ(copy->read(got, 16), 16u);
    // Write after read, at the position the read left.
    ASSERT_EQ(file.write("written", 7), 7u);
    EXPECT_EQ(file.tell(), 23);
    ASSERT_EQ(file.seek(16, seekFromBeginning), 0);
    ASSERT_EQ(file.read(got, 7), 7u);
    EXPECT_EQ(std::string(got, 7), "written");
    // The duplicate reads what the file wrote, and the file what the
    // duplicate wrote.
    ASSERT_EQ(copy->read(got, 7), 7u);
    EXPECT_EQ(std::string(got, 7), "written");
    ASSERT_EQ(copy->seek(100, seekFromBeginning), 0);
    ASSERT_EQ(copy->write("again", 5), 5u);
    ASSERT_EQ(file.seek(98, seekFromBeginning), 0);
    ASSERT_EQ(file.read(got, 9), 9u);
    EXPECT_EQ(std::string(got, 9), content_.substr(98, 2) + "again" + content_.substr(105, 2));
    ASSERT_EQ(file.close(), 0);
    ASSERT_EQ(copy->close(), 0);
    std::string expected = content_;
    expected.replace(16, 7, "written");
    expected.replace(100, 5, "again");
    EXPECT_EQ(readFileBytes(path_), expected);
}

TEST_F(ReadAhead, AFileThatGrewIsReadPastItsOldEnd) {
    Win32File file;
    file.initialize(path_.c_str(), "rb");
    ASSERT_EQ(file.open(), 0);
    ASSERT_EQ(file.seek(-10, seekFromEnd), 0);
    char got[32];
    EXPECT_EQ(file.read(got, 32), 10u);
    EXPECT_TRUE(file.isEndOfStream());
    writeFileBytes(path_, content_ + "tail");
    EXPECT_EQ(file.read(got, 32), 4u);
    EXPECT_EQ(std::string(got, 4), "tail");
}

} // namespace
} // namespace Quillmark
