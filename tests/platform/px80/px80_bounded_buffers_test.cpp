// Buffers that follow what is read, not what an image claims: rows of
// tiles wider than a band buffer come in pieces, an image too wide for any
// band fails without taking memory for it, and an allocation failure under
// a module call or a filter is a failed read. Every operator new of this
// program is counted.

#include "allocation_counter.h"
#include "px80_test_support.h"
#include "px_attributes.h"
#include "tiff_fixture.h"
#include "tile_format.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <new>

namespace {

const std::string kTestModules = PW_TEST_PLUGIN_DIR;

std::string tileImage(const TempFolder& dir, const TileFile& spec,
                      const std::string& name = "image.dat") {
    const std::string path = dir.path(name);
    writeFileBytes(path, tileFileBytes(spec));
    return path;
}

// The bytes operator new held at most while f ran, beyond what was held
// before.
int64_t peakDuring(const std::function<void()>& f) {
    pwtest::resetPeak();
    const int64_t before = pwtest::liveBytes();
    f();
    return pwtest::peakBytes() - before;
}

// Whether rows of width pixels hold the test service's pixels from row y0
// on, in the first `samples` samples of a pixel of `stride` bytes.
bool holdsTilePixels(const uint8_t* rows, int32_t width, int32_t height, int samples, int stride,
                     int32_t y0 = 0) {
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int c = 0; c < samples; ++c)
                if (rows[(size_t(y) * width + x) * stride + c] != tilePixel(x, y0 + y, c))
                    return false;
    return true;
}

std::vector<std::string> filesIn(const TempFolder& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    return names;
}

// 64 KiB of memory: a row of tiles of the 1000 x 300 RGB image below takes
// 384 KB, 21 of its rows fit a band buffer.
constexpr int kSmallBudgetKilobytes = 64;
constexpr int64_t kSmallBudget = int64_t{kSmallBudgetKilobytes} << 10;

TEST(BoundedBuffers, RowsOfTilesWiderThanABandBufferComeInPieces) {
    TempFolder dir;
    PxSession session(kTestModules, kSmallBudgetKilobytes);
    const std::string path = tileImage(dir, {.width = 1000, .height = 300, .samples = 3});
    const struct {
        const char* name;
        std::function<Pxf(const Pxf&)> filter;
        int32_t width, height, first, band;
        int samples, stride; // compared samples of a pixel of stride bytes
    } cases[] = {
        {"bands of 128 rows", [](const Pxf& f) { return f; }, 1000, 300, 0, 128, 3, 3},
        {"row by row", [](const Pxf& f) { return f; }, 1000, 300, 0, 1, 3, 3},
        {"bands of 50 from row 7", [](const Pxf& f) { return f; }, 1000, 300, 7, 50, 3, 3},
        {"all rows at once", [](const Pxf& f) { return f; }, 1000, 300, 0, 300, 3, 3},
        {"converted to RGB and alpha",
         [](const Pxf& f) { return newPxfConvert(f, csRgb, pxPixTypRgba, pxPixelNull); }, 1000, 300,
         0, 300, 3, 4},
    };
    for (const auto& c : cases) {
        PxFileDesc file(path.c_str(), nullptr, 0);
        ASSERT_TRUE(file.isValid()) << c.name;
        const Pxf filter = c.filter(file.getFilter(pxSizeFull));
        ASSERT_FALSE(filter.isNull()) << c.name;
        const uint64_t rowBytes = filter.format().rowBytes();
        std::vector<uint8_t> rows(rowBytes * uint64_t(c.height - c.first));
        bool read = true;
        const int64_t peak = peakDuring([&] {
            for (int32_t y = c.first; read && y < c.height; y += c.band)
                read = filter.rep()->readRows(y, std::min(c.band, c.height - y),
                                              rows.data() + uint64_t(y - c.first) * rowBytes);
        });
        ASSERT_TRUE(read) << c.name;
        EXPECT_TRUE(
            holdsTilePixels(rows.data(), c.width, c.height - c.first, c.samples, c.stride, c.first))
            << c.name;
        // A piece and the tile buffer, never the row of tiles.
        EXPECT_LT(peak, 2 * kSmallBudget + 4096) << c.name;
    }
    // A window of the image reads its rows in pieces too.
    PxFileDesc file(path.c_str(), nullptr, 0);
    const Pxf window = file.getFilter(PxSize{900, 250});
    std::vector<uint8_t> rows(900 * 250 * 3);
    bool read = false;
    const int64_t peak = peakDuring([&] { read = window.rep()->readRows(0, 250, rows.data()); });
    ASSERT_TRUE(read);
    EXPECT_TRUE(holdsTilePixels(rows.data(), 900, 250, 3, 3));
    EXPECT_LT(peak, 2 * kSmallBudget + 4096);
}

TEST(BoundedBuffers, StripsOfRowsTooWideForBandsOf128AreWrittenInFewerRows) {
    TempFolder dir;
    PxSession session(kTestModules, kSmallBudgetKilobytes);
    const std::string path = tileImage(dir, {.width = 1000, .height = 300, .samples = 3});
    const struct {
        const char* name;
        int32_t tile;
        bool written;
    } cases[] = {
        {"strips", 0, true},
        {"tiles of 16", 16, true},
        {"tiles of 128", 128, false}, // a band of 128 rows does not fit
    };
    for (const auto& c : cases) {
        PxFileDesc file(path.c_str(), nullptr, 0);
        ASSERT_TRUE(file.isValid()) << c.name;
        const std::string out = dir.path("out.tif");
        int written = 0;
        const int64_t peak = peakDuring([&] {
            PxFileDesc output(out.c_str(), "TIFF", 1);
            PxAttributeValue tile{};
            tile.integer = c.tile;
            output.setAttribute(TileWidth, &tile);
            output.setAttribute(TileLength, &tile);
            written = output.write(file.getFilter(pxSizeFull), 0);
        });
        EXPECT_EQ(written, c.written ? 1 : 0) << c.name;
        EXPECT_LT(peak, 2 * kSmallBudget + 4096) << c.name;
        if (!c.written) {
            EXPECT_EQ(filesIn(dir), std::vector<std::string>{"image.dat"}) << c.name;
            continue;
        }
        TiffFacts facts;
        ASSERT_TRUE(readTestTiff(out, facts)) << c.name;
        EXPECT_EQ(facts.tiled, c.tile > 0) << c.name;
        ASSERT_EQ(facts.rows.size(), size_t(1000) * 300 * 3) << c.name;
        EXPECT_TRUE(holdsTilePixels(facts.rows.data(), 1000, 300, 3, 3)) << c.name;
        std::filesystem::remove(out);
    }
}

// A module that claims 2^30 x 2^15 RGB pixels honestly, as many tiles as an
// int numbers: a row of it is 3 GB. Whatever needs a row fails at once,
// holding next to nothing.
TEST(BoundedBuffers, WhatNeedsARowOfAHugeImageFailsWithoutTakingMemoryForIt) {
    TempFolder dir;
    PxSession session(kTestModules);
    constexpr int32_t kWidth = int32_t{1} << 30, kHeight = int32_t{1} << 15;
    const std::string path =
        tileImage(dir, {.width = kWidth, .height = kHeight, .samples = 3, .levels = 16});
    PxFileDesc file(path.c_str(), nullptr, 0);
    ASSERT_TRUE(file.isValid());
    EXPECT_EQ(file.size(), (PxSize{kWidth, kHeight}));
    EXPECT_EQ(file.pixelType(), pxPixTypRgb);
    constexpr int64_t kLittle = int64_t{1} << 20;

    for (int32_t tileSize : {0, 128}) {
        int written = 1;
        const int64_t peak = peakDuring([&] {
            PxFileDesc output(dir.path("whole.tif").c_str(), "TIFF", 1);
            PxAttributeValue tile{};
            tile.integer = tileSize;
            output.setAttribute(TileWidth, &tile);
            output.setAttribute(TileLength, &tile);
            written = output.write(file.getFilter(pxSizeFull), 0);
        });
        EXPECT_EQ(written, 0) << "tiles of " << tileSize;
        EXPECT_LT(peak, kLittle) << "tiles of " << tileSize;
        EXPECT_EQ(filesIn(dir), std::vector<std::string>{"image.dat"});
    }
    const struct {
        const char* name;
        std::function<void()> use;
    } uses[] = {
        {"an image in memory", [&] { EXPECT_EQ(PxImg(path.c_str(), pxSizeAny).makeUnique(), 0); }},
        {"a window",
         [&] {
             const Pxf window = file.getFilter(PxSize{300, 200});
             std::vector<uint8_t> rows(300 * 200 * 3);
             EXPECT_FALSE(window.rep()->readRows(0, 200, rows.data()));
         }},
        {"a conversion",
         [&] {
             EXPECT_TRUE(newPxfConvert(file.getFilter(pxSizeFull), csRgb, pxPixTypRgba, pxPixelNull)
                             .isNull());
         }},
    };
    for (const auto& u : uses)
        EXPECT_LT(peakDuring(u.use), kLittle) << u.name;

    // One tile more than an int numbers: not served at all.
    const std::string more = tileImage(
        dir, {.width = kWidth, .height = kHeight + 128, .samples = 3, .levels = 16}, "more.dat");
    EXPECT_FALSE(PxFileDesc(more.c_str(), nullptr, 0).isValid());
}

// 2^24 x 2^21 RGB pixels with coarser levels: a copy scaled by 1/4096 is
// read from the level of that width, with memory for that level's rows.
TEST(BoundedBuffers, AHugeImageIsSubSampledFromACoarseLevel) {
    TempFolder dir;
    PxSession session(kTestModules);
    const std::string path = tileImage(
        dir, {.width = int32_t{1} << 24, .height = int32_t{1} << 21, .samples = 3, .levels = 12});
    PxFileDesc file(path.c_str(), nullptr, 0);
    ASSERT_TRUE(file.isValid());
    const std::string small = dir.path("small.tif");
    const int64_t peak = peakDuring([&] {
        const Pxf scaled =
            newPxfScale(file.getFilter(pxSizeFull), 1.0 / 4096, 1.0 / 4096, Pxf::QualityNearest);
        ASSERT_FALSE(scaled.isNull());
        EXPECT_EQ(scaled.format().size, (PxSize{4096, 512}));
        PxFileDesc output(small.c_str(), "TIFF", 1);
        EXPECT_EQ(output.write(scaled, 0), 1);
    });
    EXPECT_LT(peak, int64_t{8} << 20);
    TiffFacts facts;
    ASSERT_TRUE(readTestTiff(small, facts));
    ASSERT_EQ(facts.rows.size(), size_t(4096) * 512 * 3);
    bool same = true;
    for (int64_t y = 0; y < 512; ++y)
        for (int64_t x = 0; x < 4096; ++x)
            for (int c = 0; c < 3; ++c)
                same = same &&
                       facts.rows[(size_t(y) * 4096 + x) * 3 + c] == tilePixel(x << 12, y << 12, c);
    EXPECT_TRUE(same);
}

// A 200 x (2^31 - 1) grey image scaled by 1/8 either way: the scaled rows
// in the middle and at the bottom come with memory for rows, whatever the
// height.
TEST(BoundedBuffers, ATallImageIsScaledWithMemoryForRowsNotForItsHeight) {
    TempFolder dir;
    PxSession session(kTestModules);
    constexpr int32_t kHeight = 0x7FFFFFFF;
    const std::string path = tileImage(dir, {.width = 200, .height = kHeight, .samples = 1});
    PxFileDesc file(path.c_str(), nullptr, 0);
    ASSERT_TRUE(file.isValid());
    for (const Pxf::Quality quality : {Pxf::QualityNearest, Pxf::QualityAverage}) {
        const int64_t peak = peakDuring([&] {
            const Pxf scaled = newPxfScale(file.getFilter(pxSizeFull), 0.125, 0.125, quality);
            ASSERT_FALSE(scaled.isNull());
            const PxSize size = scaled.format().size;
            ASSERT_EQ(size, (PxSize{25, 268435456}));
            std::vector<uint8_t> rows(25 * 16);
            for (const int32_t y : {size.height / 2, size.height - 16}) {
                ASSERT_TRUE(scaled.rep()->readRows(y, 16, rows.data())) << y;
                if (quality == Pxf::QualityNearest) {
                    EXPECT_EQ(rows[0], tilePixel(4, int64_t{y} * 8 + 4, 0)) << y;
                }
            }
        });
        EXPECT_LT(peak, int64_t{8} << 20) << "quality " << quality;
    }
}

// Rows that throw std::bad_alloc from row 150 on.
class ThrowingRows final : public PxfRep {
public:
    ThrowingRows() : PxfRep(layout()) {}
    bool readRows(int32_t y, int32_t count, uint8_t* out) override {
        if (y + count > 150)
            throw std::bad_alloc();
        std::fill(out, out + uint64_t(count) * format_.rowBytes(), uint8_t(7));
        return true;
    }

private:
    static PxFormat layout() {
        PxFormat f;
        f.size = {200, 300};
        f.pixelType = pxPixTypByte;
        f.colorSpaceId = 3;
        return f;
    }
};

TEST(BoundedBuffers, AnAllocationFailureUnderAModuleOrAFilterIsAFailedRead) {
    TempFolder dir;
    PxSession session(kTestModules);
    const std::string path =
        tileImage(dir, {.width = 400, .height = 300, .samples = 1, .throwTile = 5});
    PxFileDesc file(path.c_str(), nullptr, 0);
    ASSERT_TRUE(file.isValid());
    const Pxf throwing(std::make_shared<ThrowingRows>());
    const struct {
        const char* name;
        Pxf source;
        bool libraryRows; // read through the library, never throwing
    } cases[] = {
        {"a module's tile", file.getFilter(pxSizeFull), true},
        {"a filter's rows", throwing, false},
        {"a filter's rows, converted", newPxfConvert(throwing, csRgb, pxPixTypRgb, pxPixelNull),
         true},
        {"a filter's rows, scaled", newPxfScale(throwing, 0.5, 0.5, Pxf::QualityAverage), true},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.source.isNull()) << c.name;
        if (c.libraryRows) {
            EXPECT_TRUE(readAllRows(c.source).empty()) << c.name;
        }
        {
            PxFileDesc output(dir.path("out.tif").c_str(), "TIFF", 1);
            EXPECT_EQ(output.write(c.source, 0), 0) << c.name;
        }
        EXPECT_EQ(filesIn(dir), std::vector<std::string>{"image.dat"}) << c.name;
        EXPECT_FALSE(PxImg(c.source, pxSizeAny).hasData()) << c.name;
    }
    // An identify that throws claims nothing.
    EXPECT_FALSE(PxFileDesc(path.c_str(), kTestThrowingFormat, 0).isValid());
    // The rows above the failing tile still come.
    std::vector<uint8_t> rows(400 * 128);
    EXPECT_TRUE(file.getFilter(pxSizeFull).rep()->readRows(0, 128, rows.data()));
}

} // namespace
