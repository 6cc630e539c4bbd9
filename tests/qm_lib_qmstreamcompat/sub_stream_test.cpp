/*
 * Checks SubStream, a window from offset 100 up to 200 of a 300-byte counting file, over
 * FileStream and LargeFileStream parents. Positions inside the window are relative to its start;
 * before each operation the window moves the parent to the matching absolute offset, so several
 * windows can share one parent. The tests cover seeks that must stay inside the window,
 * independent windows on one parent, duplicates, names, refused writes and a window with no
 * parent.
 */
#include "counting_bytes.h"
#include "qm_SubStream.h"
#include "qm_exception.h"
#include "qm_fileSpecification.h"
#include "qm_fileStream.h"
#include "qm_largeFileStream.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <memory>

namespace Quillmark {
namespace {

// A window 100 .. 200 of a 300-byte file of counting bytes.
template <class Parent> class SubStreams : public ::testing::Test {
protected:
    // folder_ is declared before parent_, so the file exists before parent_ opens it.
    SubStreams()
        : parent_(FileSpecification(folder_.write("p.bin", countingBytes(300)).c_str()), "rb") {}

    // Reads the parent's own position, which shows where the window last moved it.
    int32_t parentAt() {
        int32_t at = -1;
        EXPECT_TRUE(parent_.tell(at));
        return at;
    }

    TempFolder folder_;
    Parent parent_;
};

using ParentTypes = ::testing::Types<FileStream, LargeFileStream>;
TYPED_TEST_SUITE(SubStreams, ParentTypes);

TYPED_TEST(SubStreams, SeeksStayInsideTheWindow) {
    SubStream window(&this->parent_, 100, 200);
    // Constructing the window already moves the parent to the window start.
    EXPECT_EQ(this->parentAt(), 100);
    ASSERT_TRUE(window.seek64(0, seekFromBeginning));
    EXPECT_EQ(this->parentAt(), 100);
    // The window is 100 bytes long, so 150 from its start is out of range.
    EXPECT_FALSE(window.seek64(150, seekFromBeginning));
    EXPECT_FALSE(window.seek64(-1, seekFromBeginning));
    EXPECT_FALSE(window.seek64(1, seekFromEnd));
    EXPECT_FALSE(window.seek64(0, 4));
    // -50 from the window end is window offset 50, which is parent offset 150.
    ASSERT_TRUE(window.seek64(-50, seekFromEnd));
    EXPECT_EQ(this->parentAt(), 150);
    int64_t at = -1;
    ASSERT_TRUE(window.tell64(at));
    EXPECT_EQ(at, 50);
    uint8_t bytes[60];
    // Sixty bytes from 50 would pass the window end at 100; fifty fit exactly.
    EXPECT_FALSE(window.read(bytes, 60));
    ASSERT_TRUE(window.read(bytes, 50));
    EXPECT_EQ(bytes[0], 150);
    EXPECT_EQ(bytes[49], 199);
    ASSERT_TRUE(window.seek64(-50, seekFromEnd));
    // From 50, 10 more is window offset 60, parent offset 160.
    ASSERT_TRUE(window.seek(10, seekFromCurrent));
    EXPECT_EQ(this->parentAt(), 160);
    int32_t at32 = -1;
    ASSERT_TRUE(window.tell(at32));
    EXPECT_EQ(at32, 60);
}

TYPED_TEST(SubStreams, TwoWindowsOnOneParentDoNotDisturbEachOther) {
    SubStream first(&this->parent_, 0, 100);
    SubStream second(&this->parent_, 200, 300);
    uint8_t a = 0, b = 0;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(first.read(&a, 1));
        ASSERT_TRUE(second.read(&b, 1));
        EXPECT_EQ(a, i);
        EXPECT_EQ(b, 200 + i);
    }
    // Someone else moves the parent; the windows keep their places.
    ASSERT_TRUE(this->parent_.seek(0, seekFromEnd));
    ASSERT_TRUE(first.read(&a, 1));
    // first resumes at its sixth byte, so it moves the parent back before reading.
    EXPECT_EQ(a, 5);
}

TYPED_TEST(SubStreams, DuplicateRightAfterConstruction) {
    SubStream window(&this->parent_, 100, 200);
    window.setBigEndian(true);
    EXPECT_TRUE(window.hasBeenOpened());
    EXPECT_TRUE(window.isOpen());
    // The duplicate keeps the big-endian setting and its own position, starting at the window
    // start.
    std::unique_ptr<Stream> copy(window.duplicate(nullptr, nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isBigEndian());
    ASSERT_TRUE(window.seek64(30, seekFromBeginning));
    uint8_t byte;
    ASSERT_TRUE(copy->read(&byte, 1));
    // The window's seek to 30 did not affect the duplicate, which reads byte 100.
    EXPECT_EQ(byte, 100);
    EXPECT_TRUE(copy->seek64(0, seekFromEnd));
    // The duplicate can seek to the window end, but reading there fails.
    EXPECT_FALSE(copy->read(&byte, 1));
    // reopen puts the window back at its start, so it reads byte 100 again.
    EXPECT_TRUE(window.reopen(nullptr, nullptr));
    ASSERT_TRUE(window.read(&byte, 1));
    EXPECT_EQ(byte, 100);
}

TYPED_TEST(SubStreams, NamesAndWrites) {
    SubStream window(&this->parent_, 100, 200);
    // The name and protocol match catalogue texts 0x400000d and 0x400001c.
    EXPECT_STREQ(window.streamName(), "[4][4013]Unknown");
    EXPECT_STREQ(window.protocol(), "file");
    EXPECT_TRUE(window.has64BitOffsets());
    EXPECT_TRUE(window.isDuplicable());
    EXPECT_TRUE(window.close());
    EXPECT_TRUE(window.isOpen()); // closing a window does nothing
    try {
        window.write("x", 1);
        FAIL() << "no exception";
    } catch (const UnimplementedException& e) {
        // The exception text names the source file, as in the file-and-line form of
        // UnimplementedException.
        EXPECT_NE(std::string(e.text()).find("qm_SubStream"), std::string::npos) << e.text();
    }
}

TEST(SubStream, WithoutAParentNothingWorks) {
    // A null parent leaves the window closed, and every operation on it fails.
    SubStream window(nullptr, 0, 10);
    uint8_t byte;
    EXPECT_FALSE(window.isOpen());
    EXPECT_FALSE(window.read(&byte, 1));
    EXPECT_FALSE(window.seek64(0, seekFromBeginning));
    int64_t at;
    EXPECT_FALSE(window.tell64(at));
}

} // namespace
} // namespace Quillmark
