/*
 * Checks offsets past the signed 32-bit range using sparse files made with POSIX calls, so
 * gigabyte sizes cost no disk space. openImageStream must return a FileStream below 2^31 bytes and
 * a LargeFileStream from 2^31 up. A marker written with pwrite at 3 GiB must read back the same
 * through LargeFileStream, a StreamAdapter over it and a SubStream window. The 32-bit FileStream
 * must refuse positions it cannot hold. Each test skips when the temporary folder cannot hold such
 * files.
 */
#include "qm_SubStream.h"
#include "qm_fileSpecification.h"
#include "qm_fileStream.h"
#include "qm_largeFileStream.h"
#include "qm_streamAdapter.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace Quillmark {
namespace {

// 3 << 30 is 3,221,225,472, above the largest signed 32-bit value 2,147,483,647 but below 2^32.
constexpr int64_t threeGigabytes = int64_t(3) << 30;
const std::string markerText = "marker at three gigabytes";

// Sparse files: their size costs no disk space.
class LargeFiles : public ::testing::Test {
protected:
    // A sparse file of size bytes, optionally with the marker at 3 GiB.
    std::string sparseFile(const std::string& name, int64_t size, bool marker = false) {
        const std::string path = folder_.path(name);
        // O_TRUNC makes a reused name start empty before ftruncate sets the size.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return {};
        // ftruncate extends the file with a hole, writing no data blocks. Any failure makes the
        // helper return an empty path, which callers take as a reason to skip.
        bool ok = ::ftruncate(fd, size) == 0;
        if (ok && marker)
            ok = ::pwrite(fd, markerText.data(), markerText.size(), threeGigabytes) ==
                 ssize_t(markerText.size());
        ::close(fd);
        return ok ? path : std::string();
    }

    static std::string preadAt(const std::string& path, int64_t offset, size_t count) {
        std::string bytes(count, '\0');
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // Reference read straight from the file. Anything short of count bytes, a failed open
        // included, gives an empty string, so the comparison fails.
        const ssize_t got = ::pread(fd, bytes.data(), count, offset);
        ::close(fd);
        return got == ssize_t(count) ? bytes : std::string();
    }

    TempFolder folder_;
};

TEST_F(LargeFiles, OpenImageStreamChoosesByTwoGigabytes) {
    // 0x7fffffff is 2^31 - 1, the largest size that stays with FileStream; 0x80000000 is one byte
    // more and must switch to LargeFileStream.
    const std::string below = sparseFile("below.sid", 0x7fffffff);
    const std::string at = sparseFile("at.sid", 0x80000000);
    if (below.empty() || at.empty())
        GTEST_SKIP() << "the temporary folder does not take 2 GB sparse files";
    std::unique_ptr<Stream> small(openImageStream(FileSpecification(below.c_str())));
    EXPECT_NE(dynamic_cast<FileStream*>(small.get()), nullptr);
    std::unique_ptr<Stream> large(openImageStream(FileSpecification(at.c_str())));
    EXPECT_NE(dynamic_cast<LargeFileStream*>(large.get()), nullptr);
    EXPECT_TRUE(large->isOpen());
    EXPECT_EQ(FileSpecification(at.c_str()).fileSize(), 0x80000000);

    // The last byte of the 2^31 - 1 file is still in reach of 32-bit seeks.
    ASSERT_TRUE(small->seek(-1, seekFromEnd));
    int32_t position = 0;
    ASSERT_TRUE(small->tell(position));
    // One back from the end of 2,147,483,647 bytes is 2,147,483,646, or 0x7ffffffe.
    EXPECT_EQ(position, 0x7ffffffe);
}

TEST_F(LargeFiles, TheMarkerAtThreeGigabytesReadsBackLikePread) {
    const std::string path = sparseFile("big.sid", threeGigabytes + 4096, true);
    if (path.empty())
        GTEST_SKIP() << "the temporary folder does not take 3 GB sparse files";
    const std::string expected = preadAt(path, threeGigabytes, markerText.size());
    ASSERT_EQ(expected, markerText);
    std::string got(markerText.size(), '\0');

    LargeFileStream stream(FileSpecification(path.c_str()), "rb");
    ASSERT_TRUE(stream.seek64(threeGigabytes, seekFromBeginning));
    int32_t narrow = 0;
    // 3 GiB does not fit the int32_t of tell, so tell fails while tell64 succeeds.
    EXPECT_FALSE(stream.tell(narrow));
    int64_t wide = 0;
    ASSERT_TRUE(stream.tell64(wide));
    EXPECT_EQ(wide, threeGigabytes);
    ASSERT_TRUE(stream.read(got.data(), got.size()));
    EXPECT_EQ(got, expected);

    StreamAdapter adapter(&stream, false);
    ASSERT_EQ(adapter.seek(threeGigabytes, seekFromBeginning), 0);
    std::fill(got.begin(), got.end(), '\0');
    ASSERT_EQ(adapter.read(got.data(), got.size()), got.size());
    EXPECT_EQ(got, expected);
    // After the 25 marker bytes are read, the adapter sits at 3,221,225,497.
    EXPECT_EQ(adapter.tell(), threeGigabytes + int64_t(markerText.size()));

    // The window begins 10 bytes before 3 GiB, so window offset 10 is the marker's file offset.
    SubStream window(&stream, threeGigabytes - 10, threeGigabytes + 100);
    ASSERT_TRUE(window.seek64(10, seekFromBeginning));
    std::fill(got.begin(), got.end(), '\0');
    ASSERT_TRUE(window.read(got.data(), got.size()));
    EXPECT_EQ(got, expected);

    std::unique_ptr<Stream> opened(openImageStream(FileSpecification(path.c_str())));
    ASSERT_NE(dynamic_cast<LargeFileStream*>(opened.get()), nullptr);
    EXPECT_EQ(FileSpecification(path.c_str()).fileSize(), threeGigabytes + 4096);
}

TEST_F(LargeFiles, ThirtyTwoBitStreamsRefuseWhatTheyCannotReach) {
    const std::string path = sparseFile("big.sid", threeGigabytes + 4096, true);
    if (path.empty())
        GTEST_SKIP() << "the temporary folder does not take 3 GB sparse files";
    FileStream stream(FileSpecification(path.c_str()), "rb");
    // Seeking to the end itself succeeds; only telling the result fails.
    ASSERT_TRUE(stream.seek(0, seekFromEnd));
    int32_t position = 0;
    EXPECT_FALSE(stream.tell(position)); // the position does not fit
    StreamAdapter adapter(&stream, false);
    // The adapter reports the refused seek with 1, its failure code.
    EXPECT_EQ(adapter.seek(threeGigabytes, seekFromBeginning), 1);
    // A window beyond the 32-bit range of its parent cannot be reached
    // rather than being reached at a truncated offset.
    ASSERT_TRUE(stream.seek(0, seekFromBeginning));
    SubStream window(&stream, threeGigabytes, threeGigabytes + 100);
    char byte;
    EXPECT_FALSE(window.read(&byte, 1));
}

} // namespace
} // namespace Quillmark
