// The tiled reader over a recording region source: level choice, tile
// grid, the row-of-tiles cache and its decisions, attributes.

#include "file_px_stream.h"
#include "mrsid_file_image.h"
#include "px_attributes.h"
#include "qm_colorTransformerRegistry.h"
#include "qm_imageDecoder.h"
#include "qm_mrsidImage.h"
#include "qm_sceneBuffer.h"
#include "sid_file_analyzer.h"
#include "sid_file_reader.h"
#include "sid_test_files.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace Quillmark;

// Drives sid::SidFileReader over RecordingSource, a region source that writes the test pattern and
// logs every rectangle and stride it is asked to decode as a Decode. That lets the tests check
// which decodes a run of tile reads causes, not only the tiles' bytes. The fixture's reader()
// writes a header-only image, opens it with sid::openTiledImage and returns an opened reader
// sharing the fixture's decode log and failure flag. Helpers set ImageWidth, read integer
// attributes and read tiles, and expectedTile builds the pattern tile with its 0xFF fill. Further
// tests cover level choice and the 32-bit bounds, attributes, the tile grid, the row-strip cache,
// colour-space refusal, transformer registration, and the navigator-backed source.
struct Decode {
    int32_t x, y, width, height;
    uint64_t stride;
    bool operator==(const Decode&) const = default;
};

// Writes sidtest::patternSample of the level's pixel into each colour
// sample, as a decode would, and records the rectangles asked for.
class RecordingSource final : public sid::SidRegionSource {
public:
    // The log and the failure flag are references to the fixture's members, so a test can switch
    // failure on or off between tile reads and read the log afterwards.
    RecordingSource(std::vector<Decode>& decodes, int colours, const bool& fail)
        : decodes_(decodes), colours_(colours), fail_(fail) {}
    // The level's size is kept for the bounds checks made on each decode.
    void selectLevel(int32_t level, int32_t width, int32_t height) override {
        level_ = level;
        width_ = width;
        height_ = height;
    }
    bool decode(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* out, uint64_t stride,
                uint64_t capacity) override {
        // Logged before any check or failure, so failed decodes also appear in the log.
        decodes_.push_back({x, y, width, height, stride});
        // The last byte written ends at (height - 1) x stride + width x pixelBytes; a 128 x 128
        // grey tile with stride 128 needs 127 x 128 + 128 = 16384, exactly the tile's size.
        EXPECT_LE(uint64_t(height - 1) * stride + uint64_t(width) * (colours_ == 1 ? 1 : 4),
                  capacity);
        // Every rectangle must lie inside the selected level.
        EXPECT_LE(x + width, width_);
        EXPECT_LE(y + height, height_);
        // On failure nothing is written, so the reader's buffer keeps whatever it held.
        if (fail_)
            return false;
        const int pixelBytes = colours_ == 1 ? 1 : 4;
        // Only colours samples per pixel are written, so in 4-byte colour pixels the fourth byte
        // is left as the reader set it. Samples follow level coordinates x + i and y + j, which
        // makes any misplaced rectangle show in the tiles.
        for (int32_t j = 0; j < height; ++j)
            for (int32_t i = 0; i < width; ++i)
                for (int b = 0; b < colours_; ++b)
                    out[uint64_t(j) * stride + uint64_t(i) * pixelBytes + b] =
                        sidtest::patternSample(uint64_t(x + i), uint64_t(y + j), unsigned(b));
        return true;
    }

private:
    std::vector<Decode>& decodes_;
    int colours_;
    const bool& fail_;
    int32_t level_ = 0, width_ = 0, height_ = 0;
};

class SidReaderCoreTest : public ::testing::Test {
protected:
    // A reader of a width x height image (headers only) over a recording
    // source; opened.
    std::unique_ptr<sid::SidFileReader> reader(uint32_t width, uint32_t height, unsigned bands = 1,
                                               unsigned levels = 3) {
        // count_ gives each call its own file, so readers made in one test do not share a path.
        const std::string path =
            sidtest::writeImage(dir_, "image" + std::to_string(count_++) + ".sid",
                                sidtest::patternImage(width, height, bands, levels, false));
        // Streams live in the fixture, so each outlives the reader that holds a pointer to it.
        streams_.push_back(std::make_unique<FilePxStream>(path));
        auto image = sid::openTiledImage(path.c_str());
        // EXPECT rather than ASSERT because the function returns a value; callers check for null.
        EXPECT_TRUE(image);
        if (!image)
            return nullptr;
        // Grey images decode one colour, all others three.
        auto source = std::make_unique<RecordingSource>(decodes_, bands == 1 ? 1 : 3, fail_);
        auto reader = std::make_unique<sid::SidFileReader>(streams_.back().get(), std::move(image),
                                                           std::move(source));
        // Opened here, so every caller gets a reader ready for setWidth.
        EXPECT_EQ(reader->open(0), 1);
        return reader;
    }

    // Returns the reader's answer, 1 when the width was accepted and 0 when refused.
    static int setWidth(PxFileReader& reader, int32_t width) {
        PxAttributeValue slot{};
        slot.integer = width;
        return reader.setAttribute(ImageWidth, &slot);
    }
    static std::optional<int32_t> integer(PxFileReader& reader, int id) {
        PxAttributeValue slot{};
        // Preset to -12345, so a query that answers 1 without writing shows that value.
        slot.integer = -12345;
        if (!reader.getAttribute(id, &slot))
            return std::nullopt;
        return slot.integer;
    }
    static std::vector<uint8_t> tile(PxFileReader& reader, int index, int pixelBytes) {
        // Prefilled with 0x5A, which is neither pattern fill nor the reader's 0xFF, so bytes the
        // reader skips show up.
        std::vector<uint8_t> bytes(size_t(pixelBytes) * 16384, 0x5A);
        if (!reader.readTile(index, bytes.data()))
            return {};
        return bytes;
    }

    // The tile of the pattern: 0xFF beyond the width x height image and in
    // the fourth sample.
    static std::vector<uint8_t> expectedTile(int32_t width, int32_t height, int across, int index,
                                             int pixelBytes) {
        std::vector<uint8_t> bytes(size_t(pixelBytes) * 16384, 0xFF);
        // The tile's origin comes from its index and the tiles per row; index 5 with 3 across is
        // column 2, row 1, at (256, 128). 64-bit, since images here reach 524289 pixels across.
        const int64_t x0 = int64_t(index % across) * 128, y0 = int64_t(index / across) * 128;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
                for (int b = 0; b < (pixelBytes == 1 ? 1 : 3); ++b)
                    if (x0 + x < width && y0 + y < height)
                        bytes[(size_t(y) * 128 + x) * pixelBytes + b] =
                            sidtest::patternSample(uint64_t(x0 + x), uint64_t(y0 + y), unsigned(b));
        return bytes;
    }

    TempFolder dir_{"pwsidcore"};
    std::vector<std::unique_ptr<FilePxStream>> streams_;
    std::vector<Decode> decodes_;
    // Filled by CountingFileImage with the regions the navigator decodes.
    std::vector<sidtest::DecodedRegion> regions_;
    bool fail_ = false;
    int count_ = 0;
};

TEST_F(SidReaderCoreTest, LevelReachesTheRequestedWidth) {
    // 1000 x 600 with 4 levels: widths 1000, 500, 250, 125, 63.
    auto r = reader(1000, 600, 1, 4);
    ASSERT_TRUE(r);
    const struct {
        int32_t request;
        int accepted;
        int32_t width, height;
    } cases[] = {
        {1, 1, 63, 38},
        {63, 1, 63, 38},
        {64, 1, 125, 75},
        {125, 1, 125, 75},
        {126, 1, 250, 150},
        {250, 1, 250, 150},
        {251, 1, 500, 300},
        {500, 1, 500, 300},
        {501, 1, 1000, 600},
        {1000, 1, 1000, 600},
        {1001, 1, 2000, 1200},
        {2001, 1, 4000, 2400},
        {100000, 1, 128000, 76800},
        {-1, 1, 1000, 600},
        // Refused, nothing changed.
        {0, 0, 1000, 600},
        {-2, 0, 1000, 600},
        {INT32_MAX, 0, 1000, 600},
        {1500000000, 0, 1000, 600}, // more tiles than served
    };
    // Each level's width is the smallest one not below the request, with height scaled likewise
    // and rounded up (600 / 16 = 37.5 gives 38). Past full size widths double: 1001 gives 2000 and
    // 100000 gives 128000. The refused requests come after -1, so the kept size is 1000 x 600.
    for (const auto& c : cases) {
        EXPECT_EQ(setWidth(*r, c.request), c.accepted) << c.request;
        EXPECT_EQ(integer(*r, ImageWidth), c.width) << c.request;
        EXPECT_EQ(integer(*r, ImageLength), c.height) << c.request;
    }
    PxAttributeValue slot{};
    slot.integer = 300;
    // Only ImageWidth selects the size; setting ImageLength, or passing no slot, is refused.
    EXPECT_EQ(r->setAttribute(ImageLength, &slot), 0);
    EXPECT_EQ(r->setAttribute(ImageWidth, nullptr), 0);
}

TEST_F(SidReaderCoreTest, LevelsTooSmallToSynthesizeArePassedOver) {
    // 129 x 1000 with 7 levels: 2 x 8, 3 x 16, 5 x 32, ... The generation-3
    // decoder refuses levels of 2 pixels or less on a side.
    auto r = reader(129, 1000, 1, 7);
    ASSERT_TRUE(r);
    const struct {
        int32_t request;
        int32_t width, height;
    } cases[] = {{1, 3, 16}, {2, 3, 16}, {3, 3, 16}, {4, 5, 32}, {129, 129, 1000}};
    for (const auto& c : cases) {
        EXPECT_EQ(setWidth(*r, c.request), 1) << c.request;
        EXPECT_EQ(integer(*r, ImageWidth), c.width) << c.request;
        EXPECT_EQ(integer(*r, ImageLength), c.height) << c.request;
    }
}

// The bound is the tile index's: 2^31 - 1 tiles, at every width. The
// byte counts are made only when asked for.
TEST_F(SidReaderCoreTest, ServesAsManyTilesAsAnIndexNumbers) {
    // 4097 x 4096 tiles at full size.
    auto r = reader(524289, 524288, 1, 3);
    ASSERT_TRUE(r);
    const struct {
        int32_t request;
        int32_t width, height;
    } cases[] = {{-1, 524289, 524288}, {100000, 131073, 131072}, {524290, 1048578, 1048576}};
    for (const auto& c : cases) {
        ASSERT_EQ(setWidth(*r, c.request), 1) << c.request;
        EXPECT_EQ(integer(*r, ImageWidth), c.width) << c.request;
        EXPECT_EQ(integer(*r, ImageLength), c.height) << c.request;
    }
    ASSERT_EQ(setWidth(*r, -1), 1);
    // The last index is 4097 x 4096 - 1 = 16781311, still within an int32.
    const int last = 4097 * 4096 - 1;
    // The last column of tiles holds one image column (524289 = 4096 x 128 + 1), the rest 0xFF.
    EXPECT_EQ(tile(*r, last, 1), expectedTile(524289, 524288, 4097, last, 1));
    PxAttributeValue slot{};
    ASSERT_EQ(r->getAttribute(StripByteCounts, &slot), 1);
    // The byte counts are an array of int32, one per tile, indexed like the tiles.
    const auto* counts = static_cast<const int32_t*>(slot.pointer);
    ASSERT_NE(counts, nullptr);
    // A grey tile is 128 x 128 x 1 = 16384 bytes.
    EXPECT_EQ(counts[last], 16384);
    // Magnified 2048 times: 8388624 x 8388608 tiles, more than an index
    // numbers.
    EXPECT_EQ(setWidth(*r, 1000000000), 0);
    // The refused width leaves the full size in place.
    EXPECT_EQ(integer(*r, ImageWidth), 524289);
}

TEST_F(SidReaderCoreTest, MagnifiedSearchStopsAtThirtyTwoBits) {
    // 3 x 2^22 pixels by 1: level -7 is 3 x 2^29 wide, level -8 would not
    // fit in 32 bits.
    auto r = reader(3u << 22, 1, 1, 0);
    ASSERT_TRUE(r);
    // Level -7 multiplies each side by 128, so the width is 3 x 2^29 and the height 1 x 128 = 128.
    EXPECT_EQ(setWidth(*r, 3 << 29), 1);
    EXPECT_EQ(integer(*r, ImageWidth), 3 << 29);
    EXPECT_EQ(integer(*r, ImageLength), 128);
    // One more would need level -8, 3 x 2^30 wide, which exceeds an int32, so the request is
    // refused and the width kept.
    EXPECT_EQ(setWidth(*r, (3 << 29) + 1), 0);
    EXPECT_EQ(integer(*r, ImageWidth), 3 << 29);
}

TEST_F(SidReaderCoreTest, AttributesAndTileGrid) {
    const struct {
        unsigned bands;
        int samples;
        std::optional<int32_t> extra;
    } cases[] = {{1, 1, std::nullopt}, {3, 4, 1}};
    for (const auto& c : cases) {
        auto r = reader(300, 200, c.bands);
        ASSERT_TRUE(r);
        // Until a width is set the reader reports width 0, serves no tile, and gives a null
        // byte-count array.
        EXPECT_EQ(integer(*r, ImageWidth), 0) << "no size before ImageWidth is set";
        EXPECT_TRUE(tile(*r, 0, c.samples).empty());
        PxAttributeValue slot{};
        ASSERT_EQ(r->getAttribute(StripByteCounts, &slot), 1);
        EXPECT_EQ(slot.pointer, nullptr);
        ASSERT_EQ(setWidth(*r, -1), 1);
        EXPECT_EQ(integer(*r, BitsPerSample), 8);
        EXPECT_EQ(integer(*r, SamplesPerPixel), c.samples);
        EXPECT_EQ(integer(*r, ExtraSamples), c.extra);
        EXPECT_EQ(integer(*r, Orientation), 0);
        EXPECT_EQ(integer(*r, ReaderAttribute16884), 0);
        EXPECT_EQ(integer(*r, TileWidth), 128);
        EXPECT_EQ(integer(*r, TileLength), 128);
        // These attributes are not answered, so the helper gives nullopt.
        EXPECT_EQ(integer(*r, NeverAnswered278), std::nullopt);
        EXPECT_EQ(integer(*r, TransparencyIndex), std::nullopt);
        EXPECT_EQ(integer(*r, ReaderFlag16907), -12345) << "a flag writes nothing";
        ASSERT_EQ(r->getAttribute(Compression, &slot), 1);
        EXPECT_STREQ(static_cast<const char*>(slot.pointer), "UNCOMPRESSED");
        ASSERT_EQ(r->getAttribute(StripByteCounts, &slot), 1);
        const auto* counts = static_cast<const int32_t*>(slot.pointer);
        // 300 x 200 makes 3 x 2 tiles, each counted at samples x 16384 bytes.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(counts[i], c.samples * 16384);
        // 3 x 2 tiles.
        EXPECT_FALSE(tile(*r, 5, c.samples).empty());
        EXPECT_TRUE(tile(*r, 6, c.samples).empty());
        EXPECT_TRUE(tile(*r, -1, c.samples).empty());
        // A null buffer is refused.
        EXPECT_EQ(r->readTile(0, nullptr), 0);
        // The third tile holds 44 columns of the image, then 0xFF.
        EXPECT_EQ(tile(*r, 2, c.samples), expectedTile(300, 200, 3, 2, c.samples));
        // A call to open with 1 on this reader returns 0.
        EXPECT_EQ(r->open(1), 0);
    }
}

TEST_F(SidReaderCoreTest, ReadTileBeforeOpenDecodesNothing) {
    const std::string path =
        sidtest::writeImage(dir_, "closed.sid", sidtest::patternImage(300, 200, 1, 2, false));
    FilePxStream stream(path);
    // Constructed but never opened.
    sid::SidFileReader r(&stream, sid::openTiledImage(path.c_str()),
                         std::make_unique<RecordingSource>(decodes_, 1, fail_));
    // Without open, setting the width is refused, no tile is served, and the source is never
    // called.
    EXPECT_EQ(setWidth(r, -1), 0);
    EXPECT_TRUE(tile(r, 0, 1).empty());
    EXPECT_TRUE(decodes_.empty());
}

// Rectangles a run of requests decodes: single tiles, one strip per row.
Decode single(int column, int row, int width = 128, int height = 128, int pixelBytes = 1) {
    // The stride is always a full tile row, 128 x pixelBytes, even when the width is clipped to
    // less, as with 44.
    return {column * 128, row * 128, width, height, uint64_t(128 * pixelBytes)};
}
Decode strip(int first, int last, int row, int width, int height = 128, int pixelBytes = 1) {
    // The stride spans every tile from first to last; strip(0, 2, 1, 384) decodes 384 x 128 at (0,
    // 128) with stride 384.
    return {first * 128, row * 128, width, height, uint64_t(128 * (last - first + 1) * pixelBytes)};
}

TEST_F(SidReaderCoreTest, RowsBelowTheFirstAreOneStripEach) {
    // 384 x 512 (3 x 4 tiles) unless said otherwise.
    const struct {
        const char* name;
        uint32_t width, height;
        std::vector<int> tiles;
        // Row 0 is decoded tile by tile, which sets the run's columns. The first tile of the next
        // row decodes that row's run as one strip, and the rest of the row is copied from it. Any
        // jump off the run makes the next tile a single decode.
        std::vector<Decode> decodes;
    } cases[] = {
        {"first row", 384, 512, {0, 1, 2}, {single(0, 0), single(1, 0), single(2, 0)}},
        {"second row as a strip",
         384,
         512,
         {0, 1, 2, 3, 4, 5},
         {single(0, 0), single(1, 0), single(2, 0), strip(0, 2, 1, 384)}},
        {"every row",
         384,
         512,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
         {single(0, 0), single(1, 0), single(2, 0), strip(0, 2, 1, 384), strip(0, 2, 2, 384),
          strip(0, 2, 3, 384)}},
        {"edges clipped",
         300,
         200,
         {0, 1, 2, 3, 4, 5},
         {single(0, 0), single(1, 0), single(2, 0, 44), strip(0, 2, 1, 300, 72)}},
        {"one tile wide",
         128,
         512,
         {0, 1, 2, 3},
         {single(0, 0), single(0, 1), single(0, 2), single(0, 3)}},
        {"jump restarts the run", 384, 512, {0, 5}, {single(0, 0), single(2, 1)}},
        {"rows 1 then 3",
         384,
         512,
         {0, 1, 2, 3, 4, 5, 9, 10, 11},
         {single(0, 0), single(1, 0), single(2, 0), strip(0, 2, 1, 384), single(0, 3), single(1, 3),
          single(2, 3)}},
        {"back to the first row",
         384,
         512,
         {0, 1, 2, 3, 4, 2, 5},
         {single(0, 0), single(1, 0), single(2, 0), strip(0, 2, 1, 384), single(2, 0),
          single(2, 1)}},
        // The run grows after its strip was made: the strip holds columns
        // 0 and 1 only, so column 2 of row 1 is decoded, not copied.
        {"run grown past its strip",
         384,
         512,
         {0, 1, 3, 2, 4, 5},
         {single(0, 0), single(1, 0), strip(0, 1, 1, 256), single(2, 0), single(2, 1)}},
        {"repeat a tile",
         384,
         512,
         {0, 1, 2, 3, 3, 4, 5},
         {single(0, 0), single(1, 0), single(2, 0), strip(0, 2, 1, 384), strip(0, 2, 1, 384)}},
    };
    for (const auto& c : cases) {
        auto r = reader(c.width, c.height);
        ASSERT_TRUE(r);
        ASSERT_EQ(setWidth(*r, -1), 1);
        // Cleared after setWidth, so the log holds only the decodes the tile reads cause.
        decodes_.clear();
        // Tiles per row, rounded up: 300 wide gives 3.
        const int across = int((c.width + 127) / 128);
        for (int index : c.tiles)
            EXPECT_EQ(tile(*r, index, 1),
                      expectedTile(int32_t(c.width), int32_t(c.height), across, index, 1))
                << c.name << ", tile " << index;
        // In "edges clipped" the strip is 300 x 72, the 200 rows less the first 128. In "repeat a
        // tile", asking for tile 3 again decodes the strip again, and tiles 4 and 5 still come
        // from it.
        EXPECT_EQ(decodes_, c.decodes) << c.name;
    }
}

TEST_F(SidReaderCoreTest, WidthChangeStartsAfresh) {
    auto r = reader(1024, 512, 3, 2);
    ASSERT_TRUE(r);
    ASSERT_EQ(setWidth(*r, -1), 1); // 8 x 4 tiles
    // Row 0 and the first two tiles of row 1, so a strip of row 1 of the full-size grid is held.
    for (int index : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9})
        ASSERT_FALSE(tile(*r, index, 4).empty());
    ASSERT_EQ(setWidth(*r, 512), 1); // 4 x 2 tiles
    decodes_.clear();
    // Tile 5 is row 1, column 1 of the new grid: no strip of the old one.
    EXPECT_EQ(tile(*r, 5, 4), expectedTile(512, 256, 4, 5, 4));
    // The stride is one tile of 4-byte pixels, 512, so the decode was a single tile, not a strip.
    EXPECT_EQ(decodes_, (std::vector<Decode>{single(1, 1, 128, 128, 4)}));
}

TEST_F(SidReaderCoreTest, FailedDecodeResetsTheRun) {
    auto r = reader(384, 384);
    ASSERT_TRUE(r);
    ASSERT_EQ(setWidth(*r, -1), 1);
    for (int index : {0, 1, 2})
        ASSERT_FALSE(tile(*r, index, 1).empty());
    // The strip decode for row 1 fails, so tile 3 is not served.
    fail_ = true;
    EXPECT_TRUE(tile(*r, 3, 1).empty());
    fail_ = false;
    decodes_.clear();
    // Nothing held: tile 4 is decoded on its own.
    EXPECT_EQ(tile(*r, 4, 1), expectedTile(384, 384, 3, 4, 1));
    // Tile 4 alone, as column 1 of row 1.
    EXPECT_EQ(decodes_, (std::vector<Decode>{single(1, 1)}));
}

// A factory standing in for RGB to Grayscale, to see whether the registry
// was filled again.
class MarkerFactory final : public ColorTransformerFactory {
public:
    int32_t destinationColorSpace() const override { return ColorSpace::grayscale; }
    int32_t sourceColorSpace() const override { return ColorSpace::rgb; }
    std::unique_ptr<ColorTransformer> createForSampleType(const PixelLayout&,
                                                          const PixelLayout&) const override {
        // Creates no transformer for any layout.
        return nullptr;
    }
};

TEST_F(SidReaderCoreTest, TransformersAreRegisteredOnce) {
    const std::string path =
        sidtest::writeImage(dir_, "grey.sid", sidtest::patternImage(64, 64, 1, 1, false));
    ASSERT_TRUE(sid::openTiledImage(path.c_str()));
    const PixelLayout grey(PixelLayout::pixelInterleaved, ColorSpace(ColorSpace::grayscale),
                           SampleType::uint8);
    const PixelLayout rgb(PixelLayout::pixelInterleaved, ColorSpace(ColorSpace::rgb),
                          SampleType::uint8);
    // The first successful open must have registered the standard transformers, so grey and RGB
    // find one.
    ASSERT_TRUE(findColorTransformer(grey, rgb));
    // After this registration the lookup fails, so a later success would show the registry had
    // been filled again.
    registerColorTransformerFactory(std::make_unique<MarkerFactory>());
    ASSERT_FALSE(findColorTransformer(grey, rgb));
    ASSERT_TRUE(sid::openTiledImage(path.c_str()));
    // A second open must leave the registry as it is.
    EXPECT_FALSE(findColorTransformer(grey, rgb)) << "the registry was filled again";
    // Puts the standard transformers back for the tests that follow.
    registerColorTransformers();
}

TEST_F(SidReaderCoreTest, ColourSpacesWithoutAConversionToRgbAreRefused) {
    const struct {
        const char* name;
        unsigned bands;
        int colourType;
        bool opens;
    } cases[] = {
        {"grey", 1, mg3test::kColourGrey, true},
        {"RGB", 3, mg3test::kColourRgb, true},
        {"CMYK", 4, mg3test::kColourCmyk, true},
        {"multispectral", 2, mg3test::kColourMultispectral, false},
        {"multispectral of 5", 5, mg3test::kColourMultispectral, false},
        {"RGBK", 4, mg3test::kColourRgbk, false},
    };
    for (const auto& c : cases) {
        mg3test::Mg3ImageFile image = sidtest::patternImage(64, 64, c.bands, 1, false);
        image.colourType = c.colourType;
        image.transformType = 1;
        const std::string path = sidtest::writeImage(dir_, std::string(c.name) + ".sid", image);
        // openTiledImage and the analyzer's createReader must agree. Grey, RGB and CMYK open;
        // multispectral of any band count and RGBK do not.
        EXPECT_EQ(sid::openTiledImage(path.c_str()) != nullptr, c.opens) << c.name;
        sid::SidFileAnalyzer analyzer;
        FilePxStream stream(path);
        std::unique_ptr<PxFileReader> created(analyzer.createReader(&stream));
        EXPECT_EQ(created != nullptr, c.opens) << c.name;
    }
}

TEST_F(SidReaderCoreTest, ThroughTheNavigatorEachRowBelowTheFirstIsOneDecode) {
    const std::string path =
        sidtest::writeImage(dir_, "counted.sid", sidtest::patternImage(300, 300, 3, 1));
    // Confirms the file opens before the counting image is built on it.
    ASSERT_TRUE(sid::openTiledImage(path.c_str()));
    auto image = std::make_unique<sidtest::CountingFileImage>(path, regions_);
    // The source holds a reference to the counting image, whose object stays in place when its
    // pointer moves into the reader.
    auto source = std::make_unique<sid::NavigatorRegionSource>(*image);
    FilePxStream stream(path);
    sid::SidFileReader r(&stream, std::move(image), std::move(source));
    ASSERT_EQ(r.open(0), 1);
    ASSERT_EQ(setWidth(r, -1), 1);
    // The reference comes from a separate image, so its decodes are not counted.
    const auto region =
        sidtest::directRegion(*sid::openTiledImage(path.c_str()), 0, 0, 0, 300, 300);
    for (int index = 0; index < 9; ++index)
        EXPECT_EQ(tile(r, index, 4), sidtest::expectedTile(region, 300, 300, index, 4)) << index;
    std::vector<Decode> decodes;
    for (const auto& d : regions_)
        decodes.push_back({d.x, d.y, d.width, d.height, d.stride});
    // Row 0 is three single decodes, the last 44 wide. Rows 1 and 2 are one strip each, the last
    // 44 high (300 - 256), all with 4-byte pixels.
    EXPECT_EQ(decodes, (std::vector<Decode>{single(0, 0, 128, 128, 4), single(1, 0, 128, 128, 4),
                                            single(2, 0, 44, 128, 4), strip(0, 2, 1, 300, 128, 4),
                                            strip(0, 2, 2, 300, 44, 4)}));
}

} // namespace
