/*
 * Builds tiles in memory, placed at a chosen origin and resolution through metadata entries, and
 * checks what MG2TileDecoder reports for them. The checks cover level geometry, strip splitting,
 * georeference values and band order. The factory must refuse tiles with float samples. A mosaic
 * that carries a tile as a range packet must decode, through MrSIDNavigator, to exactly the pixels
 * of the tile opened alone.
 */
#include "decode_fixture.h"
#include "mg2_encoder.h"
#include "mg2_opened_image.h"
#include "mg2_tile_decoder.h"
#include "mg3_file_writer.h"
#include "mg3_tile_decoder_factory.h"

#include "qm_colorTransformerRegistry.h"
#include "qm_exception.h"
#include "qm_mrsidNavigator.h"
#include "qm_sceneBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Quillmark;

// A generation-2 file with its upper-left pixel at (x, y) and the given
// resolutions.
mg2struct::Bytes placed(mg2test::Mg2File file, double x, double y, double resolutionX,
                        double resolutionY) {
    // Metadata is created only when absent, so entries the caller already set are kept and these
    // three are appended after them.
    if (!file.metadata)
        file.metadata = mg3test::MetadataBlock{};
    file.metadata->entries.push_back({"IMAGE::XY_ORIGIN", std::vector<double>{x, y}});
    file.metadata->entries.push_back({"IMAGE::X_RESOLUTION", std::vector<double>{resolutionX}});
    file.metadata->entries.push_back({"IMAGE::Y_RESOLUTION", std::vector<double>{resolutionY}});
    return mg2test::writeFile(file).bytes;
}

// A two-level grid file with the given size and bands, placed at the origin with unit resolution
// in both axes.
mg2struct::Bytes gridTile(uint32_t width, uint32_t height, uint32_t bands) {
    return placed(mg2test::gridFile(width, height, bands, 2, 64, 64, 32, 32), 0, 0, 1, 1);
}

class MG2TileDecoderTest : public ::testing::Test {
protected:
    // Registered once for the whole suite, before any test decodes.
    static void SetUpTestSuite() { registerColorTransformers(); }
};

TEST_F(MG2TileDecoderTest, StripsSceneAndGeoreference) {
    mg2struct::BytesStream stream(gridTile(1000, 1000, 1));
    ASSERT_TRUE(stream.open(nullptr, "rb", nullptr));
    // The shared stream is left at 17 before the decoder is built; the tell64 check after decoding
    // shows the decoder did not move it.
    ASSERT_TRUE(stream.seek64(17, seekFromBeginning));
    int64_t size = 0;
    // The tile's length comes from building the same tile a second time.
    MG2TileDecoder decoder(stream, 0, int64_t(gridTile(1000, 1000, 1).size()));
    EXPECT_EQ(decoder.stripHeight(), 32);
    EXPECT_EQ(decoder.getWidth(), 1000);
    EXPECT_EQ(decoder.getNumLevels(), 2);
    EXPECT_EQ(decoder.getBytesPerSample(), 1u);

    MG3Rectangle atLevel;
    // Two levels halve the size twice: 1000 columns become 250, so the scene 0..999 maps to 0..249
    // on both axes.
    ASSERT_EQ(decoder.sceneAtLevel({0, 0, 999, 999}, 2, atLevel), 0);
    EXPECT_EQ(atLevel.x0, 0);
    EXPECT_EQ(atLevel.x1, 249);
    EXPECT_EQ(atLevel.y1, 249);

    // A scene of 100 rows: three strips of 32 rows and one of 4.
    ASSERT_EQ(decoder.setScene({10, 0, 59, 99}, 0), 0);
    ASSERT_EQ(decoder.beginDecode(), 0);
    std::vector<int32_t> heights;
    while (decoder.hasMoreStrips()) {
        MG3Rectangle strip;
        const uint8_t* samples = nullptr;
        std::size_t bytes = 0;
        ASSERT_EQ(decoder.decodeNextStrip(strip, samples, bytes), 0);
        ASSERT_NE(samples, nullptr);
        heights.push_back(strip.y1 - strip.y0 + 1);
        EXPECT_EQ(strip.x0, 10);
        // One band of one byte per sample: each row of the 50-column scene (columns 10..59) gives
        // 50 bytes.
        EXPECT_EQ(bytes, std::size_t(50 * heights.back()));
    }
    // 100 rows cut by a strip height of 32 give 32 + 32 + 32 + 4.
    EXPECT_EQ(heights, (std::vector<int32_t>{32, 32, 32, 4}));
    EXPECT_EQ(decoder.endDecode(), 0);
    // The tile read through a duplicate of its own.
    ASSERT_TRUE(stream.tell64(size));
    EXPECT_EQ(size, 17);

    // Georeference: origin (500, 800), resolutions (2, -2), 100 x 50.
    const mg2struct::Bytes geo =
        placed(mg2test::gridFile(100, 50, 1, 1, 64, 64, 32, 32), 500, 800, 2, -2);
    mg2struct::BytesStream geoStream(geo);
    ASSERT_TRUE(geoStream.open(nullptr, "rb", nullptr));
    MG2TileDecoder located(geoStream, 0, int64_t(geo.size()));
    EXPECT_TRUE(located.hasGeoreference());
    // 500 + 2 × (100 − 1) = 698, and with the negative Y resolution 800 − 2 × (50 − 1) = 702. The
    // two reader values equal 100 × 2 and 50 × −2.
    EXPECT_EQ(located.getXEnd(), 698);
    EXPECT_EQ(located.getYEnd(), 702);
    EXPECT_EQ(located.getReaderValue1(), 200);
    EXPECT_EQ(located.getReaderValue2(), -100);
    EXPECT_FALSE(located.hasNoDataPixel());
}

TEST_F(MG2TileDecoderTest, FloatTilesAreRefused) {
    mg2test::Mg2File file = mg2test::gridFile(20, 20, 1, 1, 64, 64, 32, 32);
    file.dataType = 1; // float samples
    const mg2struct::Bytes bytes = placed(file, 0, 0, 1, 1);
    mg2struct::BytesStream stream(bytes);
    ASSERT_TRUE(stream.open(nullptr, "rb", nullptr));
    MG2TileDecoderFactory factory(stream);
    std::unique_ptr<MG3Decoder> decoder;
    // The factory throws rather than returning a decoder, and the out pointer stays empty.
    EXPECT_THROW(factory.create(0, int64_t(bytes.size()), decoder), DataFormatException);
    EXPECT_FALSE(decoder);
}

TEST_F(MG2TileDecoderTest, SamplesComeInTheTilesOwnColourSpace) {
    // Four bands of RGBK, which is no CMYK: passed as they are.
    mg2test::Mg2EncodeOptions options;
    options.levels = 2;
    options.colourSchemeKey = false;
    const float values[] = {10.0f, 80.0f, 150.0f, 220.0f};
    std::vector<mg2test::Mg2Plane> planes;
    for (float v : values)
        planes.emplace_back(40, 30, v);
    mg2test::Mg2Encoded encoded = mg2test::encodePlanes(planes, options);
    // The scheme is replaced after encoding, so the tile claims RGBK while its four planes keep
    // their constant values.
    encoded.file.colourScheme = ColorSpace::rgbk;
    const mg2struct::Bytes bytes = placed(encoded.file, 0, 0, 1, 1);
    mg2struct::BytesStream stream(bytes);
    ASSERT_TRUE(stream.open(nullptr, "rb", nullptr));
    MG2TileDecoder decoder(stream, 0, int64_t(bytes.size()));
    ASSERT_EQ(decoder.getNumBands(), 4);
    ASSERT_EQ(decoder.setScene({0, 0, 39, 29}, 0), 0);
    ASSERT_EQ(decoder.beginDecode(), 0);
    while (decoder.hasMoreStrips()) {
        MG3Rectangle strip;
        const uint8_t* samples = nullptr;
        std::size_t delivered = 0;
        ASSERT_EQ(decoder.decodeNextStrip(strip, samples, delivered), 0);
        // Each row is 40 columns × 4 bands of one byte. Sample i belongs to band i % 4 and must
        // carry that plane's constant unchanged, with no colour conversion.
        ASSERT_EQ(delivered, std::size_t(40 * 4 * (strip.y1 - strip.y0 + 1)));
        for (std::size_t i = 0; i < delivered; ++i)
            ASSERT_EQ(samples[i], uint8_t(values[i % 4])) << i;
    }
}

// The pixels of one decode, or the exception text if it threw; an empty failure means the decode
// succeeded.
struct Scene {
    std::vector<uint8_t> pixels;
    std::string failure;
};

// Decodes the top-left width × height window at a level into pixel-interleaved 8-bit RGB (3 bytes
// per pixel), catching library exceptions into Scene::failure.
Scene decodeThroughNavigator(MrSIDImage& image, int32_t level, int32_t width, int32_t height) {
    MrSIDNavigator navigator(image);
    navigator.setLevel(level);
    navigator.moveTo(0, 0, Anchor::topLeft);
    navigator.resize(width, height, Anchor::topLeft);
    SceneBuffer scene(
        PixelLayout(PixelLayout::pixelInterleaved, ColorSpace(ColorSpace::rgb), SampleType::uint8));
    Scene out;
    try {
        navigator.decode(scene);
        out.pixels.assign(scene.buffer(), scene.buffer() + int64_t(width) * height * 3);
    } catch (const Exception& e) {
        // A null text becomes "exception", so a failed decode can never look like an empty,
        // successful one.
        out.failure = e.text() ? e.text() : "exception";
    }
    return out;
}

TEST_F(MG2TileDecoderTest, AnEmbeddedTileDecodesAsTheFileAlone) {
    const uint32_t width = 120, height = 90;
    mg2test::Mg2EncodeOptions options;
    options.levels = 3;
    mg2test::Mg2Encoded encoded = mg2test::encodeImage(
        mg2test::photoLikePixels(width, height, 3, 2), width, height, 3, options);
    const mg2struct::Bytes tile = placed(encoded.file, 0, 0, 1, 1);

    // The mosaic: image 0 over the tile's extent, the tile as range packet 1.
    mg3test::Mg3ImageFile overview;
    overview.width = width;
    overview.height = height;
    overview.bands = 3;
    overview.levels = 2;
    overview.blockSize = 16;
    overview.transformType = 10;
    overview.geoRecord = mg3test::GeoRecordDescription{};
    // The overview gets the same origin, resolutions and size that placed() wrote into the tile.
    overview.geoRecord->transform = mg3test::placedTransform(0, 0, 1, 1, width, height);
    mg3test::Mg3StreamBuilder stream;
    mg3test::appendImagePackets(stream, overview, 0);
    // The tile follows image 0's packets as range packet 1.
    mg3test::appendRangePacket(stream, 1, tile);
    mg3test::OpenedFile composite(stream.bytes());
    ASSERT_TRUE(composite.image);
    ASSERT_TRUE(composite.image->imageReader().isComposite());
    mg2struct::OpenedImage alone(tile);
    // The streamed text is evaluated only when the assertion fails, that is, when thrown holds a
    // value.
    ASSERT_FALSE(alone.thrown) << alone.thrown->text;

    // The tile was encoded with three levels, so levels 0 to 2 exist. Each level is decoded at its
    // full size both from the tile alone and from the mosaic, and the pixels must be identical.
    for (int32_t level : {0, 1, 2}) {
        const Dimensions size = alone.image->dimensionsAtLevel(level);
        const Scene ours = decodeThroughNavigator(*alone.image, level, size.width(), size.height());
        const Scene mosaic =
            decodeThroughNavigator(*composite.image, level, size.width(), size.height());
        ASSERT_EQ(ours.failure, "");
        ASSERT_EQ(mosaic.failure, "") << "level " << level;
        EXPECT_EQ(mosaic.pixels, ours.pixels) << "level " << level;
    }
}

} // namespace
