/*
 * Tests how MrSIDImage derives its properties from metadata: georeference, dither, sample type and
 * bits, colour space, default pixel, lookup table and dump. FakeImage supplies the width, height,
 * bands and levels, and ImageMetadataBuilder supplies the keys. initFromMetadata then reads the
 * keys into the image. Refusals are checked by comparing the thrown text with the message
 * catalogue's text through failureOf.
 */
#include "fake_image.h"
#include "image_metadata_builder.h"
#include "qm_exception.h"
#include "qm_imageMetadata.h"
#include "qm_messageCatalogue.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace Quillmark::test {
namespace {

// Returns the caught exception's text, an empty string when that text is null, or "no failure"
// when nothing is thrown, so a failed expectation shows which case happened; exceptions of other
// types pass through.
std::string failureOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const Exception& e) {
        return e.text() ? e.text() : "";
    }
    return "no failure";
}

// Looked up once, then compared against the texts that failureOf returns.
const std::string unknownColorSpace = lookupMessage(Message::unknownColorSpace);
const std::string badCast = lookupMessage(Message::badMetadataCast);

using MetadataSetup = std::function<void(ImageMetadataBuilder&)>;

class ImageFromMetadata : public ::testing::Test {
protected:
    // Each call takes a fresh handle of the keys added so far, so a test can add keys and open
    // again.
    std::unique_ptr<FakeImage> open(const ImageShape& shape = {}) {
        auto image = std::make_unique<FakeImage>(shape, metadata.handle());
        image->initFromMetadata();
        return image;
    }

    // The samples of the default pixel as elements of type T.
    template <typename T> static std::vector<T> pixelOf(const MrSIDImage& image) {
        const PixelValue pixel = image.getPixelProps();
        // The element count comes from the pixel's byte size: three uint16 samples take 6 bytes,
        // giving 3 elements.
        std::vector<T> samples(pixel.sampleBytes() / sizeof(T));
        std::memcpy(samples.data(), pixel.samples(), samples.size() * sizeof(T));
        return samples;
    }

    ImageMetadataBuilder metadata;
};

// Without initFromMetadata the georeference getters return false but still write defaults:
// resolution 1 and origin 0.
TEST(ImageBase, StartsWithoutGeoreferenceAsAnRgbImage) {
    const FakeImage image({});
    double value = -1;
    EXPECT_FALSE(image.hasGeoreference());
    EXPECT_FALSE(image.xResolution(value));
    EXPECT_EQ(value, 1.0);
    EXPECT_FALSE(image.yResolution(value));
    EXPECT_EQ(value, 1.0);
    EXPECT_FALSE(image.xOrigin(value));
    EXPECT_EQ(value, 0.0);
    EXPECT_TRUE(image.dither());
    EXPECT_FALSE(image.colorLookupTable().hasEntries());
    EXPECT_EQ(image.colorSpace(), ColorSpace(ColorSpace::rgb));
    const PixelValue pixel = image.getPixelProps();
    EXPECT_EQ(pixel.window(), PixelValue::unsetWindow);
    EXPECT_EQ(pixel.level(), PixelValue::unsetLevel);
    EXPECT_EQ(pixel.sampleBytes(), 3u);
    EXPECT_EQ(std::vector<uint8_t>(pixel.samples(), pixel.samples() + 3),
              (std::vector<uint8_t>{0, 0, 0}));
    // The image has 4 levels here, and the expectation is 5 resolutions.
    EXPECT_EQ(image.getNumResolutions(), 5);
}

TEST(ImageBase, DimensionsAtLevels) {
    const FakeImage image({.width = 1000, .height = 601});
    const struct {
        int32_t level, width, height;
    } cases[] = {{0, 1000, 601}, {2, 250, 151}, {-1, 2000, 1202}, {4, 63, 38}, {40, 1, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(image.dimensionsAtLevel(c.level), Dimensions(c.width, c.height))
            << "level " << c.level;
    // 1000 x 2^22 does not fit in 32 bits.
    EXPECT_THROW(image.dimensionsAtLevel(-22), GeometryException);
}

// With no XY_ORIGIN the resolution keys go unused and every getter reports false.
TEST_F(ImageFromMetadata, WithoutAnOriginTheGeoreferenceIsThePixelGrid) {
    metadata.number("IMAGE::X_RESOLUTION", 2).number("IMAGE::Y_RESOLUTION", 2);
    const auto image = open({.height = 512});
    double x = -1, y = -1, resolution = -1;
    EXPECT_FALSE(image->xOrigin(x));
    EXPECT_FALSE(image->yOrigin(y));
    EXPECT_FALSE(image->xResolution(resolution));
    EXPECT_EQ(x, 0.0);
    // The upper edge is height minus one: 512 rows give 511.
    EXPECT_EQ(y, 511.0);
    EXPECT_EQ(resolution, 1.0);
}

TEST_F(ImageFromMetadata, GeoreferenceComesFromTheMetadata) {
    metadata.numbers("IMAGE::XY_ORIGIN", {1000.5, 2000.5})
        .number("IMAGE::X_RESOLUTION", 2.5)
        .number("IMAGE::Y_RESOLUTION", -2.5)
        .number("IMAGE::X_ROTATION", 0.25)
        .number("IMAGE::Y_ROTATION", -0.5);
    const auto image = open();
    double value = 0;
    EXPECT_TRUE(image->xOrigin(value));
    EXPECT_EQ(value, 1000.5);
    EXPECT_TRUE(image->yOrigin(value));
    EXPECT_EQ(value, 2000.5);
    EXPECT_TRUE(image->xResolution(value));
    EXPECT_EQ(value, 2.5);
    EXPECT_TRUE(image->yResolution(value));
    EXPECT_EQ(value, -2.5);
    EXPECT_TRUE(image->xRotation(value));
    EXPECT_EQ(value, 0.25);
    EXPECT_TRUE(image->yRotation(value));
    EXPECT_EQ(value, -0.5);
}

// With X_ROTATION alone, both rotation getters still report true, but both values are 0.
TEST_F(ImageFromMetadata, OneRotationTermAloneIsIgnored) {
    metadata.numbers("IMAGE::XY_ORIGIN", {10, 20})
        .number("IMAGE::X_RESOLUTION", 1)
        .number("IMAGE::Y_RESOLUTION", 1)
        .number("IMAGE::X_ROTATION", 0.25);
    const auto image = open();
    double x = -1, y = -1;
    EXPECT_TRUE(image->xRotation(x));
    EXPECT_TRUE(image->yRotation(y));
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
}

TEST_F(ImageFromMetadata, AnOriginWithOneValueIsRefused) {
    metadata.number("IMAGE::XY_ORIGIN", 10)
        .number("IMAGE::X_RESOLUTION", 1)
        .number("IMAGE::Y_RESOLUTION", 1);
    // A scalar XY_ORIGIN is refused with the bad-cast message.
    EXPECT_EQ(failureOf([&] { open(); }), badCast);
}

TEST_F(ImageFromMetadata, DitherIsOffWithNoDither) {
    EXPECT_TRUE(open()->dither());
    metadata.number("IMAGE::NO_DITHER", 1);
    // Each open reads a fresh handle, so the second image sees the NO_DITHER key.
    EXPECT_FALSE(open()->dither());
}

struct SampleCase {
    const char* name;
    MetadataSetup setup;
    int32_t sampleType;
    int32_t bits;
    float window; // unset when the pixel has no dynamic range
    float level;
};

// The cases map data types 0, 1 and 2 to uint8, float32 and uint16. A float takes its bits from
// the window, so 1000 gives 10. A uint16 with declared bits keeps them, and a window without a
// level stays unset.
TEST(ImageSamples, TypeBitsAndDynamicRange) {
    const auto dataType = [](double type) {
        return [type](ImageMetadataBuilder& m) { m.number("IMAGE::DATA_TYPE", type); };
    };
    const auto bits = [](uint16_t value) {
        return [value](ImageMetadataBuilder& m) {
            // The bits key must be stored as uint16; stored as a double it is a bad cast, as a
            // later test shows.
            m.add<uint16_t>("IMAGE::BITS_PER_SAMPLE", MetadataType::uint16, {}, {value});
        };
    };
    const auto range = [](double window, double level) {
        return [window, level](ImageMetadataBuilder& m) {
            m.number("IMAGE::DYNAMIC_RANGE_WINDOW", window);
            m.number("IMAGE::DYNAMIC_RANGE_LEVEL", level);
        };
    };
    // Runs a and then b on the same builder, so cases can combine keys.
    const auto both = [](MetadataSetup a, MetadataSetup b) {
        return [a, b](ImageMetadataBuilder& m) {
            a(m);
            b(m);
        };
    };
    const float unset = PixelValue::unsetWindow;
    const SampleCase cases[] = {
        {"no keys", [](ImageMetadataBuilder&) {}, SampleType::uint8, 8, unset, 0},
        {"type 0", dataType(0), SampleType::uint8, 8, unset, 0},
        {"16-bit, 12 bits", both(dataType(2), bits(12)), SampleType::uint16, 12, unset, 0},
        // Without declared bits or a window, samples are meant in 8 bits
        // whatever their type, as the generation-2 decoder delivers them.
        {"16-bit alone", dataType(2), SampleType::uint16, 8, unset, 0},
        {"float ignores bits", both(dataType(1), both(bits(12), range(1000, 500))),
         SampleType::float32, 10, 1000, 500},
        {"float alone", dataType(1), SampleType::float32, 8, unset, 0},
        {"8-bit window 256", range(256, 127.5), SampleType::uint8, 8, 256, 127.5},
        {"bits win over window", both(dataType(2), both(bits(12), range(1000, 500))),
         SampleType::uint16, 12, 1000, 500},
        {"window without level",
         both(dataType(2),
              [](ImageMetadataBuilder& m) { m.number("IMAGE::DYNAMIC_RANGE_WINDOW", 1000); }),
         SampleType::uint16, 8, unset, 0},
    };
    // Each case gets a fresh builder and image, so no key carries over from the previous case.
    for (const SampleCase& c : cases) {
        ImageMetadataBuilder metadata;
        c.setup(metadata);
        FakeImage image({}, metadata.handle());
        image.initFromMetadata();
        EXPECT_EQ(image.sampleType(), c.sampleType) << c.name;
        EXPECT_EQ(image.pixelLayout().bitsPerSample(), c.bits) << c.name;
        const PixelValue pixel = image.getPixelProps();
        EXPECT_EQ(pixel.window(), c.window) << c.name;
        EXPECT_EQ(pixel.level(), c.level) << c.name;
        EXPECT_EQ(pixel.layout().sampleType(), c.sampleType) << c.name;
    }
}

TEST_F(ImageFromMetadata, UnknownDataTypesAreRefused) {
    // Values past 2, non-integers and negatives are all refused as an unknown colour space.
    for (double type : {3.0, 1.5, -1.0}) {
        ImageMetadataBuilder other;
        other.number("IMAGE::DATA_TYPE", type);
        FakeImage image({}, other.handle());
        EXPECT_EQ(failureOf([&] { image.initFromMetadata(); }), unknownColorSpace) << type;
    }
}

TEST_F(ImageFromMetadata, BitsOfAnotherTypeThanUnsigned16AreABadCast) {
    // number stores a float64, not the uint16 the bits key needs.
    metadata.number("IMAGE::BITS_PER_SAMPLE", 12);
    EXPECT_EQ(failureOf([&] { open(); }), badCast);
}

TEST(ImageSamples, SignificantBitsOfWindows) {
    const struct {
        double window;
        int32_t bits;
    } cases[] = {{256, 8}, {257, 9}, {1000, 10}, {1000.9, 10}, {2, 1},        {1, 0},
                 {0, 0},   {-5, 0},  {1e20, 32}, {NAN, 0},     {INFINITY, 32}};
    for (const auto& c : cases)
        EXPECT_EQ(significantBitsOfWindow(c.window), c.bits) << c.window;
}

TEST(ImageColorSpace, FromTheSchemeOrTheBandCount) {
    const struct {
        int32_t bands;
        double scheme; // NAN: no "IMAGE::COLOR_SCHEME"
        int32_t code;
        int32_t layoutBands;
    } cases[] = {{1, NAN, ColorSpace::grayscale, 1},
                 {3, NAN, ColorSpace::rgb, 3},
                 {4, NAN, ColorSpace::cmyk, 4},
                 {2, ColorSpace::multispectral, ColorSpace::multispectral, 2},
                 {4, ColorSpace::rgb, ColorSpace::rgb, 4},
                 {3, ColorSpace::grayscale, ColorSpace::grayscale, 3}};
    for (const auto& c : cases) {
        ImageMetadataBuilder metadata;
        if (!std::isnan(c.scheme))
            metadata.number("IMAGE::COLOR_SCHEME", c.scheme);
        FakeImage image({.bands = c.bands}, metadata.handle());
        image.initFromMetadata();
        EXPECT_EQ(image.colorSpace().code(), c.code) << c.bands << " bands";
        EXPECT_EQ(image.pixelLayout().bandCount(), c.layoutBands) << c.bands << " bands";
    }
}

TEST(ImageColorSpace, BandCountsWithoutASchemeAreRefused) {
    // Without a scheme, 0, 2 and 5 bands fit no colour space and are refused.
    for (int32_t bands : {0, 2, 5}) {
        FakeImage image({.bands = bands});
        EXPECT_EQ(failureOf([&] { image.initFromMetadata(); }), unknownColorSpace) << bands;
    }
}

TEST_F(ImageFromMetadata, NoDataValueIsTheDefaultPixelOfEightBitImagesOnly) {
    // NO_DATA_VALUE fills the default pixel of a uint8 image; with DATA_TYPE 2 it is ignored and
    // the pixel stays zero.
    metadata.add<uint8_t>("IMAGE::NO_DATA_VALUE", MetadataType::uint8, {3}, {1, 2, 3});
    EXPECT_EQ(pixelOf<uint8_t>(*open()), (std::vector<uint8_t>{1, 2, 3}));
    metadata.number("IMAGE::DATA_TYPE", 2);
    EXPECT_EQ(pixelOf<uint16_t>(*open()), (std::vector<uint16_t>{0, 0, 0}));
}

TEST_F(ImageFromMetadata, DefaultDataValueComesBeforeNoDataValue) {
    metadata.add<uint8_t>("IMAGE::NO_DATA_VALUE", MetadataType::uint8, {3}, {1, 2, 3});
    // When both keys are present, DEFAULT_DATA_VALUE wins.
    metadata.numbers("IMAGE::DEFAULT_DATA_VALUE", {7, 8, 9});
    EXPECT_EQ(pixelOf<uint8_t>(*open()), (std::vector<uint8_t>{7, 8, 9}));
}

TEST_F(ImageFromMetadata, DefaultValuesSaturateToTheSampleType) {
    // Values are clamped and truncated: 300 becomes 255, -5 becomes 0 and 12.7 becomes 12.
    metadata.numbers("IMAGE::DEFAULT_DATA_VALUE", {300, -5, 12.7});
    EXPECT_EQ(pixelOf<uint8_t>(*open()), (std::vector<uint8_t>{255, 0, 12}));
    metadata.numbers("IMAGE::DEFAULT_DATA_VALUE", {70000, -1, 1000.5})
        .number("IMAGE::DATA_TYPE", 2);
    EXPECT_EQ(pixelOf<uint16_t>(*open()), (std::vector<uint16_t>{65535, 0, 1000}));
    // For float32 only the out-of-range value changes: 1e40 becomes FLT_MAX.
    metadata.numbers("IMAGE::DEFAULT_DATA_VALUE", {1.5, -2.25, 1e40}).number("IMAGE::DATA_TYPE", 1);
    EXPECT_EQ(pixelOf<float>(*open()), (std::vector<float>{1.5f, -2.25f, FLT_MAX}));
}

TEST_F(ImageFromMetadata, FewerDefaultValuesThanBandsGiveNoDefaultPixel) {
    // Two values for three bands are not used at all, so the pixel stays zero.
    metadata.numbers("IMAGE::DEFAULT_DATA_VALUE", {7, 8});
    EXPECT_EQ(pixelOf<uint8_t>(*open()), (std::vector<uint8_t>{0, 0, 0}));
}

struct LookupCase {
    const char* name;
    int32_t width;
    std::vector<uint8_t> values; // width x 2 values, band by band
    std::vector<uint8_t> entry0;
    std::vector<uint8_t> entry1;
};

TEST(ImageLookupTable, EntriesAreReadBandByBand) {
    // The values are grouped by band with one value per entry, so entry i takes the i-th value of
    // each band. With {10,20,30,40,50,60}, entry 0 is {10,30,50}. With only two bands the third
    // sample stays 0.
    const LookupCase cases[] = {
        {"3 samples", 3, {10, 20, 30, 40, 50, 60}, {10, 30, 50}, {20, 40, 60}},
        // Samples beyond the colour space's bands are not written.
        {"4 samples", 4, {10, 20, 30, 40, 50, 60, 70, 80}, {10, 30, 50}, {20, 40, 60}},
        {"2 samples", 2, {10, 20, 30, 40}, {10, 30, 0}, {20, 40, 0}},
    };
    for (const LookupCase& c : cases) {
        ImageMetadataBuilder metadata;
        metadata.add<uint8_t>("IMAGE::INPUT_LUT", MetadataType::uint8, {c.width, 2}, c.values);
        FakeImage image({}, metadata.handle());
        image.initFromMetadata();
        const ColorLookupTable& table = image.colorLookupTable();
        // Two entries come from the second dimension, and 3 bytes from the three uint8 RGB bands.
        ASSERT_EQ(table.entryCount(), 2) << c.name;
        ASSERT_EQ(table.entryBytes(), 3u) << c.name;
        EXPECT_EQ(table.layout().colorSpace(), ColorSpace(ColorSpace::rgb)) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(table.entry(0), table.entry(0) + 3), c.entry0) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(table.entry(1), table.entry(1) + 3), c.entry1) << c.name;
    }
}

TEST_F(ImageFromMetadata, SixteenBitLookupTables) {
    metadata.number("IMAGE::DATA_TYPE", 2)
        .add<uint16_t>("IMAGE::INPUT_LUT", MetadataType::uint16, {3, 2},
                       {1000, 2000, 3000, 4000, 5000, 65535});
    const auto image = open();
    const ColorLookupTable& table = image->colorLookupTable();
    ASSERT_EQ(table.entryCount(), 2);
    ASSERT_EQ(table.entryBytes(), 6u);
    std::vector<uint16_t> entry(3);
    std::memcpy(entry.data(), table.entry(1), 6);
    EXPECT_EQ(entry, (std::vector<uint16_t>{2000, 4000, 65535}));
    EXPECT_EQ(table.layout().sampleType(), SampleType::uint16);
}

TEST_F(ImageFromMetadata, LookupValuesOfAWiderTypeAreABadCast) {
    // A uint16 table for a uint8 image is refused as a bad cast.
    metadata.add<uint16_t>("IMAGE::INPUT_LUT", MetadataType::uint16, {3, 2}, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(failureOf([&] { open(); }), badCast);
}

TEST(ImageLookupTable, ARecordShortOfItsDimensionsIsRefusedBeforeAllocating) {
    // A record read from a damaged stream: two rows that claim to be
    // 0x7fffffff.
    MetadataRecord full("IMAGE::INPUT_LUT", 3, 3, 2);
    std::ostringstream out;
    full.write(out, 2);
    std::string bytes = out.str();
    const int32_t height = 0x7fffffff;
    // The last four bytes written hold the height, as the assertion after reading confirms; the
    // stored values are left as they were.
    std::memcpy(&bytes[bytes.size() - 4], &height, 4);
    std::istringstream in(bytes);
    MetadataRecord damaged;
    damaged.read(in, 2);
    ASSERT_EQ(damaged.dimensions().height(), height);
    // The stored values fall far short of width times height, so the table must be refused with
    // DataFormatException.
    EXPECT_THROW(lookupTableFromRecord(damaged, ColorSpace(ColorSpace::rgb), SampleType::uint8),
                 DataFormatException);
}

TEST_F(ImageFromMetadata, DumpListsTheImageAndItsMetadata) {
    metadata.number("IMAGE::X_RESOLUTION", 0.5);
    const auto image = open();
    std::ostringstream text;
    image->dump(text);
    std::ostringstream keys;
    image->getMetadata().dump(keys);
    // No origin key is present, so the dump shows X UL 0, Y UL 600 (601 rows minus one) and
    // resolution 1. The version bytes appear as 3.2.1, and the metadata dump is appended as is.
    EXPECT_EQ(text.str(), "  Image width: 1000\n"
                          "  Image height: 601\n"
                          "  Samples-per-pixel: 3\n"
                          "  Number of levels: 4\n"
                          "  X UL: 0\n"
                          "  Y UL: 600\n"
                          "  X res: 1\n"
                          "  Y res: 1\n"
                          "  File version: 3.2.1\n"
                          "Metadata Keys:\n" +
                              keys.str());
    // Confirms the key appears, so the equality cannot pass on an empty metadata dump.
    EXPECT_NE(keys.str().find("IMAGE::X_RESOLUTION"), std::string::npos);
}

} // namespace
} // namespace Quillmark::test
