/*
 * Checks SharedStreamView, which holds one duplicate of an open file stream and hands out views
 * that each keep their own read position over that single open file. The typed fixture runs each
 * test once with a FileStream source and once with a LargeFileStream source. ofDuplicate makes the
 * first view and duplicate makes the rest. One test counts open files to show that all views share
 * one descriptor, which is released only when the last view goes. Threads reading through separate
 * views, and sources that cannot be duplicated, are covered too.
 */
#include "counting_bytes.h"
#include "open_files.h"
#include "qm_bufferedFileStream.h"
#include "qm_fileSpecification.h"
#include "qm_fileStream.h"
#include "qm_largeFileStream.h"
#include "qm_sharedStreamView.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace Quillmark {
namespace {

// Views of a duplicate of a 300-byte file of counting bytes.
template <class Source> class SharedStreamViews : public ::testing::Test {
protected:
    // folder_ is declared before source_, so the folder exists and the file is written before
    // source_ opens it read-only.
    SharedStreamViews()
        : source_(FileSpecification(folder_.write("s.bin", countingBytes(300)).c_str()), "rb") {}

    TempFolder folder_;
    Source source_;
};

using SourceTypes = ::testing::Types<FileStream, LargeFileStream>;
TYPED_TEST_SUITE(SharedStreamViews, SourceTypes);

TYPED_TEST(SharedStreamViews, EachViewReadsAtItsOwnPositionThroughOneOpenFile) {
    const int before = openFiles();
    std::unique_ptr<SharedStreamView> first = SharedStreamView::ofDuplicate(this->source_);
    ASSERT_TRUE(first);
    std::vector<std::unique_ptr<Stream>> views;
    for (int i = 0; i < 50; ++i)
        views.emplace_back(first->duplicate(nullptr, nullptr));
    // The first view and fifty duplicates, fifty-one views in all, raise the open-file count by
    // exactly one.
    EXPECT_EQ(openFiles(), before + 1);
    ASSERT_TRUE(first->seek64(100, seekFromBeginning));
    ASSERT_TRUE(views[7]->seek64(-10, seekFromEnd));
    uint8_t a[5], b[5];
    ASSERT_TRUE(first->read(a, 5));
    ASSERT_TRUE(views[7]->read(b, 5));
    EXPECT_EQ(a[0], 100);
    // Seeking -10 from the end of 300 bytes lands on 290, and the byte there wraps to 290 % 256 =
    // 34.
    EXPECT_EQ(b[0], 290 % 256);
    ASSERT_TRUE(first->read(a, 5));
    // first continues where its own last read stopped, 100 + 5 = 105, even though views[7] read in
    // between.
    EXPECT_EQ(a[0], 105);
    int64_t at = -1;
    ASSERT_TRUE(views[7]->tell64(at));
    EXPECT_EQ(at, 295);
    // The source's own position is not the views'.
    int32_t sourceAt = -1;
    ASSERT_TRUE(this->source_.tell(sourceAt));
    EXPECT_EQ(sourceAt, 0);

    // A read past the end fails and moves nothing; seeks before 0 fail.
    EXPECT_FALSE(views[7]->read(a, 6));
    ASSERT_TRUE(views[7]->tell64(at));
    EXPECT_EQ(at, 295);
    EXPECT_FALSE(views[7]->seek64(-1, seekFromBeginning));
    // Origin 4 is refused, and so is any write through a view.
    EXPECT_FALSE(views[7]->seek64(0, 4));
    EXPECT_FALSE(views[7]->write(a, 1));

    // Closed views refuse; reopened ones start again at 0.
    ASSERT_TRUE(views[3]->close());
    EXPECT_FALSE(views[3]->isOpen());
    EXPECT_FALSE(views[3]->read(a, 1));
    // reopenIfOpen returns true on this closed view, and the view reads again from the start.
    ASSERT_TRUE(views[3]->reopenIfOpen(nullptr, nullptr));
    ASSERT_TRUE(views[3]->read(a, 1));
    EXPECT_EQ(a[0], 0);

    // The duplicate stays open while any view holds it.
    first.reset();
    views.resize(1);
    // With first dropped and views[1..50] destroyed by the resize, the one remaining view still
    // keeps the duplicate open.
    EXPECT_EQ(openFiles(), before + 1);
    ASSERT_TRUE(views[0]->read(a, 2));
    // views[0] was never moved, so its two bytes are those at offsets 0 and 1.
    EXPECT_EQ(a[1], 1);
    views.clear();
    // Destroying the last view closes the shared duplicate, returning the count to its starting
    // value.
    EXPECT_EQ(openFiles(), before);
}

TYPED_TEST(SharedStreamViews, ViewsOnThreadsReadTheirOwnBytes) {
    std::unique_ptr<SharedStreamView> first = SharedStreamView::ofDuplicate(this->source_);
    ASSERT_TRUE(first);
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Each thread makes its own view, so seeks on one thread do not move another thread's
            // position.
            std::unique_ptr<Stream> view(first->duplicate(nullptr, nullptr));
            for (int round = 0; round < 200; ++round) {
                // Starts stay in 0..289, so ten bytes always fit in 300; for t = 3 and round =
                // 199, (111 + 2189) % 290 = 270.
                const int32_t start = (t * 37 + round * 11) % 290;
                uint8_t bytes[10];
                if (!view->seek(start, seekFromBeginning) || !view->read(bytes, 10))
                    ++wrong[t];
                for (int i = 0; i < 10; ++i)
                    wrong[t] += bytes[i] != uint8_t(start + i);
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST(SharedStreamView, StreamsWithoutADuplicateGiveNoView) {
    BufferedFileStream memory;
    ASSERT_TRUE(memory.open(nullptr, "r+b", nullptr));
    // A buffered stream opened without a file name gives no view.
    EXPECT_EQ(SharedStreamView::ofDuplicate(memory), nullptr);
    FileStream never;
    // A FileStream that was never opened gives no view either.
    EXPECT_EQ(SharedStreamView::ofDuplicate(never), nullptr);
}

} // namespace
} // namespace Quillmark
