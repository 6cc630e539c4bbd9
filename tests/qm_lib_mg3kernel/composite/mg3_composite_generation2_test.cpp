// Composites of a generation-3 tile beside an embedded generation-2 tile,
// 8- and 16-bit, grey and RGB: the composite decoder with the generation-2
// tile factory gives the generation-3 tile exactly and the generation-2
// tile as the reference synthesis of its file rounds; the navigator decodes
// them too.
#include "composite_fixture.h"
#include "mg2_encoder.h"
#include "mg2_tile_decoder.h"

#include "qm_colorTransformerRegistry.h"
#include "qm_exception.h"
#include "qm_fileSpecification.h"
#include "qm_mrsidNavigator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

using namespace Quillmark;
using mg3comp::Decoded;
using mg3test::Mg3ImageFile;
using mg3test::Plane;

// The generation-2 tile sits at column kWidth, so the mosaic is 80x30.
constexpr std::uint32_t kWidth = 40, kHeight = 30;

struct Case {
    const char* name;
    unsigned bands;
    unsigned bits;
};

// The largest sample of the case's type.
double topOf(const Case& c) {
    // 65535 for 16-bit cases, 255 otherwise.
    return c.bits == 16 ? 65535 : 255;
}

// Smooth band planes in the generation-2 decoder's output space (grey, or
// Y, I, Q), within the sample range with room to spare.
std::vector<mg2test::Mg2Plane> storedPlanes(const Case& c) {
    const double top = topOf(c);
    std::vector<mg2test::Mg2Plane> planes(c.bands, mg2test::Mg2Plane(kWidth, kHeight));
    for (std::uint32_t y = 0; y < kHeight; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            // Grey or Y ramps from 0.2 of top to just under 0.9 of top; at (0, 0) it is 51 for 8
            // bits. The other bands stay within 0.05 of top around zero, so no value comes near
            // the clamp.
            planes[0].at(x, y) = float(top * (0.2 + 0.5 * x / kWidth + 0.2 * y / kHeight));
            for (unsigned b = 1; b < c.bands; ++b)
                planes[b].at(x, y) = float(top * 0.05 * std::sin(0.3 * x + b * y * 0.2));
        }
    return planes;
}

// The tile's expected samples at a level: the reference synthesis, turned
// into RGB for three bands, rounded into the sample range.
std::vector<Plane> expectedGeneration2(const mg2test::Mg2Encoded& encoded, const Case& c,
                                       int level) {
    const std::vector<mg2test::Mg2Plane> reference = mg2test::referenceDecode(encoded, level);
    const std::uint32_t w = reference[0].width, h = reference[0].height;
    std::vector<double> values;
    if (c.bands == 3) {
        // Three-band values come back interleaved per pixel, which is why they are read as
        // values[i * c.bands + b].
        values = mg2test::rgbOfYiq(reference);
    } else {
        values.assign(reference[0].samples.begin(), reference[0].samples.end());
    }
    std::vector<Plane> planes(c.bands, Plane(w, h));
    for (std::size_t i = 0; i < std::size_t{w} * h; ++i)
        for (unsigned b = 0; b < c.bands; ++b)
            planes[b].samples[i] =
                std::int32_t(std::floor(std::clamp(values[i * c.bands + b], 0.0, topOf(c)) + 0.5));
    return planes;
}

struct Mosaic {
    mg3test::Bytes bytes;
    Mg3ImageFile generation3;
    mg2test::Mg2Encoded generation2;
};

// Image 0 over both tiles, the generation-3 tile (image 1) at column 0 and
// the generation-2 tile (range packet 2) at column kWidth, resolution 1.
Mosaic mosaicOf(const Case& c) {
    Mosaic m;
    // Gives each generation-3 image the case's band count and sample size and levels 1, plus a
    // georeference record at column x, row 0 with resolution 1.
    const auto placed = [&](Mg3ImageFile image, double x) {
        image.bands = c.bands;
        image.bitsPerSample = c.bits;
        image.levels = 1;
        image.blockSize = 16;
        image.transformType = c.bands == 3 ? 10 : 1;
        image.geoRecord = mg3test::GeoRecordDescription{};
        image.geoRecord->transform =
            mg3test::placedTransform(x, 0, 1, 1, image.width, image.height);
        return image;
    };
    Mg3ImageFile overview;
    overview.width = 2 * kWidth;
    overview.height = kHeight;
    // Image 0 has no pixels. It only spans both tiles, 2 x kWidth wide.
    overview = placed(overview, 0);
    Mg3ImageFile tile;
    tile.width = kWidth;
    tile.height = kHeight;
    tile.pixels = mg3comp::randomPicture(kWidth, kHeight, c.bands, c.bits, 7);
    m.generation3 = placed(tile, 0);

    mg2test::Mg2EncodeOptions options;
    options.levels = 1;
    options.step = c.bits == 16 ? 8.0f : 1.0f;
    options.dither = false;
    m.generation2 = mg2test::encodePlanes(storedPlanes(c), options);
    mg2test::Mg2File file = m.generation2.file;
    if (c.bits == 16)
        file.dataType = 2;
    if (!file.metadata)
        file.metadata = mg3test::MetadataBlock{};
    // The generation-2 tile's own metadata places it at x = kWidth with resolution 1, directly
    // right of the generation-3 tile.
    file.metadata->entries.push_back(
        {"IMAGE::XY_ORIGIN", std::vector<double>{double(kWidth), 0.0}});
    file.metadata->entries.push_back({"IMAGE::X_RESOLUTION", std::vector<double>{1.0}});
    file.metadata->entries.push_back({"IMAGE::Y_RESOLUTION", std::vector<double>{1.0}});

    mg3test::Mg3StreamBuilder stream;
    mg3test::appendImagePackets(stream, overview, 0);
    mg3test::appendImagePackets(stream, m.generation3, 1);
    mg3test::appendRangePacket(stream, 2, mg2test::writeFile(file).bytes);
    m.bytes = stream.bytes();
    return m;
}

class MG3CompositeGeneration2 : public ::testing::TestWithParam<Case> {
protected:
    // Runs once before the suite's tests, since decoding three-band generation-2 tiles goes
    // through colour transforms.
    static void SetUpTestSuite() { registerColorTransformers(); }
};

TEST_P(MG3CompositeGeneration2, BothTilesDecodeInTheCompositesSampleSize) {
    const Case& c = GetParam();
    const Mosaic mosaic = mosaicOf(c);
    mg3test::OpenedFile opened(mosaic.bytes);
    ASSERT_TRUE(opened.image);
    ASSERT_TRUE(opened.image->imageReader().isComposite());
    MG2TileDecoderFactory generation2(opened.stream);
    MG3CompositeDecoder decoder(opened.image->imageReader().container(),
                                opened.image->imageReader(), &generation2);
    ASSERT_EQ(decoder.open(), 0);
    // The composite keeps the case's sample size: 1 byte for 8 bits, 2 for 16.
    ASSERT_EQ(decoder.getBytesPerSample(), c.bits / 8);
    for (const int level : {0, 1}) {
        SCOPED_TRACE("level " + std::to_string(level));
        const std::int32_t w = std::int32_t(mg3comp::atLevel(kWidth, unsigned(level)));
        const std::int32_t h = std::int32_t(mg3comp::atLevel(kHeight, unsigned(level)));
        const Decoded decoded = mg3comp::decodeScene(decoder, {0, 0, 2 * w - 1, h - 1}, level);
        ASSERT_EQ(decoded.status, 0);
        const std::vector<Plane> own = mg3comp::imageAtLevel(mosaic.generation3, unsigned(level));
        const std::vector<Plane> embedded = expectedGeneration2(mosaic.generation2, c, level);
        for (unsigned b = 0; b < c.bands; ++b) {
            // The left half is the generation-3 tile and must match exactly.
            EXPECT_EQ(mg3test::cutPlanes({decoded.bands[b]}, 0, 0, w, h)[0], own[b]) << b;
            const Plane got = mg3test::cutPlanes({decoded.bands[b]}, w, 0, w, h)[0];
            int worst = 0;
            for (std::size_t i = 0; i < got.samples.size(); ++i)
                worst = std::max(worst, std::abs(got.samples[i] - embedded[b].samples[i]));

            // The generation-2 half may differ from the rounded reference synthesis by at most one
            // in any sample.
            EXPECT_LE(worst, 1) << "band " << b;
        }
    }

    // The navigator's scenes take the composite's samples too.
    MrSIDNavigator navigator(*opened.image);
    // The navigator reads the whole 80x30 mosaic at level 0 and must report no failure.
    const mg3test::Decoded scene =
        mg3test::decodeRegion(navigator, 0, 0, 0, 2 * kWidth, kHeight, 16);
    EXPECT_EQ(scene.failure, "");
}

INSTANTIATE_TEST_SUITE_P(Tiles, MG3CompositeGeneration2,
                         ::testing::Values(Case{"grey8", 1, 8}, Case{"grey16", 1, 16},
                                           Case{"RGB8", 3, 8}, Case{"RGB16", 3, 16}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

TEST(MG3CompositeGeneration2Tile, SixteenBitCmykTilesAreRefused) {
    // Four 8x8 planes of 100, written as a CMYK file. For the 16-bit case the file's data type is
    // set to 2.
    std::vector<mg2test::Mg2Plane> planes(4, mg2test::Mg2Plane(8, 8, 100.0f));
    mg2test::Mg2EncodeOptions options;
    options.levels = 1;
    options.colourSchemeKey = false;
    mg2test::Mg2File file = mg2test::encodePlanes(planes, options).file;
    file.colourScheme = ColorSpace::cmyk;
    file.dataType = 2;
    const mg3test::Bytes bytes = mg2test::writeFile(file).bytes;
    mg3test::TempFile stored(bytes);
    FileStream stream(FileSpecification(stored.path().c_str()), "rb");
    ASSERT_TRUE(stream.isOpen());
    MG2TileDecoderFactory factory(stream);
    std::unique_ptr<MG3Decoder> made;
    // Creation throws DataFormatException and leaves made empty, so no decoder is produced.
    EXPECT_THROW(factory.create(0, std::int64_t(bytes.size()), made), DataFormatException);
    EXPECT_FALSE(made);
}

} // namespace
