// Whole files from the test-side file writer open with the properties they
// were written with.
#include "mg3_file_writer.h"
#include "mg3_image.h"
#include "mg3_image_reader.h"
#include "opened_image.h"

#include "qm_bufferedFileStream.h"
#include "qm_exception.h"
#include "qm_metadataHandle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Quillmark;
using mg3test::Bytes;

using Opened = mg3test::OpenedImage;

std::vector<std::uint8_t> defaultPixelOf(const MG3Image& image) {
    const PixelValue props = image.getPixelProps();
    return {props.samples(), props.samples() + props.sampleBytes()};
}

struct FileCase {
    const char* name;
    unsigned bands;
    int colourType;
    unsigned bits;
    bool rectangle;
    std::int32_t colorSpace;
};

// Every case writes a 200 by 120 file with three levels and sample range 2 up to 250 (8 bits) or
// 4000 (16 bits), then checks the opened image against those values; the rectangle cases expect
// the cropped size and one level fewer.
TEST(MG3ImageFile, WrittenImagesOpenWithTheirProperties) {
    const FileCase cases[] = {
        {"grey 8", 1, mg3test::kColourGrey, 8, false, ColorSpace::grayscale},
        {"grey 16, rectangle", 1, mg3test::kColourGrey, 16, true, ColorSpace::grayscale},
        {"RGB 8, rectangle", 3, mg3test::kColourRgb, 8, true, ColorSpace::rgb},
        {"RGB 16", 3, mg3test::kColourRgb, 16, false, ColorSpace::rgb},
        {"CMYK 8", 4, mg3test::kColourCmyk, 8, false, ColorSpace::cmyk},
        {"CMYK 16, rectangle", 4, mg3test::kColourCmyk, 16, true, ColorSpace::cmyk},
        {"multispectral 6", 6, mg3test::kColourMultispectral, 16, false, ColorSpace::multispectral},
        {"multispectral 2, rectangle", 2, mg3test::kColourMultispectral, 8, true,
         ColorSpace::multispectral},
    };
    // Each pass builds and opens its own file, so one failing case does not affect the others; the
    // case name is appended to every expectation to show which case failed.
    for (const FileCase& c : cases) {
        mg3test::Mg3ImageFile file;
        file.width = 200;
        file.height = 120;
        file.bands = c.bands;
        file.colourType = c.colourType;
        file.bitsPerSample = c.bits;
        file.levels = 3;
        file.sampleMin = 2;
        // The expected window is sampleMax - sampleMin + 1 and the level (sampleMin + sampleMax) /
        // 2; for 8 bits that is 250 - 2 + 1 = 249 and (2 + 250) / 2 = 126.
        file.sampleMax = c.bits == 8 ? 250 : 4000;
        if (c.rectangle)
            file.rectangle = mg3test::ImageDescription::Rectangle{5, 10, 54, 39, 1};
        std::vector<std::uint16_t> background;
        // Band b gets the background value 10 + b, so every band's value is distinct and a swapped
        // band would change the compared bytes.
        for (unsigned b = 0; b < c.bands; ++b)
            background.push_back(std::uint16_t(10 + b));
        file.geoRecord = mg3test::GeoRecordDescription{};
        // The transform is sized from presentedWidth and presentedHeight, so rectangle cases are
        // placed by their cropped size; the image must report origin 5000, 9000 and step 2.5.
        file.geoRecord->transform = mg3test::placedTransform(
            5000, 9000, 2.5, 2.5, mg3test::presentedWidth(file), mg3test::presentedHeight(file));
        file.geoRecord->background = mg3test::pixelOf(background, c.bits);
        file.metadata = mg3test::MetadataBlock{};
        file.metadata->entries.push_back({"IMAGE::WKT", std::vector<std::string>{"LOCAL_CS"}});

        // On a refused file, opened.image is null and opened.failure holds the exception text
        // shown by the ASSERT.
        Opened opened(mg3test::writeImageFile(file));
        ASSERT_TRUE(opened.image) << c.name << ": " << opened.failure;
        const MG3Image& image = *opened.image;
        EXPECT_EQ(image.getWidth(), c.rectangle ? 50 : 200) << c.name;
        EXPECT_EQ(image.getHeight(), c.rectangle ? 30 : 120) << c.name;
        EXPECT_EQ(image.getNumLevels(), c.rectangle ? 2 : 3) << c.name;
        EXPECT_EQ(image.getNumBands(), int(c.bands)) << c.name;
        EXPECT_EQ(image.colorSpace().code(), c.colorSpace) << c.name;
        EXPECT_EQ(image.sampleType(), c.bits == 8 ? SampleType::uint8 : SampleType::uint16);
        EXPECT_EQ(image.pixelLayout().bitsPerSample(), int(c.bits)) << c.name;
        const PixelValue props = image.getPixelProps();
        EXPECT_EQ(props.window(), float(*file.sampleMax - 2 + 1)) << c.name;
        EXPECT_EQ(props.level(), float((2.0 + *file.sampleMax) / 2)) << c.name;
        double x = 0, y = 0, step = 0;
        // Only xOrigin's return is checked; yOrigin and xResolution are called just for the values
        // they write.
        EXPECT_TRUE(image.xOrigin(x)) << c.name;
        image.yOrigin(y);
        image.xResolution(step);
        EXPECT_EQ(x, 5000) << c.name;
        EXPECT_EQ(y, 9000) << c.name;
        EXPECT_EQ(step, 2.5) << c.name;
        std::vector<std::uint8_t> expected;
        // The expected default pixel holds one byte per band at 8 bits; at 16 bits each sample is
        // copied in the machine's byte order, so band 0 (value 10) gives bytes 10, 0 on a
        // little-endian host.
        for (std::uint16_t sample : background) {
            if (c.bits == 8) {
                expected.push_back(std::uint8_t(sample));
            } else {
                std::uint8_t bytes[2];
                std::memcpy(bytes, &sample, 2);
                expected.insert(expected.end(), bytes, bytes + 2);
            }
        }
        EXPECT_EQ(defaultPixelOf(image), expected) << c.name;
        EXPECT_EQ(image.getMetadata().getRecord("IMAGE::WKT").firstValue().asString(), "LOCAL_CS")
            << c.name;
    }
}

// This file has no georeference record, so the default pixel can come only from
// IMAGE::NO_DATA_VALUE, one byte per band.
TEST(MG3ImageFile, NoDataValuesOfTheMetadataAreTheDefaultPixelOfEightBitImages) {
    mg3test::Mg3ImageFile file;
    file.width = 40;
    file.height = 30;
    file.bands = 3;
    file.metadata = mg3test::MetadataBlock{};
    file.metadata->entries.push_back({"IMAGE::NO_DATA_VALUE", std::vector<std::uint8_t>{1, 2, 3}});
    Opened opened(mg3test::writeImageFile(file));
    ASSERT_TRUE(opened.image) << opened.failure;
    EXPECT_EQ(defaultPixelOf(*opened.image), (std::vector<std::uint8_t>{1, 2, 3}));
    double y = 0;
    // With no placement, yOrigin returns false but still writes height - 1 = 29, the lower-left
    // convention.
    EXPECT_FALSE(opened.image->yOrigin(y));
    EXPECT_EQ(y, 29);
}

TEST(MG3ImageFile, WrittenCompositesOpenAsTheirMosaic) {
    // Side 1 is a composite file holding a single tile, and the test still expects isComposite()
    // to hold for it.
    for (int side : {1, 2, 10}) {
        mg3test::Mg3CompositeFile mosaic;
        mosaic.originX = 1000;
        mosaic.originY = 2000;
        mosaic.resolutionX = mosaic.resolutionY = 0.5;
        mosaic.tilePlanesets = false;
        for (int row = 0; row < side; ++row)
            for (int column = 0; column < side; ++column) {
                mg3test::Mg3ImageFile tile;
                tile.width = 64;
                tile.height = 48;
                tile.bands = 3;
                tile.levels = 2;
                // Tiles sit at column * 64, row * 48, so they abut with no gap or overlap and the
                // mosaic is exactly side * 64 by side * 48.
                mosaic.tiles.push_back({tile, column * 64, row * 48});
            }
        Opened opened(mg3test::writeCompositeFile(mosaic));
        ASSERT_TRUE(opened.image) << side << ": " << opened.failure;
        const MG3Image& image = *opened.image;
        EXPECT_TRUE(image.imageReader().isComposite()) << side;
        EXPECT_EQ(image.getWidth(), side * 64) << side;
        EXPECT_EQ(image.getHeight(), side * 48) << side;
        EXPECT_EQ(image.getNumBands(), 3) << side;
        EXPECT_EQ(image.getNumLevels(), 2) << side;
        double x = 0, y = 0, step = 0;
        EXPECT_TRUE(image.xOrigin(x));
        image.yOrigin(y);
        image.yResolution(step);
        EXPECT_EQ(x, 1000) << side;
        EXPECT_EQ(y, 2000) << side;
        EXPECT_EQ(step, 0.5) << side;
    }
}

} // namespace
