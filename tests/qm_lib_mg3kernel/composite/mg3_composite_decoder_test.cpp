// The composite decoder over written mosaics: tiles placed by their
// georeference records and composed strip by strip, later tiles over
// earlier ones except where they show their comparison pixel, tiles with
// fewer levels decimated, and the statuses of opening and decoding.
#include "composite_fixture.h"
#include "mg3_geo_record_builder.h"
#include "mg3_image_reader.h"
#include "mg3_state_base.h"
#include "mg3_status.h"
#include "qm_exception.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

namespace {

using namespace mg3comp;
using mg3test::Mg3CompositeFile;
using mg3test::Mg3CompositeTile;
using mg3test::Mg3ImageFile;
using Quillmark::MG3CompositeDecoder;
namespace MG3Status = Quillmark::MG3Status;

// Builds a written-image description whose pixels come from randomPicture with the given seed, so
// tiles made with different seeds hold different pictures. The block size is always 16. Only
// three-band images get transform type 10; other band counts keep the description's default.
Mg3ImageFile tileImage(std::uint32_t width, std::uint32_t height, unsigned bands, unsigned bits,
                       unsigned levels, unsigned seed) {
    Mg3ImageFile image;
    image.width = width;
    image.height = height;
    image.bands = bands;
    image.bitsPerSample = bits;
    image.levels = levels;
    image.blockSize = 16;
    if (bands == 3)
        image.transformType = 10;
    image.pixels = randomPicture(width, height, bands, bits, seed);
    return image;
}

// Two tiles of random pixels side by side.
Mg3CompositeFile sideBySide(std::uint32_t width, std::uint32_t height, unsigned bands,
                            unsigned levels) {
    // Seeds 1 and 2 give the two tiles different pictures. The second tile starts at column width,
    // so the pair abuts along one edge without overlapping.
    Mg3CompositeFile file;
    file.tiles.push_back({tileImage(width, height, bands, 8, levels, 1), 0, 0});
    file.tiles.push_back({tileImage(width, height, bands, 8, levels, 2), width, 0});
    return file;
}

// Builds one layer of the reference mosaic: the image at the level, its position scaled with
// atLevel, and the pixel that marks "do not copy" for that tile. Tests compare the decoder's
// output with mosaic() built from these layers.
Layer layerOf(const Mg3ImageFile& image, std::int64_t column, std::int64_t row, unsigned level,
              std::vector<std::int32_t> comparison = {}) {
    Layer layer;
    layer.pixels = imageAtLevel(image, level);
    layer.column = atLevel(column, level);
    layer.row = atLevel(row, level);
    // An empty comparison becomes one zero per band. This matches the decoder's own choice for
    // tiles that have neither a no-data nor a background pixel; tile(4) in the composing test
    // checks that case.
    layer.comparison = comparison.empty() ? std::vector<std::int32_t>(image.bands, 0) : comparison;
    return layer;
}

// Flattens the rectangle into an array so that EXPECT_EQ compares and prints all four bounds at
// once.
std::array<std::int32_t, 4> corners(const MG3Rectangle& r) {
    return {r.x0, r.y0, r.x1, r.y1};
}

// MG3Rectangle bounds are inclusive, so the far corner is the level's size minus one. For the
// 74x58 mosaic at level 0 this gives {0, 0, 73, 57}.
MG3Rectangle wholeAt(const MG3CompositeDecoder& decoder, unsigned level) {
    return {0, 0, std::int32_t(atLevel(decoder.getWidth(), level)) - 1,
            std::int32_t(atLevel(decoder.getHeight(), level)) - 1};
}

// Turns inclusive bounds into an origin and a size. For example, {3, 3, 5, 5} becomes a 3x3 cut at
// (3, 3).
std::vector<Plane> cut(const std::vector<Plane>& planes, const MG3Rectangle& r) {
    return mg3test::cutPlanes(planes, r.x0, r.y0, std::uint32_t(r.x1 - r.x0 + 1),
                              std::uint32_t(r.y1 - r.y0 + 1));
}

// ---- placement and levels ----------------------------------------------------------

TEST(MG3CompositeDecoder, TilesDecodeToTheirMosaicAtEveryLevelAndStripHeight) {
    struct Case {
        unsigned bands, bits;
    };
    // Covers a three-band 8-bit mosaic and a one-band 16-bit mosaic. The rest of the test is the
    // same for both.
    for (const Case c : {Case{3, 8}, Case{1, 16}}) {
        SCOPED_TRACE(std::to_string(c.bands) + " bands, " + std::to_string(c.bits) + " bits");
        Mg3CompositeFile file;
        file.originX = 500;
        file.originY = 900;
        file.resolutionX = file.resolutionY = 2;
        // Four 37x29 tiles in a 2x2 grid that does not overlap, which is why the mosaic checked
        // below is 74x58.
        const std::int64_t columns[] = {0, 37, 0, 37}, rows[] = {0, 0, 29, 29};
        for (unsigned i = 0; i < 4; ++i)
            file.tiles.push_back(
                {tileImage(37, 29, c.bands, c.bits, 2, 10 + i), columns[i], rows[i]});
        OpenedComposite opened(mg3test::writeCompositeFile(file));
        ASSERT_EQ(opened.openStatus, 0);
        MG3CompositeDecoder& decoder = *opened.decoder;
        EXPECT_EQ(decoder.tileCount(), 5u); // the mosaic's own image is a tile too
        EXPECT_EQ(decoder.getWidth(), 74);
        EXPECT_EQ(decoder.getHeight(), 58);
        // A fixed seed keeps the random sub-rectangles the same on every run.
        std::mt19937 random(7);
        for (unsigned level = 0; level <= 2; ++level) {
            std::vector<Layer> layers;
            for (unsigned i = 0; i < 4; ++i)
                layers.push_back(layerOf(file.tiles[i].image, columns[i], rows[i], level));
            const MG3Rectangle whole = wholeAt(decoder, level);
            // Built once per level from the reference model, with zeros where no layer covers.
            // Every strip height below must reproduce it exactly.
            const std::vector<Plane> expected =
                mosaic(layers, std::vector<std::int32_t>(c.bands, 0), whole);
            // The heights run from one row per strip, through 16 (the tiles' block size) and 20
            // (not a multiple of it), to heights taller than the whole scene, which must still
            // yield a single strip.
            for (const std::int32_t stripHeight : {1, 16, 20, 128, 1 << 30}) {
                SCOPED_TRACE("level " + std::to_string(level) + ", strips of " +
                             std::to_string(stripHeight));
                const Decoded all = decodeScene(decoder, whole, std::int32_t(level), {stripHeight});
                ASSERT_EQ(all.status, 0);
                EXPECT_EQ(all.bands, expected);
                for (int n = 0; n < 3; ++n) {
                    // Both ends are drawn from inclusive ranges and then ordered with min and max.
                    // The part is therefore never empty, and it can be a single pixel when the two
                    // draws coincide.
                    std::uniform_int_distribution<std::int32_t> x(0, whole.x1), y(0, whole.y1);
                    std::int32_t x0 = x(random), x1 = x(random), y0 = y(random), y1 = y(random);
                    const MG3Rectangle part{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1),
                                            std::max(y0, y1)};
                    const Decoded some =
                        decodeScene(decoder, part, std::int32_t(level), {stripHeight});
                    ASSERT_EQ(some.status, 0);
                    // A part must match the same window cut from the whole-scene result.
                    // Composition must not depend on where the scene starts.
                    EXPECT_EQ(some.bands, cut(expected, part));
                }
            }
        }
    }
}

// Per the inline comments, a tile's levels value n gives levels 0 through n. The decoder takes the
// largest of these, 3, so the loop visits every level of the first tile. The second tile must be
// decimated above level 1, and the odd-width third tile above level 0.
TEST(MG3CompositeDecoder, TilesWithFewerLevelsAreDecimatedFromTheirCoarsestLevel) {
    Mg3CompositeFile file;
    file.tiles.push_back({tileImage(40, 36, 1, 8, 3, 1), 0, 0});
    file.tiles.push_back({tileImage(40, 36, 1, 8, 1, 2), 40, 0}); // levels 0 and 1 only
    file.tiles.push_back({tileImage(23, 36, 1, 8, 0, 3), 80, 0}); // level 0 only
    OpenedComposite opened(mg3test::writeCompositeFile(file));
    ASSERT_EQ(opened.openStatus, 0);
    ASSERT_EQ(opened.decoder->getNumLevels(), 3);
    for (unsigned level = 0; level <= 3; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        std::vector<Layer> layers;
        for (const Mg3CompositeTile& tile : file.tiles)
            layers.push_back(layerOf(tile.image, tile.column, tile.row, level));
        const MG3Rectangle whole = wholeAt(*opened.decoder, level);
        // Strip heights 3 and 16. A height of 3 splits the scene into many short strips.
        for (const std::int32_t stripHeight : {3, 16}) {
            const Decoded decoded =
                decodeScene(*opened.decoder, whole, std::int32_t(level), {stripHeight});
            ASSERT_EQ(decoded.status, 0);
            EXPECT_EQ(decoded.bands, mosaic(layers, {0}, whole));
        }
    }
}

TEST(MG3CompositeDecoder, FractionalPlacementsRoundToTheNearestPixel) {
    // Origins 10.6 and 3.4 pixels from the mosaic's: columns 11 and 3, not
    // 10 and 3 as truncation gives; rows 5.5 -> 6 and 0.4 -> 0.
    Mg3CompositeFile file;
    file.originX = 1000;
    file.originY = 2000;
    // With resolution 0.5, each placed column or row offset below is turned into map units by
    // multiplying by 0.5. Map y falls as rows grow, which is why the row term is subtracted from
    // originY.
    file.resolutionX = file.resolutionY = 0.5;
    struct Placed {
        double column, row;
        std::int64_t expectedColumn, expectedRow;
    };
    const Placed placed[] = {{0, 0, 0, 0}, {10.6, 5.5, 11, 6}, {3.4, 20.4, 3, 20}};
    for (unsigned i = 0; i < 3; ++i) {
        // The tile's column and row hold the rounded positions only for the reference layers. The
        // decoder places the tile by the georeference record set just below.
        Mg3CompositeTile tile{tileImage(12, 9, 1, 8, 1, 30 + i), placed[i].expectedColumn,
                              placed[i].expectedRow};
        tile.image.geoRecord = mg3test::GeoRecordDescription{};
        tile.image.geoRecord->transform =
            mg3test::placedTransform(file.originX + placed[i].column * file.resolutionX,
                                     file.originY - placed[i].row * file.resolutionY,
                                     file.resolutionX, file.resolutionY, 12, 9);
        file.tiles.push_back(tile);
    }
    OpenedComposite opened(mg3test::writeCompositeFile(file));
    ASSERT_EQ(opened.openStatus, 0);
    for (unsigned i = 0; i < 3; ++i) {
        // Index i + 1 because tile 0 is the mosaic's own image.
        EXPECT_EQ(opened.decoder->tile(i + 1).column(), placed[i].expectedColumn) << i;
        EXPECT_EQ(opened.decoder->tile(i + 1).row(), placed[i].expectedRow) << i;
    }
    std::vector<Layer> layers;
    for (const Mg3CompositeTile& tile : file.tiles)
        layers.push_back(layerOf(tile.image, tile.column, tile.row, 0));
    const MG3Rectangle whole = wholeAt(*opened.decoder, 0);
    const Decoded decoded = decodeScene(*opened.decoder, whole, 0);
    ASSERT_EQ(decoded.status, 0);
    EXPECT_EQ(decoded.bands, mosaic(layers, {0}, whole));
}

// ---- composing -------------------------------------------------------------------

// Tile pixels: a random picture where every third pixel is v1 and every
// fifth v2.
Mg3ImageFile patterned(std::uint32_t width, std::uint32_t height, int v1, int v2, unsigned seed) {
    // Pattern example: sample indices 0, 3, 6 and 9 get v1, while 5, 10, 20 and 25 get v2. Index
    // 15 gets v1, because the multiple-of-3 test runs first. Levels is 1, so every tile has two
    // levels.
    Mg3ImageFile image = tileImage(width, height, 1, 8, 1, seed);
    for (std::size_t i = 0; i < image.pixels[0].samples.size(); ++i) {
        if (i % 3 == 0)
            image.pixels[0].samples[i] = v1;
        else if (i % 5 == 0)
            image.pixels[0].samples[i] = v2;
    }
    return image;
}

TEST(MG3CompositeDecoder, LaterTilesWinExceptWhereTheyShowTheirComparisonPixel) {
    // The rest of the mosaic is covered by the tiles or shows 9.
    Mg3CompositeFile file;
    // The overview is the mosaic's own image. It is listed as the first layer below, so any tile
    // drawn over it wins wherever the tile's pixel differs from the tile's comparison pixel.
    const Mg3ImageFile overview = smallOverview(9);
    file.overview = overview;

    Mg3CompositeTile first{patterned(24, 20, 0, 200, 1), 0, 0};
    // No-data 50 and background 60: 50 is not copied, 60 is.
    Mg3CompositeTile noData{patterned(24, 20, 50, 60, 2), 12, 6};
    noData.image.geoRecord = mg3test::GeoRecordDescription{};
    noData.image.geoRecord->noData = mg3test::pixelOf({50}, 8);
    noData.image.geoRecord->background = mg3test::pixelOf({60}, 8);
    // Background 70 alone: 70 is not copied.
    Mg3CompositeTile background{patterned(16, 16, 70, 50, 3), 30, 2};
    background.image.geoRecord = mg3test::GeoRecordDescription{};
    background.image.geoRecord->background = mg3test::pixelOf({70}, 8);
    // Neither: its zeros are not copied.
    Mg3CompositeTile plain{patterned(10, 30, 0, 70, 4), 40, 0};
    file.tiles = {first, noData, background, plain};

    OpenedComposite opened(mg3test::writeCompositeFile(file));
    ASSERT_EQ(opened.openStatus, 0);
    EXPECT_EQ(opened.decoder->getBackgroundPixel(), std::vector<std::uint8_t>{9});
    // Where a tile has a no-data pixel, that pixel is its comparison, even when a background pixel
    // is also present (50 rather than 60). Otherwise the background pixel is used (70). A tile
    // with neither compares with zeros.
    EXPECT_EQ(opened.decoder->tile(2).comparisonPixel(), std::vector<std::uint8_t>{50});
    EXPECT_EQ(opened.decoder->tile(3).comparisonPixel(), std::vector<std::uint8_t>{70});
    EXPECT_EQ(opened.decoder->tile(4).comparisonPixel(), std::vector<std::uint8_t>{0});
    for (unsigned level = 0; level <= 1; ++level) {
        std::vector<Layer> layers{layerOf(overview, 0, 0, level, {9})};
        // Comparisons in tile order. The first tile has no record and gets zeros, the same as the
        // plain tile.
        const std::vector<std::int32_t> comparisons[] = {{0}, {50}, {70}, {0}};
        for (unsigned i = 0; i < 4; ++i)
            layers.push_back(layerOf(file.tiles[i].image, file.tiles[i].column, file.tiles[i].row,
                                     level, comparisons[i]));
        const MG3Rectangle whole = wholeAt(*opened.decoder, level);
        const std::vector<Plane> expected = mosaic(layers, {9}, whole);
        // Calling hasMoreStrips three times before each strip must not skip or repeat strips. The
        // output must match the single-call run with strips of 7 rows.
        for (const int calls : {1, 3}) {
            SCOPED_TRACE("level " + std::to_string(level) + ", hasMoreStrips called " +
                         std::to_string(calls) + " times");
            const Decoded decoded =
                decodeScene(*opened.decoder, whole, std::int32_t(level), {7, calls});
            ASSERT_EQ(decoded.status, 0);
            EXPECT_EQ(decoded.bands, expected);
        }
    }
    // Spot checks of the rules themselves at level 0.
    const Decoded decoded = decodeScene(*opened.decoder, wholeAt(*opened.decoder, 0), 0);
    // Mosaic column 17, row 6 is the no-data tile's local pixel (5, 0), which the pattern sets to
    // 60. Because 60 is only its background, it overwrites the first tile there.
    EXPECT_EQ(decoded.bands[0].at(12 + 5, 6), 60); // the no-data tile's background is copied
    // The first tile covers rows 0 to 19 and no other tile reaches column 0, so row 21 shows the
    // overview's 9.
    EXPECT_EQ(decoded.bands[0].at(0, 21), 9);      // nothing covers it
}

TEST(MG3CompositeDecoder, PixelArraysTooShortForAPixelCountAsAbsent) {
    // RGB tiles from memory whose no-data arrays hold two samples: the
    // background pixel (or zeros) is what they are compared with.
    const auto sample = [](std::int32_t x, std::int32_t y, std::int32_t b) {
        // Wherever (x + y) is a multiple of 4, every band is 5. In all other places, with x < 8, y
        // < 6 and b < 3, the formula gives at most 86 and is never 0. The second tile therefore
        // never shows its zero comparison pixel.
        return std::uint16_t((x + y) % 4 == 0 ? 5 : (x * 7 + y * 3 + b * 11) % 251);
    };
    std::vector<MemoryTile> tiles(2);
    for (int i = 0; i < 2; ++i) {
        tiles[i].width = 8;
        tiles[i].height = 6;
        tiles[i].bands = 3;
        tiles[i].sample = sample;
        tiles[i].xOrigin = 8 * i;
        // Two samples cannot make a three-band pixel, so these no-data arrays are ignored.
        tiles[i].noData = std::vector<std::uint8_t>{5, 5};
    }
    tiles[0].background = std::vector<std::uint8_t>{5, 5, 5};
    MemoryTileFactory factory;
    factory.tiles = tiles;
    const Bytes file = embeddedMosaic(16, 6, 3, 0, tiles);
    // The factory only points at the bytes, so file is declared before opened and outlives the
    // decoder's use of it.
    factory.file = &file;
    OpenedComposite opened(file, &factory);
    ASSERT_EQ(opened.openStatus, 0);
    EXPECT_EQ(opened.decoder->tile(1).comparisonPixel(), (std::vector<std::uint8_t>{5, 5, 5}));
    EXPECT_EQ(opened.decoder->tile(2).comparisonPixel(), (std::vector<std::uint8_t>{0, 0, 0}));
    const Decoded decoded = decodeScene(*opened.decoder, {0, 0, 15, 5}, 0);
    ASSERT_EQ(decoded.status, 0);
    for (std::int32_t y = 0; y < 6; ++y)
        for (std::int32_t x = 0; x < 16; ++x)
            for (std::int32_t b = 0; b < 3; ++b) {
                // Only the first tile hides its (5, 5, 5) pixels, and they show 0 because nothing
                // lies beneath. The second tile copies its (5, 5, 5) pixels. The samples are read
                // at local x % 8 because the second tile starts at column 8.
                const bool hidden = x < 8 && (x + y) % 4 == 0; // (5, 5, 5) of the first tile
                EXPECT_EQ(decoded.bands[b].at(std::uint32_t(x), std::uint32_t(y)),
                          hidden ? 0 : sample(x % 8, y, b))
                    << x << "," << y;
            }
}

TEST(MG3CompositeDecoder, ShortPixelArraysOfWrittenTilesCountAsAbsent) {
    Mg3CompositeFile file = sideBySide(8, 8, 3, 0);
    for (auto& t : file.tiles) {
        t.image.geoRecord = mg3test::GeoRecordDescription{};
        // As with the memory tiles, a no-data pixel of two samples in a three-band tile counts as
        // absent. The comparison then falls back to the background pixel, or to zeros when there
        // is none.
        t.image.geoRecord->noData = mg3test::GeoPixel{2, 5, {5, 5}};
    }
    file.tiles[0].image.geoRecord->background = mg3test::pixelOf({7, 7, 7}, 8);
    OpenedComposite opened(mg3test::writeCompositeFile(file));
    ASSERT_EQ(opened.openStatus, 0);
    EXPECT_EQ(opened.decoder->tile(1).comparisonPixel(), (std::vector<std::uint8_t>{7, 7, 7}));
    EXPECT_EQ(opened.decoder->tile(2).comparisonPixel(), (std::vector<std::uint8_t>{0, 0, 0}));
}

TEST(MG3CompositeDecoder, AScenePartlyOrNotCoveredByTilesGetsOnlyTheirStrips) {
    Mg3CompositeFile file;
    Mg3ImageFile overview;
    // A 3x3 overview with no pixels. The mosaic still spans the tiles: the second tile starts at
    // column 40 and is 16 wide, giving the width of 56.
    overview.width = overview.height = 3;
    file.overview = overview;
    file.tiles.push_back({tileImage(16, 16, 1, 8, 0, 1), 0, 0});
    file.tiles.push_back({tileImage(16, 40, 1, 8, 0, 2), 40, 0});
    OpenedComposite opened(mg3test::writeCompositeFile(file));
    ASSERT_EQ(opened.openStatus, 0);
    MG3CompositeDecoder& decoder = *opened.decoder;
    ASSERT_EQ(decoder.getWidth(), 56);

    // No tile: no strip, and still a clean decode.
    const MG3Rectangle gap{18, 0, 37, 39};
    ASSERT_EQ(decoder.setScene(gap, 0), 0);
    ASSERT_EQ(decoder.beginDecode(), 0);
    EXPECT_FALSE(decoder.hasMoreStrips());
    // A second call must still answer false. Asking never advances the decode.
    EXPECT_FALSE(decoder.hasMoreStrips());
    EXPECT_EQ(decoder.endDecode(), 0);
    EXPECT_EQ(decodeScene(decoder, gap, 0).strips, 0);

    // The first tile ends at row 15: one strip, zeros beside it.
    const Decoded left = decodeScene(decoder, {0, 0, 20, 39}, 0, {16});
    ASSERT_EQ(left.status, 0);
    EXPECT_EQ(left.strips, 1);
    for (std::uint32_t y = 0; y < 40; ++y)
        for (std::uint32_t x = 0; x < 21; ++x)
            EXPECT_EQ(left.bands[0].at(x, y), y >= 16   ? -1
                                              : x >= 16 ? 0
                                                        : file.tiles[0].image.pixels[0].at(x, y))
                << x << "," << y;
}

// ---- refused tiles and statuses ----------------------------------------------------

TEST(MG3CompositeDecoder, TilesOfAnotherBandCountOrSampleTypeAreRefused) {
    struct Case {
        const char* name;
        unsigned bands, bits;
        int status;
    };
    // Cases differ only in the second tile's band count or sample size. The first tile is always
    // three-band 8-bit.
    for (const Case c : {Case{"same", 3, 8, 0}, Case{"one band", 1, 8, MG3Status::wrongState},
                         Case{"16 bits", 3, 16, MG3Status::wrongState}}) {
        Mg3CompositeFile file;
        file.tiles.push_back({tileImage(8, 8, 3, 8, 0, 1), 0, 0});
        file.tiles.push_back({tileImage(8, 8, c.bands, c.bits, 0, 2), 8, 0});
        // With its pixels cleared, the "same" case still opens with status 0. The refusals below
        // therefore come from the tile's description alone.
        file.tiles.back().image.pixels.clear();
        OpenedComposite opened(mg3test::writeCompositeFile(file));
        EXPECT_EQ(opened.openStatus, c.status) << c.name << ": ";
    }
    // The same through memory tiles of the embedded kind.
    for (const Case c : {Case{"same", 3, 8, 0}, Case{"one band", 1, 8, MG3Status::wrongState},
                         Case{"16 bits", 3, 16, MG3Status::wrongState}}) {
        MemoryTile tile;
        tile.width = tile.height = 4;
        tile.bands = std::int32_t(c.bands);
        // 8 bits gives one byte per sample and 16 bits gives two.
        tile.bytesPerSample = c.bits / 8;
        tile.sample = [](std::int32_t, std::int32_t, std::int32_t) { return std::uint16_t(1); };
        MemoryTileFactory factory;
        factory.tiles = {tile};
        const Bytes file = embeddedMosaic(4, 4, 3, 0, factory.tiles);
        factory.file = &file;
        OpenedComposite opened(file, &factory);
        EXPECT_EQ(opened.openStatus, c.status) << c.name;
    }
}

TEST(MG3CompositeDecoder, OpeningStatuses) {
    MemoryTile tile;
    tile.width = tile.height = 4;
    tile.sample = [](std::int32_t, std::int32_t, std::int32_t) { return std::uint16_t(1); };
    const Bytes embedded = embeddedMosaic(4, 4, 1, 0, {tile});

    // Embedded tiles: without a factory, a factory that makes none, the
    // generation-2 factory over a body that is no generation-2 file.
    EXPECT_EQ(OpenedComposite(embedded).openStatus, MG3Status::wrongState);
    MemoryTileFactory none; // no memory tiles: no decoder
    none.file = &embedded;
    EXPECT_EQ(OpenedComposite(embedded, &none).openStatus, MG3Status::wrongState);
    {
        mg3test::OpenedFile image(embedded);
        ASSERT_TRUE(image.image);
        Quillmark::MG2TileDecoderFactory generation2(image.stream);
        MG3CompositeDecoder decoder(image.image->imageReader().container(),
                                    image.image->imageReader(), &generation2);
        // The generation-2 factory does not return a status here: open throws.
        EXPECT_THROW(decoder.open(), Quillmark::Exception);
    }
    // Opened twice.
    MemoryTileFactory factory;
    factory.tiles = {tile};
    factory.file = &embedded;
    OpenedComposite twice(embedded, &factory);
    ASSERT_EQ(twice.openStatus, 0);
    // A second open on a decoder already opened is refused without disturbing the first open.
    EXPECT_EQ(twice.decoder->open(), MG3Status::wrongState);

    // A single image is no composite.
    Mg3ImageFile single = tileImage(8, 8, 1, 8, 0, 1);
    OpenedComposite notComposite(mg3test::writeImageFile(single));
    EXPECT_EQ(notComposite.openStatus, MG3Status::wrongState);

    // A tile's own failure: no plane-set packet.
    Mg3CompositeFile file = sideBySide(8, 8, 1, 0);
    // Each tile is written without its plane-set packet, and the tile's own failure turns into the
    // composite's wrongState.
    file.tilePlanesets = false;
    EXPECT_EQ(OpenedComposite(mg3test::writeCompositeFile(file)).openStatus, MG3Status::wrongState);
}

TEST(MG3CompositeDecoder, DecodingStatuses) {
    OpenedComposite opened(mg3test::writeCompositeFile(sideBySide(20, 20, 1, 1)));
    ASSERT_EQ(opened.openStatus, 0);
    MG3CompositeDecoder& decoder = *opened.decoder;

    // Shadows the helper atLevel inside this test. This name is the output rectangle.
    MG3Rectangle atLevel;
    EXPECT_EQ(decoder.sceneAtLevel({0, 0, 39, 19}, 1, atLevel), 0);
    EXPECT_EQ(corners(atLevel), (std::array<std::int32_t, 4>{0, 0, 19, 9}));
    EXPECT_EQ(decoder.sceneAtLevel({3, 3, 5, 5}, 1, atLevel), 0);
    // Scaling to level 1 rounds outward: 3 becomes 1 and 5 becomes 3. The 3x3 square stays 3x3
    // rather than shrinking to cover only part of what it touched.
    EXPECT_EQ(corners(atLevel), (std::array<std::int32_t, 4>{1, 1, 3, 3}));

    // Two 20x20 tiles with levels 1 give levels 0 and 1 only, so level 2 and level -1 are both out
    // of range.
    EXPECT_EQ(decoder.setScene({0, 0, 9, 9}, 2), MG3Status::notFound); // beyond the levels
    EXPECT_EQ(decoder.setScene({0, 0, 9, 9}, -1), MG3Status::notFound);
    // x0 5 is past x1 4, so the scene is empty. setScene accepts it, and only beginDecode refuses.
    // endDecode still succeeds, so a caller can always close.
    ASSERT_EQ(decoder.setScene({5, 0, 4, 9}, 0), 0); // empty
    EXPECT_EQ(decoder.beginDecode(), MG3Status::notFound);
    EXPECT_FALSE(decoder.hasMoreStrips());
    EXPECT_EQ(decoder.endDecode(), 0);

    // Strips past the last: refused.
    ASSERT_EQ(decoder.setScene({0, 0, 39, 19}, 0), 0);
    // A strip height of 32 exceeds the scene's 20 rows, so one strip covers the whole scene: 40 x
    // 20 pixels x 1 band x 1 byte = 800 bytes.
    ASSERT_TRUE(decoder.setStripHeight(32));
    ASSERT_EQ(decoder.beginDecode(), 0);
    MG3Rectangle strip;
    const std::uint8_t* samples = nullptr;
    std::size_t bytes = 0;
    EXPECT_EQ(decoder.decodeNextStrip(strip, samples, bytes), 0);
    EXPECT_EQ(corners(strip), (std::array<std::int32_t, 4>{0, 0, 39, 19}));
    EXPECT_EQ(bytes, 800u);
    EXPECT_FALSE(decoder.hasMoreStrips());
    EXPECT_EQ(decoder.decodeNextStrip(strip, samples, bytes), MG3Status::notFound);
    EXPECT_EQ(decoder.endDecode(), 0);
}

struct CountingInterrupt final : Quillmark::MG3InterruptAdapter {
    // Every check counts. Once the count exceeds allowed, check reports interrupted, so allowed 0
    // stops at the very first check.
    int check() override { return ++checks > allowed ? MG3Status::interrupted : 0; }
    int checks = 0;
    int allowed = 0;
};

struct RecordedProgress final : Quillmark::MG3ProgressAdapter {
    int progress(float fraction) override {
        fractions.push_back(fraction);
        // Returning 0 lets the decode continue. Only the fractions are recorded.
        return 0;
    }
    std::vector<float> fractions;
};

TEST(MG3CompositeDecoder, InterruptsEndCleanlyAndProgressRunsFromZeroToOne) {
    OpenedComposite opened(mg3test::writeCompositeFile(sideBySide(30, 40, 3, 1)));
    ASSERT_EQ(opened.openStatus, 0);
    MG3CompositeDecoder& decoder = *opened.decoder;
    const MG3Rectangle whole = wholeAt(decoder, 0);
    RecordedProgress progress;
    decoder.setProgressAdapter(&progress);
    const Decoded reference = decodeScene(decoder, whole, 0, {8});
    ASSERT_EQ(reference.status, 0);
    // At least three reports, starting at exactly 0, ending at exactly 1, and never going
    // backwards.
    ASSERT_GE(progress.fractions.size(), 3u);
    EXPECT_EQ(progress.fractions.front(), 0.0f);
    EXPECT_EQ(progress.fractions.back(), 1.0f);
    EXPECT_TRUE(std::is_sorted(progress.fractions.begin(), progress.fractions.end()));

    CountingInterrupt counter;
    // A limit too high to reach, so this run only counts how many checks a whole decode makes.
    counter.allowed = 1 << 30;
    decoder.setInterruptAdapter(&counter);
    ASSERT_EQ(decodeScene(decoder, whole, 0, {8}).status, 0);
    ASSERT_GT(counter.checks, 10); // between strips and between the tiles' sub-blocks
    // Interrupts at the first check, early checks, and the very last check. Each must end with
    // interrupted and no other failure.
    for (const int allowed : {0, 1, 5, counter.checks - 1}) {
        CountingInterrupt interrupt;
        interrupt.allowed = allowed;
        decoder.setInterruptAdapter(&interrupt);
        const Decoded stopped = decodeScene(decoder, whole, 0, {8});
        EXPECT_EQ(stopped.status, MG3Status::interrupted) << allowed;
        // Cleared each time because interrupt is local to the loop body.
        decoder.setInterruptAdapter(nullptr);
        // The next decode starts afresh and is whole.
        const Decoded again = decodeScene(decoder, whole, 0, {8});
        ASSERT_EQ(again.status, 0) << allowed;
        EXPECT_EQ(again.bands, reference.bands) << allowed;
    }
    // progress is declared after opened and goes out of scope first, so the decoder's pointer to
    // it is dropped here.
    decoder.setProgressAdapter(nullptr);
}

TEST(MG3CompositeDecoder, EmbeddedTilesDecodeThroughTheFactoryAndEndWithTheirParts) {
    // Memory tiles decoded with the composite's strip height, decimated
    // beyond their levels, and ended once their part has been delivered.
    const auto sample = [](std::int32_t x, std::int32_t y, std::int32_t) {
        return std::uint16_t(1 + (x * 13 + y * 7) % 250);
    };
    std::vector<MemoryTile> tiles(3);
    const std::int32_t levels[] = {2, 0, 1};
    for (int i = 0; i < 3; ++i) {
        tiles[i].width = 21;
        tiles[i].height = 17 + 10 * i;
        tiles[i].levels = levels[i];
        tiles[i].sample = sample;
        // A y origin of -10 times i puts tile i at row 10i, and an x origin of 15 times i puts it
        // at column 15i. Each 21-wide tile overlaps the next by 6 columns, and the later tile
        // wins.
        tiles[i].yOrigin = -10.0 * i;
        tiles[i].xOrigin = 15.0 * i;
    }
    MemoryTileFactory factory;
    factory.tiles = tiles;
    const Bytes file = embeddedMosaic(51, 47, 1, 2, tiles);
    factory.file = &file;
    OpenedComposite opened(file, &factory);
    ASSERT_EQ(opened.openStatus, 0);
    ASSERT_EQ(factory.made.size(), 3u);
    for (unsigned level = 0; level <= 2; ++level) {
        std::vector<Layer> layers;
        for (int i = 0; i < 3; ++i) {
            Layer layer;
            const std::uint32_t w = std::uint32_t(atLevel(tiles[i].width, level));
            const std::uint32_t h = std::uint32_t(atLevel(tiles[i].height, level));
            layer.pixels.emplace_back(w, h);
            for (std::uint32_t y = 0; y < h; ++y)
                for (std::uint32_t x = 0; x < w; ++x)
                    layer.pixels[0].at(x, y) =
                        sample(std::int32_t(x << level), std::int32_t(y << level), 0);
            layer.column = atLevel(15 * i, level);
            layer.row = atLevel(10 * i, level);
            layer.comparison = {0};
            layers.push_back(layer);
        }
        const MG3Rectangle whole = wholeAt(*opened.decoder, level);
        for (const std::int32_t stripHeight : {5, 16}) {
            SCOPED_TRACE("level " + std::to_string(level) + ", strips of " +
                         std::to_string(stripHeight));
            // End counts are taken before each decode, so each tile must be ended exactly once per
            // decode.
            std::vector<int> ends;
            for (const auto* made : factory.made)
                ends.push_back(made->ends);
            const Decoded decoded =
                decodeScene(*opened.decoder, whole, std::int32_t(level), {stripHeight});
            ASSERT_EQ(decoded.status, 0);
            EXPECT_EQ(decoded.bands, mosaic(layers, {0}, whole));
            for (int i = 0; i < 3; ++i) {
                const MemoryTileDecoder& made = *factory.made[i];
                // The composite's strip height, no higher than the scene.
                EXPECT_EQ(made.stripHeight(), std::min(stripHeight, whole.y1 + 1)) << i;
                // A tile is asked for its own coarsest level when the composite's level is beyond
                // it. The tile with 0 levels always decodes level 0.
                EXPECT_EQ(made.decodedLevel, std::min<std::int32_t>(std::int32_t(level), levels[i]))
                    << i;
                EXPECT_EQ(made.ends, ends[i] + 1) << i;
            }
        }
    }
}

} // namespace
