/*
 * Tests PxImg, an image handle opened lazily from a path or built from a filter. It checks that
 * filters keep the pixels they were made from after the image changes, that a self-paste is not
 * smeared, that windows past the edges show the background, that other pixel types are refused,
 * that images write out, and that the memory budget is kept. It also checks CsSpace handle ids and
 * reference counts, and CsLock leaving. The session loads from PW_TEST_PLUGIN_DIR.
 */
#include "px80_test_support.h"
#include "tiff_fixture.h"
#include "tile_format.h"

#include <gtest/gtest.h>

namespace {

class ImageTest : public ::testing::Test {
protected:
    std::string grey(const char* name, uint32_t w, uint32_t h, unsigned seed) {
        TiffSpec s;
        s.width = w;
        s.height = h;
        const std::string path = dir_.path(name);
        EXPECT_TRUE(writeTestTiff(path, s, patternRows(s, seed)));
        return path;
    }
    static std::vector<uint8_t> pixels(const PxImg& image) {
        return readAllRows(image.getFilter(pxSizeFull, pxOffsetOrigin));
    }

    TempFolder dir_;
    PxSession session_{PW_TEST_PLUGIN_DIR};
};

TEST_F(ImageTest, FromAPathIsLazy) {
    // A file whose first tile cannot be read: its facts come without
    // decoding, the pixels never come.
    const std::string path = dir_.path("t.dat");
    // failTile = 0 makes the first tile unreadable while the header still gives size, samples and
    // colour space.
    writeFileBytes(path, tileFileBytes({.width = 300, .height = 200, .samples = 3, .failTile = 0}));
    PxImg image(path.c_str(), pxSizeAny);
    EXPECT_TRUE(image.hasData());
    EXPECT_EQ(image.pixelType().code(), 3);
    EXPECT_EQ(image.colorSpace().id(), 4);
    EXPECT_EQ(image.size(), (PxSize{300, 200}));
    // The pixels cannot be decoded, so no full-image filter is given.
    EXPECT_TRUE(image.getFilter(pxSizeFull, pxOffsetOrigin).isNull());
    EXPECT_FALSE(PxImg(dir_.path("none.tif").c_str(), pxSizeAny).hasData());
}

TEST_F(ImageTest, FiltersKeepThePixelsTheyWereMadeFrom) {
    PxImg image(grey("a.tif", 40, 30, 1).c_str(), pxSizeAny);
    const auto before = pixels(image);
    // Taken before the paste; it must still yield the old pixels after image changes.
    const Pxf old = image.getFilter(pxSizeFull, pxOffsetOrigin);
    PxImg other(grey("b.tif", 40, 30, 2).c_str(), pxSizeAny);
    ASSERT_EQ(image.paste(other.getFilter(pxSizeFull, pxOffsetOrigin), pxOffsetOrigin, pxPixelNull),
              1);
    EXPECT_EQ(readAllRows(old), before);
    EXPECT_EQ(pixels(image), pixels(other));
    // A copy of the handle shares the image.
    PxImg copy = image;
    EXPECT_EQ(pixels(copy), pixels(other));
}

TEST_F(ImageTest, PastingAFilterOfItselfShiftsWithoutSmearing) {
    PxImg image(grey("a.tif", 50, 20, 3).c_str(), pxSizeAny);
    const auto before = pixels(image);
    // A 49 x 19 window from (1, 1) pasted at the origin overlaps its own source. Each pixel must
    // take the one down and to the right from the snapshot, and the last column and row keep their
    // old values.
    ASSERT_EQ(image.paste(image.getFilter({49, 19}, {1, 1}), pxOffsetOrigin, pxPixelNull), 1);
    const auto after = pixels(image);
    int mismatches = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 50; ++x) {
            const uint8_t want =
                (x < 49 && y < 19) ? before[(y + 1) * 50 + x + 1] : before[y * 50 + x];
            mismatches += after[y * 50 + x] != want;
        }
    EXPECT_EQ(mismatches, 0);
    // assign of its own full filter changes nothing.
    ASSERT_EQ(image.assign(image.getFilter(pxSizeFull, pxOffsetOrigin)), 1);
    EXPECT_EQ(pixels(image), after);
}

TEST_F(ImageTest, WindowsOutsideTheImageShowTheBackground) {
    PxImg image(grey("a.tif", 10, 10, 4).c_str(), pxSizeAny);
    const auto all = pixels(image);
    // Covers x 7..12 and y -2..1, so columns 10 to 12 and rows -2 and -1 fall outside and read 0.
    const Pxf window = image.getFilter({6, 4}, {7, -2});
    ASSERT_EQ(window.format().size, (PxSize{6, 4}));
    const auto rows = readAllRows(window);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            const int sx = 7 + x, sy = -2 + y;
            const uint8_t want = (sx < 10 && sy >= 0) ? all[sy * 10 + sx] : 0;
            EXPECT_EQ(rows[y * 6 + x], want) << x << "," << y;
        }
    // A zero size is legal and pastes nothing.
    const Pxf empty = image.getFilter({0, 0}, {3, 3});
    ASSERT_FALSE(empty.isNull());
    EXPECT_EQ(image.paste(empty, {3, 3}, pxPixelNull), 1);
    EXPECT_EQ(pixels(image), all);
}

TEST_F(ImageTest, PasteRefusesAnotherPixelType) {
    PxImg image(grey("a.tif", 10, 10, 4).c_str(), pxSizeAny);
    TiffSpec m;
    m.width = m.height = 10;
    m.bitsPerSample = 1;
    ASSERT_TRUE(writeTestTiff(dir_.path("m.tif"), m, patternRows(m, 1)));
    PxImg bits(dir_.path("m.tif").c_str(), pxSizeAny);
    // A one-bit filter cannot be pasted into 8-bit grey, and paste reports this with 0.
    EXPECT_EQ(image.paste(bits.getFilter(pxSizeFull, pxOffsetOrigin), pxOffsetOrigin, pxPixelNull),
              0);
}

TEST_F(ImageTest, FromAFilterAndWrittenOut) {
    PxImg source(grey("a.tif", 33, 21, 5).c_str(), pxSizeAny);
    // A 20 x 10 window from (5, 5) becomes an image of its own.
    PxImg copy(source.getFilter({20, 10}, {5, 5}), pxSizeAny);
    ASSERT_TRUE(copy.hasData());
    EXPECT_EQ(copy.size(), (PxSize{20, 10}));
    PxFileDesc out(dir_.path("out.tif").c_str(), "TIFF", 1);
    ASSERT_EQ(copy.writeTo(out), 1);
    TiffFacts facts;
    ASSERT_TRUE(readTestTiff(dir_.path("out.tif"), facts));
    EXPECT_EQ(facts.rows, pixels(copy));
    PxImg none;
    EXPECT_FALSE(none.hasData());
    // A default handle without data can take pixels through assign.
    ASSERT_EQ(none.assign(source.getFilter(pxSizeFull, pxOffsetOrigin)), 1);
    EXPECT_EQ(pixels(none), pixels(source));
}

TEST_F(ImageTest, ImagesBeyondTheMemoryBudgetAreRefused) {
    const std::string path = grey("big.tif", 1000, 1000, 1);
    // 1000 x 1000 grey is 1,000,000 bytes, twice the 500,000 budget: opening succeeds, but a
    // filter over the whole image is refused.
    pxSetMemoryBudget(500 * 1000);
    PxImg image(path.c_str(), pxSizeAny);
    EXPECT_TRUE(image.hasData());
    EXPECT_TRUE(image.getFilter(pxSizeFull, pxOffsetOrigin).isNull());
    // Streaming needs only bands: the file still converts.
    PxFileDesc in(path.c_str(), nullptr, 0);
    PxFileDesc out(dir_.path("out.tif").c_str(), "TIFF", 1);
    EXPECT_EQ(out.write(in.getFilter(pxSizeFull), 0), 1);
}

TEST(CsSpaceHandles, IdsAndCounts) {
    EXPECT_EQ(csRgb.id(), 4);
    EXPECT_EQ(csSpaceOf(1).id(), 1);
    // An unknown id gives a handle of id 0, as release does.
    EXPECT_EQ(csSpaceOf(9).id(), 0);
    CsSpace copy = csRgb;
    EXPECT_EQ(copy, csRgb);
    copy.release();
    EXPECT_EQ(copy.id(), 0);
    csInit();
    ASSERT_NE(csRep, nullptr);
    // fetch_add returns the old count, so fetch_sub must see users + 1, and the count is back to
    // users afterwards.
    const int users = csRep->refCount()->fetch_add(1);
    EXPECT_EQ(csRep->refCount()->fetch_sub(1), users + 1);
}

TEST(CsLockObject, LeavesOnlyWhenStillHeld) {
    CsCriticalSection section;
    {
        CsLock lock(section);
        lock.leave();
        EXPECT_FALSE(lock.held);
    } // the destructor must not leave a second time
    // A new lock on the same section is held at once.
    CsLock again(section);
    EXPECT_TRUE(again.held);
}

} // namespace
