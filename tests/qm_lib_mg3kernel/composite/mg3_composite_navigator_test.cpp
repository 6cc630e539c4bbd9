// Composites decoded through the navigator and a scene buffer: the region
// decoder picks the composite decoder, and mosaics come out whole, in
// regions partly outside, magnified, and where no tile covers them.
#include "composite_fixture.h"
#include "qm_colorTransformerRegistry.h"
#include "qm_exception.h"
#include "qm_imageDecoder.h"
#include "qm_mrsidNavigator.h"
#include "qm_sceneBuffer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>

namespace {

using mg3comp::Layer;
using mg3test::Mg3CompositeFile;
using mg3test::Mg3ImageFile;
using mg3test::Plane;
using Quillmark::MrSIDNavigator;

// The suite registers the colour transformers once, before its first test, so every navigator
// decode below runs with them in place.
class MG3CompositeNavigator : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Quillmark::registerColorTransformers(); }
};

// Each tile has two levels, 16-pixel blocks and random 8-bit pixels chosen by seed, so different
// seeds give different pictures.
Mg3ImageFile tile(std::uint32_t width, std::uint32_t height, unsigned bands, unsigned seed) {
    Mg3ImageFile image;
    image.width = width;
    image.height = height;
    image.bands = bands;
    image.levels = 2;
    image.blockSize = 16;
    // Only three-band tiles set a transform type; one-band tiles keep the default.
    if (bands == 3)
        image.transformType = 10;
    image.pixels = mg3comp::randomPicture(width, height, bands, 8, seed);
    return image;
}

// The mosaic of the file's tiles at a level (their comparison pixel zeros).
std::vector<Plane> mosaicAt(const Mg3CompositeFile& file, std::uint32_t width, std::uint32_t height,
                            unsigned bands, unsigned level, std::int32_t background = 0) {
    std::vector<Layer> layers;
    for (const auto& t : file.tiles) {
        Layer layer;
        // Each tile is reduced to the level, and its column and row are scaled with atLevel so it
        // sits where the decoder places it at that level.
        layer.pixels = mg3comp::imageAtLevel(t.image, level);
        layer.column = mg3comp::atLevel(t.column, level);
        layer.row = mg3comp::atLevel(t.row, level);
        // One zero comparison value per band, as the mosaic expects.
        layer.comparison.assign(bands, 0);
        layers.push_back(layer);
    }
    // The bounds cover the composite's width and height at the level, from 0 to the size minus
    // one.
    return mg3comp::mosaic(layers, std::vector<std::int32_t>(bands, background),
                           {0, 0, std::int32_t(mg3comp::atLevel(width, level)) - 1,
                            std::int32_t(mg3comp::atLevel(height, level)) - 1});
}

// The failure text must be empty and the band count must match before any band is compared; the
// first mismatch stops the test with its label.
void expectPlanes(const mg3test::Decoded& decoded, const std::vector<Plane>& expected,
                  const std::string& what) {
    ASSERT_EQ(decoded.failure, "") << what;
    ASSERT_EQ(decoded.planes.size(), expected.size()) << what;
    for (std::size_t b = 0; b < expected.size(); ++b)
        ASSERT_EQ(decoded.planes[b], expected[b]) << what << " band " << b;
}

TEST_F(MG3CompositeNavigator, MosaicsDecodeAtEveryLevelInRegionsAndMagnified) {
    for (const unsigned bands : {3u, 1u}) {
        SCOPED_TRACE(std::to_string(bands) + " bands");
        Mg3CompositeFile file;
        file.originX = 300;
        file.originY = 700;
        file.resolutionX = file.resolutionY = 1.5;
        // Four 45 x 27 tiles at (0,0), (45,0), (0,27) and (45,27) fill a 90 x 54 mosaic exactly,
        // which is the size passed to mosaicAt.
        const std::int64_t columns[] = {0, 45, 0, 45}, rows[] = {0, 0, 27, 27};
        for (unsigned i = 0; i < 4; ++i)
            file.tiles.push_back({tile(45, 27, bands, 40 + i), columns[i], rows[i]});
        mg3test::OpenedFile opened(mg3test::writeCompositeFile(file));
        // Asserted so the decodes below go through the composite reader.
        ASSERT_TRUE(opened.image->imageReader().isComposite());
        MrSIDNavigator navigator(*opened.image);
        // A fixed seed gives the same regions on every run.
        std::mt19937 random(3);
        for (unsigned level = 0; level <= 2; ++level) {
            const std::vector<Plane> expected = mosaicAt(file, 90, 54, bands, level);
            const auto w = std::int32_t(expected[0].width), h = std::int32_t(expected[0].height);
            // A strip height of 20 is not a multiple of the 16-pixel block, and 128 is taller than
            // the mosaic at every level, so the whole region comes back as one strip.
            for (const std::int32_t rowsPerStrip : {16, 20, 128}) {
                const std::string what =
                    "level " + std::to_string(level) + ", rows " + std::to_string(rowsPerStrip);
                expectPlanes(
                    mg3test::decodeRegion(navigator, std::int32_t(level), 0, 0, w, h, rowsPerStrip),
                    expected, what);
                // Regions partly outside, none wholly.
                std::uniform_int_distribution<std::int32_t> x(-8, w - 1), y(-8, h - 1), side(9, 48);
                for (int n = 0; n < 3; ++n) {
                    const std::int32_t x0 = x(random), y0 = y(random);
                    const std::int32_t width = side(random), height = side(random);
                    expectPlanes(mg3test::decodeRegion(navigator, std::int32_t(level), x0, y0,
                                                       width, height, rowsPerStrip),
                                 mg3test::cutPlanes(expected, x0, y0, std::uint32_t(width),
                                                    std::uint32_t(height)),
                                 what + " region " + std::to_string(x0) + "," + std::to_string(y0));
                }
            }
        }
        // Level -1 is compared with the level-0 mosaic magnified once, so each pixel becomes a 2 x
        // 2 block and 90 x 54 becomes 180 x 108.
        const std::vector<Plane> big =
            mg3test::magnifiedPlanes(mosaicAt(file, 90, 54, bands, 0), 1);
        expectPlanes(mg3test::decodeRegion(navigator, -1, 0, 0, 180, 108, 16), big, "magnified");
        // Columns -5 to -1 and rows 108 to 129 lie outside the 180 x 108 magnified mosaic and take
        // cutPlanes' fill.
        expectPlanes(mg3test::decodeRegion(navigator, -1, -5, 90, 60, 40, 20),
                     mg3test::cutPlanes(big, -5, 90, 60, 40), "magnified past the edges");
    }
}

// A 20 x 20 tile at (0,0) and a 20 x 40 tile at (40,0) leave columns 20 to 39 uncovered, and rows
// 20 to 39 below the first tile; the expected planes there hold the overview's 9.
TEST_F(MG3CompositeNavigator, WhereNoTileLiesTheCompositesBackgroundShows) {
    Mg3CompositeFile file;
    file.overview = mg3comp::smallOverview(9);
    file.tiles.push_back({tile(20, 20, 1, 1), 0, 0});
    file.tiles.push_back({tile(20, 40, 1, 2), 40, 0});
    mg3test::OpenedFile opened(mg3test::writeCompositeFile(file));
    MrSIDNavigator navigator(*opened.image);
    // Between the tiles and below the first: background only.
    expectPlanes(mg3test::decodeRegion(navigator, 0, 22, 0, 16, 40, 16), {Plane(16, 40, 9)},
                 "between");
    // Rows 24 to 39 under columns 0 to 19 lie below the first tile, which ends at row 19.
    expectPlanes(mg3test::decodeRegion(navigator, 0, 0, 24, 20, 16, 16), {Plane(20, 16, 9)},
                 "below");
    // The first tile's lower edge and what lies below it.
    const mg3test::Decoded edge = mg3test::decodeRegion(navigator, 0, 6, 10, 10, 20, 128);
    ASSERT_EQ(edge.failure, "");
    for (std::uint32_t y = 0; y < 20; ++y)
        for (std::uint32_t x = 0; x < 10; ++x) {
            // The read is clamped to row 19 so it stays inside the tile; for rows past the tile,
            // the value is not used.
            const std::int32_t pixel =
                file.tiles[0].image.pixels[0].at(x + 6, std::min(y + 10, 19u));
            // A tile pixel shows only inside the tile and when it is nonzero; a zero pixel, like
            // any place outside, is expected to show the background 9.
            EXPECT_EQ(edge.planes[0].at(x, y), y + 10 < 20 && pixel != 0 ? pixel : 9)
                << x << "," << y;
        }
}

// A one-band tile among three-band tiles gives no region decoder, yet the navigator can still be
// built, and its decode reports a failure instead of pixels.
TEST_F(MG3CompositeNavigator, CompositesWithTilesThatCannotBeDecodedGiveNoRegionDecoder) {
    Mg3CompositeFile file;
    file.tiles.push_back({tile(8, 8, 3, 1), 0, 0});
    file.tiles.push_back({tile(8, 8, 1, 2), 8, 0}); // one band in an RGB mosaic
    mg3test::OpenedFile opened(mg3test::writeCompositeFile(file));
    // The mismatch shows up when the region decoder is asked for, not when the file is opened.
    EXPECT_EQ(opened.image->createRegionDecoder(), nullptr);
    MrSIDNavigator navigator(*opened.image);
    // The decode fails with an Exception, which decodeRegion turns into text.
    EXPECT_EQ(mg3test::decodeRegion(navigator, 0, 0, 0, 16, 8, 16).failure.empty(), false);
}

// Two threads decode the same mosaic through one navigator, each into its own scene buffer with a
// different strip height, and every pixel is checked each time.
TEST_F(MG3CompositeNavigator, TwoThreadsDecodeOneMosaicThroughOneNavigator) {
    Mg3CompositeFile file;
    for (unsigned i = 0; i < 3; ++i)
        file.tiles.push_back({tile(24, 20, 3, 60 + i), 16 * i, 6 * i});
    mg3test::OpenedFile opened(mg3test::writeCompositeFile(file));
    MrSIDNavigator navigator(*opened.image);
    // Level, size and position are set once, before the threads start, so the threads only call
    // decode.
    navigator.setLevel(0);
    const std::vector<Plane> expected = mosaicAt(file, 56, 32, 3, 0);
    navigator.resize(56, 32, Quillmark::Anchor::topLeft);
    navigator.moveTo(0, 0, Quillmark::Anchor::topLeft);
    const Quillmark::PixelLayout layout = mg3test::sceneLayoutOf(*opened.image);
    // Each thread writes only its own counter.
    int wrong[2] = {0, 0};
    const auto decodeRepeatedly = [&](int thread) {
        for (int i = 0; i < 4; ++i) {
            Quillmark::SceneBuffer scene(layout);
            // Strip heights of 16 and 20 make the two decodes split the rows differently.
            scene.setRowsPerStrip(thread == 0 ? 16 : 20);
            try {
                navigator.decode(scene);
            } catch (const Quillmark::Exception&) {
                ++wrong[thread];
                continue;
            }
            for (std::uint32_t y = 0; y < 32; ++y)
                for (std::uint32_t x = 0; x < 56; ++x)
                    for (unsigned b = 0; b < 3; ++b)
                        wrong[thread] += scene.pixelAddress(x, y)[b] != expected[b].at(x, y);
        }
    };
    // Both threads start at once and run all four of their decodes before the counts are read.
    std::thread first(decodeRepeatedly, 0), second(decodeRepeatedly, 1);
    first.join();
    second.join();
    EXPECT_EQ(wrong[0], 0);
    EXPECT_EQ(wrong[1], 0);
}

} // namespace
