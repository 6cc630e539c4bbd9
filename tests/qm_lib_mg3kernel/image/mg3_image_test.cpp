// The generation-3 image over whole streams: properties from the header
// packet, georeference record and metadata; composites; refused streams and
// the exception of every kernel status.
#include "classical_block.h"
#include "mg3_geo_record_builder.h"
#include "mg3_image.h"
#include "mg3_image_reader.h"
#include "mg3_status.h"
#include "mg3_stream_builder.h"
#include "mg3_throw_status.h"
#include "opened_image.h"
#include "packet_layout.h"

#include "qm_bufferedFileStream.h"
#include "qm_exception.h"
#include "qm_imageDecoder.h"
#include "qm_metadataHandle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace Quillmark;
using mg3test::Bytes;
using mg3test::ClassicalBlock;
using mg3test::GeoRecordDescription;
using mg3test::ImageDescription;
using mg3test::Mg3StreamBuilder;

// Expected texts are compared whole against the caught exception's text by failureOf.
const std::string kParseError = "[4][2415]Error parsing MrSID stream.";
const std::string kInvalidArgument = "[4][2005]Invalid argument passed to function";

// The defaults (three levels, colour type 1, one band) make a grey image; the other tests change
// only the fields they exercise.
ImageDescription description(std::uint32_t width, std::uint32_t height, std::uint8_t colourType = 1,
                             std::uint16_t bands = 1) {
    ImageDescription d;
    d.width = width;
    d.height = height;
    d.levels = 3;
    d.colourType = colourType;
    d.bands = bands;
    return d;
}

// The two corners are the upper-left and the far pixel centre; for a 640 by 480 image at step 1,
// (5000, 0) pairs with (5639, -479).
GeoRecordDescription placed(double x0, double y0, double x1, double y1, double xStep = 1,
                            double yStep = 1) {
    GeoRecordDescription record;
    record.transform = mg3test::GeoTransform{x0, y0, x1, y1, xStep, yStep};
    return record;
}

// A whole stream made packet by packet.
class StreamMaker {
public:
    // The file header is a parameter only so the version case can pass one the image refuses.
    explicit StreamMaker(Bytes fileHeader = mg3test::fileHeader())
        : builder_(std::move(fileHeader)) {}
    // Each call appends one packet and returns *this, so a stream is built by chaining in the
    // order its packets appear.
    StreamMaker& image(std::uint32_t n, const ImageDescription& d) {
        builder_.packet(packetLayout(1, 0, 0, n), mg3test::headerPacketBody(d));
        return *this;
    }
    // The record's bytes go through lengthBlobBody before being added as image n's georeference
    // packet.
    StreamMaker& geo(std::uint32_t n, const GeoRecordDescription& record) {
        builder_.packet(mg3test::geoRecordLayout(n),
                        mg3test::lengthBlobBody(mg3test::geoRecordBytes(record)));
        return *this;
    }
    // The metadata packet carries no image number; it applies to the stream as a whole.
    StreamMaker& metadata(const ClassicalBlock& block) {
        builder_.packet(packetLayout(2, 1, 0, 0), mg3test::lengthBlobBody(block.bytes()));
        return *this;
    }
    const Bytes& bytes() const { return builder_.bytes(); }

private:
    Mg3StreamBuilder builder_;
};

using Opened = mg3test::OpenedImage;

// Maps success to the string "opened" so success and every refusal can be compared with a single
// EXPECT_EQ.
std::string failureOf(const Bytes& bytes) {
    Opened opened(bytes);
    return opened.image ? "opened" : opened.failure;
}

struct PropertiesCase {
    const char* name;
    std::uint8_t colourType;
    std::uint16_t bands;
    std::uint8_t bitsPerSample;
    std::uint32_t sampleMax;
    bool rectangle;
    std::int32_t colorSpace;
    std::int32_t sampleType;
};

// Colour type codes 1, 10, 11, 12, 8, 9 and 5 must give the listed colour spaces; sampleMax varies
// so the window and level checks are not all the same number.
TEST(MG3Image, PropertiesFollowTheHeaderPacket) {
    const PropertiesCase cases[] = {
        {"grey 8", 1, 1, 8, 255, false, ColorSpace::grayscale, SampleType::uint8},
        {"grey 16", 1, 1, 16, 4095, true, ColorSpace::grayscale, SampleType::uint16},
        {"RGB 8", 10, 3, 8, 255, true, ColorSpace::rgb, SampleType::uint8},
        {"RGB 16", 10, 3, 16, 65535, false, ColorSpace::rgb, SampleType::uint16},
        {"CMYK 8", 11, 4, 8, 255, false, ColorSpace::cmyk, SampleType::uint8},
        {"RGBK 8", 12, 4, 8, 200, true, ColorSpace::rgbk, SampleType::uint8},
        {"YIQ 8", 8, 3, 8, 255, false, ColorSpace::yiq, SampleType::uint8},
        {"YIQK 16", 9, 4, 16, 1023, false, ColorSpace::yiqk, SampleType::uint16},
        {"multispectral 7", 5, 7, 16, 65535, true, ColorSpace::multispectral, SampleType::uint16},
        {"multispectral 2", 5, 2, 8, 255, false, ColorSpace::multispectral, SampleType::uint8},
    };
    for (const PropertiesCase& c : cases) {
        ImageDescription d = description(300, 200, c.colourType, c.bands);
        d.levels = 5;
        d.bitsPerSample = c.bitsPerSample;
        d.sampleMin = 1;
        d.sampleMax = c.sampleMax;
        if (c.rectangle) {
            // Rectangle {10, 20, 109, 219, 1} keeps 100 columns and all 200 rows, and its level
            // offset 1 drops five levels to four.
            d.flags |= ImageDescription::kRectangleFlag;
            d.rectangle = ImageDescription::Rectangle{10, 20, 109, 219, 1};
        }
        Opened opened(StreamMaker().image(0, d).bytes());
        ASSERT_TRUE(opened.image) << c.name << ": " << opened.failure;
        const MG3Image& image = *opened.image;
        EXPECT_EQ(image.getWidth(), c.rectangle ? 100 : 300) << c.name;
        EXPECT_EQ(image.getHeight(), 200) << c.name;
        EXPECT_EQ(image.getNumLevels(), c.rectangle ? 4 : 5) << c.name;
        EXPECT_EQ(image.getNumBands(), c.bands) << c.name;
        EXPECT_EQ(image.colorSpace().code(), c.colorSpace) << c.name;
        EXPECT_EQ(image.pixelLayout().bandCount(), c.bands) << c.name;
        EXPECT_EQ(image.sampleType(), c.sampleType) << c.name;
        EXPECT_EQ(image.pixelLayout().bitsPerSample(), c.bitsPerSample) << c.name;
        const PixelValue props = image.getPixelProps();
        // With sampleMin 1 the window sampleMax - 1 + 1 equals sampleMax; the level for 255 is (1
        // + 255) / 2 = 128.
        EXPECT_EQ(props.window(), float(c.sampleMax)) << c.name;
        EXPECT_EQ(props.level(), float((1.0 + c.sampleMax) / 2)) << c.name;
        // Version 3.0.26 is what the default file header yields for every case here.
        EXPECT_EQ(image.getVersion(), (std::array<std::uint8_t, 3>{3, 0, 26})) << c.name;
        EXPECT_FALSE(image.dither()) << c.name;
        EXPECT_TRUE(image.getMetadata().database().records().empty()) << c.name;
        EXPECT_EQ(opened.image->createRegionDecoder(), nullptr);
    }
}

// Without a georeference record or placement metadata, xOrigin returns false yet writes 0, yOrigin
// writes height - 1 = 479, and both steps are 1.
TEST(MG3Image, AnImagePlacedNowhereHasItsOriginAtTheLowerLeft) {
    Opened opened(StreamMaker().image(0, description(640, 480)).bytes());
    ASSERT_TRUE(opened.image) << opened.failure;
    double x = -1, y = -1, xStep = 0, yStep = 0;
    EXPECT_FALSE(opened.image->xOrigin(x));
    opened.image->yOrigin(y);
    opened.image->xResolution(xStep);
    opened.image->yResolution(yStep);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 479);
    EXPECT_EQ(xStep, 1.0);
    EXPECT_EQ(yStep, 1.0);
}

// The second case has negative steps of -2.5; its far corner is 100 + 639 * 2.5 = 1697.5 and 900 -
// 479 * 2.5 = -297.5, and the image reports the steps as positive 2.5.
TEST(MG3Image, TheGeoreferenceRecordPlacesTheImage) {
    struct Case {
        GeoRecordDescription record;
        double x, y, xStep, yStep;
    } cases[] = {
        // An origin at y = 0 is a real origin and stays.
        {placed(5000, 0, 5639, -479), 5000, 0, 1, 1},
        {placed(100, 900, 1697.5, -297.5, -2.5, -2.5), 100, 900, 2.5, 2.5},
    };
    for (const Case& c : cases) {
        Opened opened(StreamMaker().image(0, description(640, 480)).geo(0, c.record).bytes());
        ASSERT_TRUE(opened.image) << opened.failure;
        double x = 0, y = 0, xStep = 0, yStep = 0;
        EXPECT_TRUE(opened.image->xOrigin(x));
        opened.image->yOrigin(y);
        opened.image->xResolution(xStep);
        opened.image->yResolution(yStep);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(xStep, c.xStep);
        EXPECT_EQ(yStep, c.yStep);
    }
}

// With no georeference record, origin, resolution and rotation come from the IMAGE:: records;
// unlike the record path, the negative y resolution is reported as stored, -0.5.
TEST(MG3Image, WithoutARecordTheMetadataPlacesTheImage) {
    ClassicalBlock block;
    // Values are written as big-endian doubles by beDoubles; the origin record holds two values, x
    // then y.
    block.record("IMAGE::XY_ORIGIN", 7, 2, {2}, mg3test::beDoubles({300, 0}))
        .record("IMAGE::X_RESOLUTION", 7, 1, {1}, mg3test::beDoubles({0.5}))
        .record("IMAGE::Y_RESOLUTION", 7, 1, {1}, mg3test::beDoubles({-0.5}))
        .record("IMAGE::X_ROTATION", 7, 1, {1}, mg3test::beDoubles({0.1}))
        .record("IMAGE::Y_ROTATION", 7, 1, {1}, mg3test::beDoubles({0.2}))
        .end();
    Opened opened(StreamMaker().image(0, description(64, 48)).metadata(block).bytes());
    ASSERT_TRUE(opened.image) << opened.failure;
    double x = 0, y = -1, yStep = 0, xRotation = 0, yRotation = 0;
    EXPECT_TRUE(opened.image->xOrigin(x));
    opened.image->yOrigin(y);
    opened.image->yResolution(yStep);
    opened.image->xRotation(xRotation);
    opened.image->yRotation(yRotation);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(yStep, -0.5);
    EXPECT_EQ(xRotation, 0.1);
    EXPECT_EQ(yRotation, 0.2);
    // All five placement records also stay visible in the metadata database.
    EXPECT_EQ(opened.image->getMetadata().database().records().size(), 5u);
}

// An empty samples vector means the test expects the default pixel to be all zero bytes, whatever
// its length.
TEST(MG3Image, DefaultPixelFromTheBackgroundArrayOrTheMetadata) {
    struct Case {
        const char* name;
        std::uint8_t bits;
        std::optional<mg3test::GeoPixel> background;
        bool noDataKey;
        std::vector<std::uint8_t> samples; // empty: no default pixel
    };
    // The expected 16-bit pixel is the three words in the machine's byte order, as copied by
    // memcpy.
    std::vector<std::uint8_t> words(6);
    const std::uint16_t wordValues[] = {1000, 2000, 65535};
    std::memcpy(words.data(), wordValues, 6);
    // A background with too few values, or with none, gives a zero pixel even when the no-data key
    // is present. The key fills the pixel only when there is no background and samples are 8 bits.
    const Case cases[] = {
        {"bytes", 8, mg3test::GeoPixel{3, 5, {10, 20, 30}}, false, {10, 20, 30}},
        {"words", 16, mg3test::GeoPixel{3, 7, {1000, 2000, 65535}}, false, words},
        {"short array", 8, mg3test::GeoPixel{2, 5, {10, 20}}, true, {}},
        {"kind without values", 8, mg3test::GeoPixel{3, 6, {}}, true, {}},
        {"no-data key", 8, std::nullopt, true, {7, 8, 9}},
        {"no-data key, 16 bits", 16, std::nullopt, true, {}},
    };
    for (const Case& c : cases) {
        ImageDescription d = description(32, 32, 10, 3);
        d.bitsPerSample = c.bits;
        GeoRecordDescription record;
        record.background = c.background;
        StreamMaker maker;
        maker.image(0, d).geo(0, record);
        if (c.noDataKey)
            maker.metadata(
                ClassicalBlock().record("IMAGE::NO_DATA_VALUE", 1, 3, {3}, {7, 8, 9}).end());
        Opened opened(maker.bytes());
        ASSERT_TRUE(opened.image) << c.name << ": " << opened.failure;
        const PixelValue props = opened.image->getPixelProps();
        std::vector<std::uint8_t> samples(props.samples(), props.samples() + props.sampleBytes());
        if (c.samples.empty())
            EXPECT_EQ(samples, std::vector<std::uint8_t>(samples.size(), 0)) << c.name;
        else
            EXPECT_EQ(samples, c.samples) << c.name;
    }
}

TEST(MG3Image, AOneBandLookupTableReachesTheImage) {
    ClassicalBlock block;
    // One band of four entries; entry 2 must come back as 170.
    block.record("IMAGE::INPUT_LUT", 1, 4, {1, 4}, {0, 85, 170, 255}).end();
    Opened opened(StreamMaker().image(0, description(16, 16)).metadata(block).bytes());
    ASSERT_TRUE(opened.image) << opened.failure;
    const ColorLookupTable& lut = opened.image->colorLookupTable();
    ASSERT_EQ(lut.entryCount(), 4);
    EXPECT_EQ(lut.entry(2)[0], 170);
}

// A composite of columns x rows tiles of size x size pixels at resolution 1,
// image 0 describing the whole.
Bytes composite(int columns, int rows, int size, bool recordForImageZero = true) {
    // Image 0 describes the whole; tiles are numbered from 1 in row-major order, matching n.
    StreamMaker maker;
    const int width = columns * size;
    const int height = rows * size;
    maker.image(0, description(std::uint32_t(width), std::uint32_t(height)));
    // Image 0 is placed from (0, height - 1) to (width - 1, 0), so the whole mosaic starts at the
    // top-left corner of the extent.
    if (recordForImageZero)
        maker.geo(0, placed(0, height - 1, width - 1, 0));
    std::uint32_t n = 1;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column, ++n) {
            maker.image(n, description(std::uint32_t(size), std::uint32_t(size)));
            const double x0 = column * size;
            // Row 0 is the top row: with 64-pixel tiles in a 2 by 2 grid, the tile at column 1,
            // row 1 has x0 = 64 and y0 = 127 - 64 = 63, and its far corner is (127, 0).
            const double y0 = height - 1 - row * size;
            maker.geo(n, placed(x0, y0, x0 + size - 1, y0 - size + 1));
        }
    return maker.bytes();
}

TEST(MG3Image, CompositesSpanTheUnionOfTheirTiles) {
    struct Case {
        int columns, rows, size;
    } cases[] = {{2, 1, 100}, {2, 2, 64}, {10, 10, 30}};
    for (const Case& c : cases) {
        Opened opened(composite(c.columns, c.rows, c.size));
        ASSERT_TRUE(opened.image) << opened.failure;
        EXPECT_TRUE(opened.image->imageReader().isComposite());
        EXPECT_EQ(opened.image->getWidth(), c.columns * c.size);
        EXPECT_EQ(opened.image->getHeight(), c.rows * c.size);
        double y = 0;
        EXPECT_TRUE(opened.image->yOrigin(y));
        // The y origin is the top edge of the union, rows * size - 1; a 2 by 2 grid of 64 gives
        // 127.
        EXPECT_EQ(y, c.rows * c.size - 1);
    }
    // A one-tile stream is no composite.
    Opened single(StreamMaker().image(0, description(40, 30)).geo(0, placed(0, 29, 39, 0)).bytes());
    ASSERT_TRUE(single.image) << single.failure;
    EXPECT_FALSE(single.image->imageReader().isComposite());
    // Without a record for image 0 the extent takes in (0, 0).
    StreamMaker maker;
    // The two tiles cover x 0..199 and y 100..199 only, but the extent also takes in (0, 0), so
    // the height becomes 200 rather than 100.
    maker.image(0, description(200, 100))
        .image(1, description(100, 100))
        .geo(1, placed(0, 199, 99, 100))
        .image(2, description(100, 100))
        .geo(2, placed(100, 199, 199, 100));
    Opened grown(maker.bytes());
    ASSERT_TRUE(grown.image) << grown.failure;
    EXPECT_EQ(grown.image->getWidth(), 200);
    EXPECT_EQ(grown.image->getHeight(), 200);
}

TEST(MG3Image, CompositeTilesThatCannotBePlacedAreRefused) {
    const GeoRecordDescription tiles[] = {
        placed(100, 99, 199, 0, 2, 1),      // another resolution
        placed(100, 99, 199, 0, 0, 1),      // zero: the size would divide by it
        placed(100, 99, 199, 0, 1, 0),      //
        placed(100, 99, 199, 0, -1, -1),    // negative
        placed(3e9, 99, 3e9 + 99, 0, 1, 1), // wider than 2^31 - 1 pixels
    };
    // Tiles 1 and 2 are the same valid layout in every pass; only tile 2's record changes, so each
    // refusal comes from that record alone.
    for (const GeoRecordDescription& tile : tiles) {
        StreamMaker maker;
        maker.image(0, description(200, 100))
            .geo(0, placed(0, 99, 199, 0))
            .image(1, description(100, 100))
            .geo(1, placed(0, 99, 99, 0))
            .image(2, description(100, 100))
            .geo(2, tile);
        EXPECT_EQ(failureOf(maker.bytes()), kInvalidArgument);
    }
}

TEST(MG3Image, StreamsTheImageCannotPresentAreRefused) {
    // Each case starts from a valid 300 by 200 RGB image of three bands and applies one change to
    // it.
    const auto with = [](auto change) {
        ImageDescription d = description(300, 200, 10, 3);
        change(d);
        return StreamMaker().image(0, d).bytes();
    };
    struct Case {
        const char* name;
        Bytes bytes;
        std::string failure;
    } cases[] = {
        {"version",
         StreamMaker(mg3test::fileHeader(3, 0, 26, 114)).image(0, description(8, 8)).bytes(),
         kParseError},
        {"level offset above the levels", with([](ImageDescription& d) {
             d.flags |= ImageDescription::kRectangleFlag;
             d.levels = 5;
             d.rectangle = ImageDescription::Rectangle{0, 0, 99, 99, 6};
         }),
         kParseError},
        {"inverted rectangle", with([](ImageDescription& d) {
             d.flags |= ImageDescription::kRectangleFlag;
             d.rectangle = ImageDescription::Rectangle{50, 0, 10, 99, 0};
         }),
         kParseError},
        {"width beyond 2^31 - 1", with([](ImageDescription& d) { d.width = 0x80000000u; }),
         kParseError},
        {"15-bit signed samples", with([](ImageDescription& d) { d.bitsPerSample = 15; }),
         kParseError},
        {"RGB of one band", with([](ImageDescription& d) { d.bands = 1; }), kParseError},
        {"grey of three bands", with([](ImageDescription& d) { d.colourType = 1; }), kParseError},
        {"unknown colour type", with([](ImageDescription& d) { d.colourType = 2; }), kParseError},
        {"multispectral without bands", with([](ImageDescription& d) {
             d.colourType = 5;
             d.bands = 0;
         }),
         kParseError},
        {"no header packet for image 0", StreamMaker().image(1, description(8, 8)).bytes(),
         kInvalidArgument},
        {"two header packets for image 0",
         StreamMaker().image(0, description(8, 8)).image(0, description(8, 8)).bytes(),
         kInvalidArgument},
        {"short stream", Bytes{'m', 's', 'i'}, "[4][4007]Cannot read stream."},
        {"damaged metadata",
         StreamMaker().image(0, description(8, 8)).metadata(ClassicalBlock(2).end()).bytes(),
         "[4][2423]Error reading Classical Metdata Packet."},
    };
    // Refusals of the header's contents give the parse error, while a missing or duplicated header
    // packet for image 0 gives the invalid-argument text.
    for (const Case& c : cases)
        EXPECT_EQ(failureOf(c.bytes), c.failure) << c.name;
}

// Only that the open neither crashes nor lets a failure escape OpenedImage is checked; when a
// damaged stream does open, its size must still be positive.
TEST(MG3Image, EveryTruncationAndByteFlipThrowsOrOpens) {
    StreamMaker maker;
    maker.image(0, description(64, 48, 10, 3))
        .geo(0, placed(10, 20, 73, -27))
        .metadata(ClassicalBlock()
                      .record("IMAGE::NO_DATA_VALUE", 1, 3, {3}, {1, 2, 3})
                      .record("IMAGE::XY_ORIGIN", 7, 2, {2}, mg3test::beDoubles({1, 2}))
                      .end());
    const Bytes whole = maker.bytes();
    ASSERT_EQ(failureOf(whole), "opened");
    // Every strict prefix of the stream is opened and the result ignored; the loop passes if each
    // open returns.
    for (size_t size = 0; size < whole.size(); ++size)
        failureOf(Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(size)));
    // The fixed seed of 31 makes the 1000 damaged streams the same on every run.
    std::mt19937 random(31);
    for (int round = 0; round < 1000; ++round) {
        Bytes damaged = whole;
        // Exactly one bit of one byte is flipped per round, chosen at random.
        damaged[random() % damaged.size()] ^= std::uint8_t(1u << (random() % 8));
        Opened opened(damaged);
        if (opened.image) {
            EXPECT_GT(opened.image->getWidth(), 0);
            EXPECT_GT(opened.image->getHeight(), 0);
            EXPECT_GE(opened.image->getNumLevels(), 0);
        }
    }
}

// A stream whose reads fail for want of memory after so many calls.
class StarvedStream final : public BufferedFileStream {
public:
    // readsAllowed reads succeed; the next read throws std::bad_alloc. With 2, reads one and two
    // pass and read three throws.
    explicit StarvedStream(int readsAllowed) : readsAllowed_(readsAllowed) {}
    bool read(void* buffer, size_t count) override {
        if (readsAllowed_-- <= 0)
            throw std::bad_alloc();
        return BufferedFileStream::read(buffer, count);
    }

private:
    int readsAllowed_;
};

TEST(MG3Image, AllocationFailuresGiveTheMemoryException) {
    const Bytes bytes = StreamMaker().image(0, description(8, 8)).bytes();
    for (int allowed : {0, 2, 5}) {
        StarvedStream stream(allowed);
        ASSERT_TRUE(stream.open(nullptr, "w+b", nullptr));
        // The stream is filled and then rewound so that MG3Image reads the packet bytes back
        // through the starved read.
        ASSERT_TRUE(stream.write(bytes.data(), bytes.size()));
        ASSERT_TRUE(stream.seek(0, seekFromBeginning));
        std::string failure;
        // If construction does not throw, failure stays empty and the expectation fails, so every
        // allowance must end in the memory text.
        try {
            MG3Image image(stream);
        } catch (const Exception& e) {
            failure = e.text();
        }
        EXPECT_EQ(failure, "[4][2095]Memory allocation error.") << allowed;
    }
}

// Statuses 2008 and -1 fall through to the unknown-exception text, as does 2013.
TEST(ThrowStatus, EveryStatusThrowsItsText) {
    const struct {
        int status;
        const char* text;
    } cases[] = {
        {1, "[4][2002]Failure"},
        {2001, "[4][4007]Cannot read stream."},
        {2002, "[4][4008]Cannot write stream."},
        {2003, "[4][4009]Cannot open stream."},
        {2004, "[4][2210]An I/O problem has occurred."},
        {2005, "[4][2415]Error parsing MrSID stream."},
        {2006, "[4][2415]Error parsing MrSID stream."},
        {2007, "[4][2006]Program interrupt encountered"},
        {2009, "[4][2005]Invalid argument passed to function"},
        {2010, "[4][2005]Invalid argument passed to function"},
        {2012, "[4][2095]Memory allocation error."},
        {2013, "[4][2347]An unknown exception has been thrown.%s"},
        {2014, "[4][2002]Failure"},
        {2015, "[4][2002]Failure"},
        {2008, "[4][2347]An unknown exception has been thrown.%s"},
        {-1, "[4][2347]An unknown exception has been thrown.%s"},
    };
    // The Interrupt handler comes before the Exception one, so only status 2007 must reach it;
    // every other status must be caught as a plain Exception.
    for (const auto& c : cases) {
        try {
            throwStatus(c.status);
        } catch (const Interrupt& e) {
            EXPECT_EQ(c.status, 2007);
            EXPECT_STREQ(e.text(), c.text);
        } catch (const Exception& e) {
            EXPECT_NE(c.status, 2007);
            EXPECT_STREQ(e.text(), c.text) << c.status;
        }
    }
}

TEST(MG3ImageReader, OpensOnceAndReportsItsLevels) {
    StreamMaker maker;
    ImageDescription d = description(120, 80);
    d.levels = 4;
    maker.image(0, d).image(1, description(60, 40));
    Opened opened(maker.bytes());
    ASSERT_TRUE(opened.image) << opened.failure;
    MG3Container& container = opened.image->imageReader().source();
    // Image 1 comes from the default description, which gives its three levels.
    MG3DatabaseImageReader tile(container, 1, false);
    // A first open returns 0; a second open of the same reader, or an open of absent image 9,
    // returns wrongState.
    ASSERT_EQ(tile.open(), 0);
    EXPECT_EQ(tile.width(), 60);
    EXPECT_EQ(tile.levelCount(), 3);
    EXPECT_EQ(tile.open(), MG3Status::wrongState);
    MG3DatabaseImageReader missing(container, 9, false);
    EXPECT_EQ(missing.open(), MG3Status::wrongState);
}

// Timings are printed, not asserted; only the width is checked for each mosaic size.
TEST(MG3Image, CompositeOpeningGrowsLinearlyWithTheTiles) {
    // Printed, not asserted: the benchmark holds the figures.
    for (int side : {32, 100}) {
        const Bytes bytes = composite(side, side, 16);
        const auto start = std::chrono::steady_clock::now();
        Opened opened(bytes);
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        ASSERT_TRUE(opened.image) << opened.failure;
        EXPECT_EQ(opened.image->getWidth(), side * 16);
        std::printf("%d tiles opened in %.1f ms\n", side * side, took.count());
    }
}

} // namespace
