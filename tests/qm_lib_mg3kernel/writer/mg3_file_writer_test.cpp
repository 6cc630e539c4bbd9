// The whole-file writer: its metadata blocks and headers against bytes
// written out by hand, its files read back through the container (packet
// kinds, header fields, blob keys, georeference records), its plane-set
// packets decoded back to the pixels, and its composites placed as the
// reader places tiles.
#include "decode_driver.h"
#include "mg3_blob_access.h"
#include "mg3_container.h"
#include "mg3_decode_base.h"
#include "mg3_file_writer.h"
#include "mg3_geoRecord.h"
#include "mg3_header_packet.h"
#include "mg3_planeset_packet.h"
#include "planeset_fixture.h"
#include "test_byte_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

namespace {

using namespace Quillmark;
using mg3test::Bytes;
using mg3test::MetadataBlock;
using mg3test::MetadataEntry;
using mg3test::Mg3CompositeFile;
using mg3test::Mg3CompositeTile;
using mg3test::Mg3ImageFile;
using mg3test::Plane;
using mg3test::TestByteStream;

// Wildcard for the packet header fields that the lookups below leave open.
constexpr std::uint32_t kAny = MG3PacketHeader::kWildcard;

// Byte-building shorthands for the expected values.
void add(Bytes& out, std::initializer_list<std::uint8_t> bytes) {
    out.insert(out.end(), bytes);
}
void addText(Bytes& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}
// Writes the most significant byte first, so 0x01020304 becomes 1, 2, 3, 4, as the format stores
// every word.
void add32(Bytes& out, std::uint32_t v) {
    add(out, {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)});
}

// A file opened through the container with the header and plane-set
// factories registered.
struct Opened {
    // status holds the first nonzero result. The factories are registered only after open
    // succeeds, so a failed open leaves the container without them.
    explicit Opened(const Bytes& bytes) : stream(bytes), container(stream) {
        status = container.open();
        if (status == 0)
            status = container.registerFactory(std::make_unique<MG3HeaderPacketFactory>());
        if (status == 0)
            status = container.registerFactory(std::make_unique<MG3PlanesetPacketFactory>());
    }

    // Packet count by type.
    std::map<int, int> kinds() {
        // Gathers every header that matches a wildcard type and wildcard numbers, then counts them
        // by type.
        std::vector<const MG3PacketHeader*> headers;
        EXPECT_EQ(container.matchingHeaders(
                      MG3PacketHeader(MG3PacketHeader::kWildcardType, kAny, kAny, kAny, 255, 255),
                      headers),
                  0);
        std::map<int, int> out;
        for (const MG3PacketHeader* h : headers)
            ++out[h->type()];
        return out;
    }

    // Returns null when the type 1 packet found for the image is not a header packet.
    const MG3ImageInfo* info(std::uint32_t image) {
        MG3PacketObject* found = nullptr;
        EXPECT_EQ(container.findOne(MG3PacketHeader(1, kAny, kAny, image, 255, 255), found), 0);
        const auto* header = dynamic_cast<MG3HeaderPacket*>(found);
        return header ? header->imageInfo() : nullptr;
    }

    const MG3PlanesetPacket* planeset(std::uint32_t image) {
        MG3PacketObject* found = nullptr;
        EXPECT_EQ(container.findOne(MG3PacketHeader(4, kAny, kAny, image, 255, 255), found), 0);
        return dynamic_cast<MG3PlanesetPacket*>(found);
    }

    // Opens a fresh blob access on each call and returns the keys it lists, in its order,
    // duplicates included.
    std::vector<MG3BlobKey> blobKeys() {
        MG3BlobAccess access(container);
        EXPECT_EQ(access.open(), 0);
        return access.availableKeys();
    }

    // Fetches one blob into a fresh in-memory stream and returns the bytes written to it.
    Bytes blob(const MG3BlobKey& key) {
        MG3BlobAccess access(container);
        EXPECT_EQ(access.open(), 0);
        TestByteStream destination;
        EXPECT_EQ(access.fetch(key, destination), 0);
        return destination.bytes();
    }

    // Returns nullopt when the container reports no georeference record for the image.
    std::optional<MG3GeoRecord> geo(std::uint32_t image) {
        bool found = false;
        MG3GeoRecord record;
        EXPECT_EQ(container.fetchGeoRecord(image, found, record), 0);
        return found ? std::optional(record) : std::nullopt;
    }

    TestByteStream stream;
    MG3StreamContainer container;
    int status = -1;
};

// 8 bits draw from 0..255, 15 bits from -32768..32767 (signed) and any other width from 0..65535.
// The seed fixes the values, and because all bands share one generator, the bands differ from each
// other.
std::vector<Plane> randomPixels(std::uint32_t w, std::uint32_t h, unsigned bands, unsigned bits,
                                std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::int32_t> value(bits == 15 ? -32768 : 0, bits == 8 ? 255
                                                                               : bits == 15
                                                                                   ? 32767
                                                                                   : 65535);
    std::vector<Plane> planes(bands, Plane(w, h));
    for (Plane& p : planes)
        for (std::int32_t& v : p.samples)
            v = value(random);
    return planes;
}

// Image n of a file decoded at a level (the whole level unless a rectangle
// is given) through the plane store and the synthesis, [band].
std::vector<std::vector<std::int32_t>> decodeLevel(const Bytes& file, std::uint32_t image,
                                                   unsigned level = 0,
                                                   std::optional<MG3Rectangle> rect = {}) {
    // Opens the plane-set of the given image number. If opening or scanning fails, it records the
    // failure and returns no bands.
    mg3test::OpenedPlaneset opened(file, MG3PlanesetReader::kEndUnknown, image);
    EXPECT_EQ(opened.openStatus, 0);
    EXPECT_EQ(opened.scanStatus, 0);
    if (opened.openStatus != 0 || opened.scanStatus != 0)
        return {};
    DecodeBase base(*opened.info, opened.store());
    // The default rectangle is the whole level with inclusive corners: sizeAtLevel - 1 in each
    // direction.
    const MG3Rectangle all{
        0, 0, static_cast<std::int32_t>(mg3test::sizeAtLevel(opened.info->width(), level)) - 1,
        static_cast<std::int32_t>(mg3test::sizeAtLevel(opened.info->height(), level)) - 1};
    // Decodes the rectangle through decodeStrips, with raw samples for every band, and returns one
    // sample vector per band.
    const auto decoded = mg3test::decodeStrips(base, level, rect.value_or(all), 5,
                                               mg3test::rawSamples(opened.info->bands()));
    EXPECT_EQ(decoded.status, 0);
    return decoded.bands;
}

// Copies an inclusive rectangle out of each plane row by row, the same order the decoded bands
// use, so the two can be compared directly.
std::vector<std::vector<std::int32_t>> cut(const std::vector<Plane>& planes,
                                           const MG3Rectangle& r) {
    std::vector<std::vector<std::int32_t>> out;
    for (const Plane& p : planes) {
        out.emplace_back();
        for (std::int32_t y = r.y0; y <= r.y1; ++y)
            for (std::int32_t x = r.x0; x <= r.x1; ++x)
                out.back().push_back(p.at(std::uint32_t(x), std::uint32_t(y)));
    }
    return out;
}

std::vector<std::vector<std::int32_t>> samplesOf(const std::vector<Plane>& planes) {
    std::vector<std::vector<std::int32_t>> out;
    for (const Plane& p : planes)
        out.push_back(p.samples);
    return out;
}

// ---- metadata block ---------------------------------------------------------

TEST(MG3FileWriterMetadata, SmallBlockMatchesHandWrittenBytes) {
    // Each record is a leading word of 0, the key ended by a NUL, the type, the value count, the
    // number of dimensions and each dimension, then the values. WIDTH is type 3 with one value in
    // one dimension of 1. The two NAMES strings, each ended by a NUL, give 'a','b',0,0. LUT is 6
    // bytes of type 1 with dimensions 3 and 2.
    MetadataBlock block;
    block.entries.push_back({"IMAGE::WIDTH", std::vector<std::uint32_t>{640}});
    block.entries.push_back({"IMAGE::NAMES", std::vector<std::string>{"ab", ""}});
    block.entries.push_back({"IMAGE::LUT", std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6},
                             std::vector<std::uint32_t>{3, 2}});

    Bytes expected;
    // The first two bytes are the block version and the next two a second field, here 1 and 0, as
    // the damaged-block test below shows with 2 and 0x0102.
    add(expected, {0x00, 0x01, 0x00, 0x00});
    add32(expected, 0);
    addText(expected, "IMAGE::WIDTH");
    add(expected, {0});
    for (std::uint32_t v : {3u, 1u, 1u, 1u, 640u})
        add32(expected, v);
    add32(expected, 0);
    addText(expected, "IMAGE::NAMES");
    add(expected, {0});
    for (std::uint32_t v : {5u, 2u, 1u, 2u})
        add32(expected, v);
    add(expected, {'a', 'b', 0, 0});
    add32(expected, 0);
    addText(expected, "IMAGE::LUT");
    add(expected, {0});
    for (std::uint32_t v : {1u, 6u, 2u, 3u, 2u})
        add32(expected, v);
    add(expected, {1, 2, 3, 4, 5, 6});
    add32(expected, 0);
    addText(expected, "IMAGE::EOM");
    add(expected, {0});
    // The block ends with an IMAGE::EOM record of type 3 with count 0 and no dimensions, so no
    // values follow.
    for (std::uint32_t v : {3u, 0u, 0u})
        add32(expected, v);

    EXPECT_EQ(mg3test::metadataBlockBytes(block), expected);
}

// Each value type has its own code and is stored big-endian. Floats are IEEE big-endian (1.0f is
// 3F 80 00 00, -2.5f is C0 20 00 00), and strings are stored with their NULs. Raw values keep the
// type and count they were given, and their bytes are written as they are.
TEST(MG3FileWriterMetadata, EveryValueTypeIsStoredBigEndian) {
    const struct {
        mg3test::MetadataValues values;
        std::uint32_t type, count;
        Bytes stored;
    } cases[] = {
        {std::vector<std::uint8_t>{1, 255}, 1, 2, {0x01, 0xFF}},
        {std::vector<std::uint16_t>{0x1234, 0xFFFE}, 2, 2, {0x12, 0x34, 0xFF, 0xFE}},
        {std::vector<std::uint32_t>{0x01020304}, 3, 1, {1, 2, 3, 4}},
        {std::vector<std::string>{"xy", "", "z"}, 5, 3, {'x', 'y', 0, 0, 'z', 0}},
        {std::vector<float>{1.0f, -2.5f}, 6, 2, {0x3F, 0x80, 0, 0, 0xC0, 0x20, 0, 0}},
        {std::vector<double>{1.0}, 7, 1, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
        {std::vector<std::int8_t>{-1, 1, -128}, 8, 3, {0xFF, 0x01, 0x80}},
        {std::vector<std::int16_t>{-2}, 9, 1, {0xFF, 0xFE}},
        {std::vector<std::int32_t>{-3, 7}, 10, 2, {0xFF, 0xFF, 0xFF, 0xFD, 0, 0, 0, 7}},
        {mg3test::RawMetadataValues{11, 4, {0xAA}}, 11, 4, {0xAA}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        EXPECT_EQ(mg3test::metadataTypeCode(c.values), c.type);
        // A single-entry record has one dimension equal to the value count, so the count appears
        // twice.
        const Bytes record = mg3test::metadataRecordBytes({"K", c.values});
        Bytes expected;
        add32(expected, 0);
        add(expected, {'K', 0});
        add32(expected, c.type);
        add32(expected, c.count);
        add32(expected, 1);
        add32(expected, c.count);
        expected.insert(expected.end(), c.stored.begin(), c.stored.end());
        EXPECT_EQ(record, expected);
    }
}

// Fields the reader would reject, such as a nonzero leading word, a huge count and 11 dimensions,
// are still written exactly as given.
TEST(MG3FileWriterMetadata, FieldsForDamagedBlocksAreWrittenAsGiven) {
    MetadataEntry entry{"N", std::vector<std::uint16_t>{9}};
    entry.dimensions = std::vector<std::uint32_t>(11, 1); // more than the reader allows
    entry.leadingWord = 0xDEADBEEF;
    entry.countField = 0x7FFFFFFF;
    Bytes expected;
    add32(expected, 0xDEADBEEF);
    add(expected, {'N', 0});
    add32(expected, 2);
    add32(expected, 0x7FFFFFFF);
    add32(expected, 11);
    for (int i = 0; i < 11; ++i)
        add32(expected, 1);
    add(expected, {0x00, 0x09});
    EXPECT_EQ(mg3test::metadataRecordBytes(entry), expected);

    MetadataBlock block;
    block.version = 2;
    block.secondField = 0x0102;
    // With the end record reset, the block is only its four header bytes: version 2, then 0x0102.
    block.end.reset();
    EXPECT_EQ(mg3test::metadataBlockBytes(block), (Bytes{0x00, 0x02, 0x01, 0x02}));
}

// ---- headers ------------------------------------------------------------------

TEST(MG3FileWriterHeader, SmallFileMatchesHandWrittenBytes) {
    Mg3ImageFile image;
    image.width = 5;
    image.height = 4;
    image.writePlaneset = false;

    Bytes expected;
    addText(expected, "msid");
    add(expected, {3, 0, 26, 113});
    add(expected, {0x01, 0x03, 0, 0, 0, 0, 0, 0, 0, 40}); // type 1, 8-byte length
    add(expected, {0, 0, 0, 0, 0, 0, 0, 0x02});           // flag word
    add32(expected, 5);                                   // width
    add32(expected, 4);                                   // height
    add(expected, {0, 0x00, 0x01, 32, 0x00, 0x40, 8});    // levels, bands, planes, block, bits
    add32(expected, 0);                                   // sample range
    add32(expected, 255);
    add(expected, {1, 0, 1}); // colour, auxiliary, transform
    add32(expected, 0);       // wrap flag
    add(expected, {0, 1});    // coding mode, class
    // The packet length 40 is the body: an 8-byte flag word, 4 + 4 for the size, 7 bytes from
    // levels to bits, 8 for the sample range, 3 bytes, 4 for the wrap flag and 2 at the end. With
    // writePlaneset off, the file is just the 8-byte signature and this one packet.
    EXPECT_EQ(mg3test::writeImageFile(image), expected);

    // A 16-bit RGB tile number 7 with a rectangle and a level offset.
    image.bands = 3;
    image.bitsPerSample = 16;
    image.levels = 2;
    image.transformType = 10;
    image.rectangle = mg3test::ImageDescription::Rectangle{1, 2, 3, 3, 1};
    mg3test::Mg3StreamBuilder stream;
    mg3test::appendImagePackets(stream, image, 7);
    // The builder's bytes must begin with the same 8 signature bytes, so only the packet after
    // them is rebuilt.
    expected.resize(8);
    // The packet number 7 appears in the header, and the length grows to 57: the same 40 bytes,
    // four rectangle words of 16 bytes and 1 level-offset byte.
    add(expected, {0x01, 0x07, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 57});
    add(expected, {0, 0, 0, 0, 0, 0, 0x80, 0x02});
    add32(expected, 5);
    add32(expected, 4);
    add(expected, {2, 0x00, 0x03, 32, 0x00, 0x40, 16});
    add32(expected, 0);
    // At 16 bits the sample maximum becomes 65535.
    add32(expected, 65535);
    add(expected, {10, 0, 10});
    add32(expected, 0);
    add(expected, {0, 1});
    // The rectangle follows the fixed fields as x0, y0, x1, y1, with the level offset in the
    // single byte after them.
    for (std::uint32_t v : {1u, 2u, 3u, 3u})
        add32(expected, v);
    add(expected, {1});
    EXPECT_EQ(stream.bytes(), expected);
}

// ---- whole files through the container ----------------------------------------

struct ImageCase {
    // One case of the whole-file test. bits 15 stands for signed 16-bit samples throughout the
    // test.
    const char* what;
    unsigned bands;
    unsigned bits;
    int transform;
    int colour; // expected colour type
    std::optional<mg3test::ImageDescription::Rectangle> rectangle;
};

// kHalfLevel is a rectangle at level offset 1. kInterior is an inner rectangle at full resolution,
// with level offset 0.
constexpr mg3test::ImageDescription::Rectangle kHalfLevel{1, 1, 5, 4, 1}, kInterior{2, 3, 11, 9, 0};

TEST(MG3FileWriterImage, OpensThroughTheContainerAndDecodesToItsPixels) {
    // Each case writes a 13 x 11 image with 2 levels and block 8, plus a georeference record and
    // one metadata entry. It then checks the file through the container: the packet counts, the
    // header fields, the blob keys, the geo record, the plane-set options and the decoded pixels.
    const ImageCase cases[] = {
        {"grey 8-bit", 1, 8, 1, 1, {}},
        {"grey 16-bit", 1, 16, 19, 1, {}},
        {"RGB 8-bit, level offset", 3, 8, 10, 10, kHalfLevel},
        {"RGB 16-bit, rectangle", 3, 16, 13, 10, kInterior},
        {"CMYK 8-bit", 4, 8, 16, 11, {}},
        {"grey signed 16-bit", 1, 15, 1, 1, {}},
        {"multispectral 16-bit, level offset", 5, 16, 1, 5, kHalfLevel},
        {"two bands, rectangle", 2, 8, 20, 5, kInterior},
    };
    std::uint32_t seed = 1;
    for (const ImageCase& c : cases) {
        SCOPED_TRACE(c.what);
        Mg3ImageFile image;
        image.width = 13;
        image.height = 11;
        image.bands = c.bands;
        image.bitsPerSample = c.bits;
        image.levels = 2;
        image.blockSize = 8;
        image.transformType = c.transform;
        // The seed varies the plane-set options from case to case. Odd seeds use ordering 5 and
        // even seeds ordering 1. Kind 2 comes every third seed, long headers when seed % 4 is 3
        // and wide tokens when seed % 3 is 1. valueWidth is (seed * 5) % 4 with 3 turned into 4,
        // so seed 3 gives 4 and seed 2 gives 2.
        image.planeset.ordering = std::uint8_t(seed % 2 ? 5 : 1);
        image.planeset.kind = std::uint8_t(seed % 3 == 0 ? 2 : 0);
        image.planeset.longHeaders = seed % 4 == 3;
        image.planeset.wideTokens = seed % 3 == 1;
        image.planeset.valueWidth = (seed * 5) % 4 == 3 ? 4 : (seed * 5) % 4;
        // The seed is advanced after use, so each case gets its own pixels and its own option mix.
        image.pixels = randomPixels(13, 11, c.bands, c.bits, seed++);
        image.rectangle = c.rectangle;
        if (c.bands == 2)
            image.coding.lastPlane = 27; // lossy
        image.geoRecord = mg3test::GeoRecordDescription{};
        image.geoRecord->transform = mg3test::placedTransform(5000, 900, 2.5, 2.5, 13, 11);
        image.geoRecord->noData = mg3test::pixelOf(std::vector<std::uint16_t>(c.bands, 7), c.bits);
        image.geoRecord->background =
            mg3test::pixelOf(std::vector<std::uint16_t>(c.bands, 300), c.bits);
        image.metadata = MetadataBlock{};
        image.metadata->entries.push_back({"IMAGE::X_RESOLUTION", std::vector<double>{2.5}});
        const Bytes file = mg3test::writeImageFile(image);

        Opened opened(file);
        ASSERT_EQ(opened.status, 0);
        // One header packet, two type 2 packets and one plane-set packet, all for image 0.
        EXPECT_EQ(opened.kinds(), (std::map<int, int>{{1, 1}, {2, 2}, {4, 1}}));
        ASSERT_EQ(opened.container.tileList().size(), 1u);
        EXPECT_FALSE(opened.container.isComposite());

        const MG3ImageInfo* info = opened.info(0);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->width(), 13u);
        EXPECT_EQ(info->height(), 11u);
        EXPECT_EQ(info->levels(), 2);
        EXPECT_EQ(info->bands(), c.bands);
        EXPECT_EQ(info->blockSize(), 8);
        // The data type is 5 for 8 bits, 7 for 16 bits and 8 for signed 16 bits.
        EXPECT_EQ(info->dataType(), c.bits == 8 ? 5 : c.bits == 15 ? 8 : 7);
        EXPECT_EQ(info->valueBits(), c.bits);
        // The signed minimum -32768 reads back as its 32-bit two's complement, 0xFFFF8000.
        EXPECT_EQ(info->sampleMin(), c.bits == 15 ? 0xFFFF8000u : 0u);
        EXPECT_EQ(info->sampleMax(), c.bits == 8 ? 255u : c.bits == 15 ? 32767u : 65535u);
        EXPECT_EQ(info->colourType(), c.colour);
        EXPECT_EQ(info->transformType(), c.transform);
        EXPECT_EQ(info->codingMode(), 0);
        EXPECT_EQ(info->wrapFlag(), 0u);
        EXPECT_EQ(info->wideTokens(), image.planeset.wideTokens);
        EXPECT_EQ(info->tokenValueWidth(), image.planeset.valueWidth);
        EXPECT_EQ(info->hasRectangle(), c.rectangle.has_value());
        if (c.rectangle) {
            EXPECT_EQ(info->rectangle().x0, c.rectangle->x0);
            EXPECT_EQ(info->rectangle().y0, c.rectangle->y0);
            EXPECT_EQ(info->rectangle().x1, c.rectangle->x1);
            EXPECT_EQ(info->rectangle().y1, c.rectangle->y1);
            EXPECT_EQ(info->levelOffset(), c.rectangle->levelOffset);
        }

        const auto keys = opened.blobKeys();
        // The metadata block is stored under key {1,0,0}, with its bytes exactly as
        // metadataBlockBytes builds them. The georeferenced image also has a {3,0,0} key.
        EXPECT_EQ(keys, (std::vector<MG3BlobKey>{{1, 0, 0}, {3, 0, 0}}));
        EXPECT_EQ(opened.blob({1, 0, 0}), mg3test::metadataBlockBytes(*image.metadata));

        const auto geo = opened.geo(0);
        ASSERT_TRUE(geo);
        EXPECT_TRUE(geo->hasTransform);
        EXPECT_EQ(geo->xOrigin, 5000);
        EXPECT_EQ(geo->yOrigin, 900);
        // placedTransform(5000, 900, 2.5, 2.5, 13, 11) puts the last pixel at 5000 + 12 * 2.5 =
        // 5030 across and 900 - 10 * 2.5 = 875 down.
        EXPECT_EQ(geo->xEnd, 5030);
        EXPECT_EQ(geo->yEnd, 875);
        EXPECT_EQ(geo->xResolution, 2.5);
        ASSERT_TRUE(geo->noDataPixel && geo->backgroundPixel);
        EXPECT_EQ(geo->noDataPixel->count(), c.bands);
        // The no-data pixel uses kind 5 for 8 bits and 7 otherwise, signed samples included. Its
        // value is read per byte or per word to match.
        EXPECT_EQ(geo->noDataPixel->sampleKind(), c.bits == 8 ? 5 : 7);
        if (c.bits == 8)
            EXPECT_EQ(geo->noDataPixel->byteAt(c.bands - 1), 7);
        else
            EXPECT_EQ(geo->backgroundPixel->wordAt(c.bands - 1), 300);

        const MG3PlanesetPacket* planeset = opened.planeset(0);
        ASSERT_NE(planeset, nullptr);
        EXPECT_EQ(planeset->orderingFlags(), image.planeset.ordering);
        EXPECT_EQ(planeset->kind(), image.planeset.kind);
        EXPECT_EQ(planeset->header().optionByte2(), image.planeset.longHeaders ? 1 : 0);

        // Every case without a rectangle is lossless, so level 0 must equal the written pixels
        // exactly.
        if (!c.rectangle) {
            EXPECT_EQ(decodeLevel(file, 0), samplesOf(image.pixels));
            continue;
        }
        // Only what the rectangle needs is coded: it decodes exactly at the
        // level offset.
        const auto& r = *image.rectangle;
        const MG3Rectangle inside{r.x0, r.y0, r.x1, r.y1};
        // With a rectangle, the expected samples come from a reference decode of the coefficient
        // pyramid, restricted to the subbands that image.coding keeps, at the level offset, and
        // then cut to the rectangle.
        const mg3test::CoefficientPyramid pyramid = mg3test::imagePyramid(image);
        EXPECT_EQ(
            decodeLevel(file, 0, r.levelOffset, inside),
            cut(mg3test::referenceDecode(pyramid, mg3test::decodedSubbands(pyramid, image.coding),
                                         r.levelOffset, false),
                inside));
    }
}

// An image without pixels decodes to zeros for each transform tried. A 65536 x 65536 header stays
// small because no sample data is coded for it.
TEST(MG3FileWriterImage, WithoutPixelsIsZeroAndCheapAtAnySize) {
    Mg3ImageFile image;
    image.width = 21;
    image.height = 9;
    image.bands = 3;
    image.levels = 1;
    image.blockSize = 4;
    for (const int transform : {1, 10, 19}) { // 19 shifts levels: coded for real
        SCOPED_TRACE(transform);
        image.transformType = transform;
        const Bytes file = mg3test::writeImageFile(image);
        EXPECT_EQ(decodeLevel(file, 0), samplesOf(std::vector<Plane>(3, Plane(21, 9))));
    }

    // A 65536 x 65536 header with its plane-set packet: one absent run.
    Mg3ImageFile large;
    large.width = large.height = 65536;
    large.bands = 3;
    large.levels = 9;
    const Bytes file = mg3test::writeImageFile(large);
    EXPECT_LT(file.size(), 200u);
    Opened opened(file);
    ASSERT_EQ(opened.status, 0);
    ASSERT_NE(opened.info(0), nullptr);
    EXPECT_EQ(opened.info(0)->width(), 65536u);
    EXPECT_NE(opened.planeset(0), nullptr);
}

TEST(MG3FileWriterImage, RefusesDescriptionsItCannotWrite) {
    // Blank planes of a chosen size and band count, used to mismatch the 8 x 6 image.
    const auto withPixels = [](std::uint32_t w, std::uint32_t h, unsigned bands) {
        return std::vector<Plane>(bands, Plane(w, h));
    };
    const struct {
        const char* what;
        std::function<void(Mg3ImageFile&)> change;
    } cases[] = {
        {"no width", [](Mg3ImageFile& i) { i.width = 0; }},
        {"no bands", [](Mg3ImageFile& i) { i.bands = 0; }},
        {"12 bits", [](Mg3ImageFile& i) { i.bitsPerSample = 12; }},
        {"block size 0", [](Mg3ImageFile& i) { i.blockSize = 0; }},
        {"unknown transform", [](Mg3ImageFile& i) { i.transformType = 3; }},
        {"pixels of another size", [&](Mg3ImageFile& i) { i.pixels = withPixels(4, 4, 1); }},
        {"pixels of fewer bands",
         [&](Mg3ImageFile& i) {
             i.bands = 2;
             i.pixels = withPixels(8, 6, 1);
         }},
    };
    // Each case starts from an 8 x 6 image that can be written and changes one thing, which must
    // make the writer throw std::invalid_argument.
    for (const auto& c : cases) {
        Mg3ImageFile image;
        image.width = 8;
        image.height = 6;
        c.change(image);
        EXPECT_THROW(mg3test::writeImageFile(image), std::invalid_argument) << c.what;
    }
    // A composite with no tiles is refused as well.
    EXPECT_THROW(mg3test::writeCompositeFile(Mg3CompositeFile{}), std::invalid_argument);
}

TEST(MG3FileWriterImage, EditedHeaderFieldsReachTheFile) {
    Mg3ImageFile image;
    image.width = 8;
    image.height = 6;
    image.writePlaneset = false;
    image.colourType = 77;
    image.wrapFlag = 1;
    image.codingMode = 3;
    // The edit hook changes the description before it is written, so bits 15 reaches the file and
    // reads back as data type 8.
    image.editHeader = [](mg3test::ImageDescription& d) { d.bitsPerSample = 15; };
    Opened opened(mg3test::writeImageFile(image));
    ASSERT_EQ(opened.status, 0);
    EXPECT_EQ(opened.kinds(), (std::map<int, int>{{1, 1}}));
    const MG3ImageInfo* info = opened.info(0);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->dataType(), 8);
    EXPECT_EQ(info->colourType(), 77);
    EXPECT_EQ(info->wrapFlag(), 1u);
    EXPECT_EQ(info->codingMode(), 3);
    // Without metadata or a georeference record, the file holds no blobs.
    EXPECT_TRUE(opened.blobKeys().empty());
}

TEST(MG3FileWriterImage, WritesToAPathAndFailsCleanly) {
    // The folder name joins the test seed and a random device value, so concurrent runs do not
    // share a folder.
    const auto folder =
        std::filesystem::temp_directory_path() /
        ("mg3writer-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
         std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
    Mg3ImageFile image;
    image.width = 4;
    image.height = 3;
    const auto path = (folder / "a.sid").string();
    mg3test::writeImageFile(image, path);
    std::ifstream in(path, std::ios::binary);
    const Bytes read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(read, mg3test::writeImageFile(image));
    // Writing into a missing subfolder throws std::runtime_error, and the subfolder must not have
    // been created by the attempt.
    EXPECT_THROW(mg3test::writeImageFile(image, (folder / "missing" / "b.sid").string()),
                 std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
    std::filesystem::remove_all(folder);
}

// ---- composites -----------------------------------------------------------------

Mg3CompositeFile grid(unsigned columns, unsigned rows, bool planesets) {
    // Lays out a mosaic of tiles that are each 6 x 5 pixels, with 1 level and block 4, at column c
    // * 6 and row r * 5. The mosaic origin is (1000, 5000) with resolution 2. tilePlanesets
    // decides whether every image gets a plane-set packet.
    Mg3CompositeFile mosaic;
    mosaic.originX = 1000;
    mosaic.originY = 5000;
    mosaic.resolutionX = 2;
    mosaic.resolutionY = 2;
    mosaic.tilePlanesets = planesets;
    for (unsigned r = 0; r < rows; ++r)
        for (unsigned c = 0; c < columns; ++c) {
            Mg3CompositeTile tile;
            tile.image.width = 6;
            tile.image.height = 5;
            tile.image.levels = 1;
            tile.image.blockSize = 4;
            tile.column = c * 6;
            tile.row = r * 5;
            mosaic.tiles.push_back(tile);
        }
    return mosaic;
}

TEST(MG3FileWriterComposite, TilesArePlacedByTheirGeoreferenceRecords) {
    // Runs 1, 4 and 100 tiles. Only the 100-tile mosaic is written without plane-sets.
    for (const auto& [columns, rows] : {std::pair{1u, 1u}, {2u, 2u}, {10u, 10u}}) {
        const unsigned count = columns * rows;
        SCOPED_TRACE(std::to_string(count) + " tiles");
        Mg3CompositeFile mosaic = grid(columns, rows, count < 100);
        Opened opened(mg3test::writeCompositeFile(mosaic));
        ASSERT_EQ(opened.status, 0);
        EXPECT_TRUE(opened.container.isComposite());
        const auto& tiles = opened.container.tileList();
        // The tile list holds the mosaic's own image 0 followed by one image per tile, numbered in
        // order.
        ASSERT_EQ(tiles.size(), count + 1);
        for (std::uint32_t n = 0; n <= count; ++n) {
            EXPECT_EQ(tiles[n].imageNumber, n);
            EXPECT_EQ(tiles[n].kind, MG3TileEntry::kImage);
        }
        const auto kinds = opened.kinds();
        EXPECT_EQ(kinds.at(1), int(count + 1));
        EXPECT_EQ(kinds.at(2), int(count + 1));
        // Plane-set packets appear for every image, the mosaic included, only when the tiles carry
        // them.
        EXPECT_EQ(kinds.count(4) ? kinds.at(4) : 0, count < 100 ? int(count + 1) : 0);

        const MG3ImageInfo* mosaicInfo = opened.info(0);
        ASSERT_NE(mosaicInfo, nullptr);
        EXPECT_EQ(mosaicInfo->width(), columns * 6);
        EXPECT_EQ(mosaicInfo->height(), rows * 5);

        // The union of the tiles' records is the mosaic's own, and each tile
        // lands at its offset as the composite decoder computes it.
        const auto whole = opened.geo(0);
        ASSERT_TRUE(whole);
        std::optional<MG3GeoRecord> merged;
        for (std::uint32_t n = 1; n <= count; ++n) {
            const auto geo = opened.geo(n);
            ASSERT_TRUE(geo && geo->hasTransform);
            if (!merged)
                merged = geo;
            else
                ASSERT_TRUE(unionExtent(*merged, *geo));
            const auto& tile = mosaic.tiles[n - 1];
            // A tile's pixel offset is recovered as the origin difference over the resolution,
            // truncated. The tile at column 6 lies 12 units from 1000, and 12 / 2 = 6.
            EXPECT_EQ(std::trunc(std::abs(geo->xOrigin - whole->xOrigin) / geo->xResolution),
                      tile.column);
            EXPECT_EQ(std::trunc(std::abs(geo->yOrigin - whole->yOrigin) / geo->yResolution),
                      tile.row);
            EXPECT_EQ(opened.info(n)->width(), 6u);
        }
        EXPECT_EQ(merged->xOrigin, whole->xOrigin);
        EXPECT_EQ(merged->yOrigin, whole->yOrigin);
        EXPECT_EQ(merged->xEnd, whole->xEnd);
        EXPECT_EQ(merged->yEnd, whole->yEnd);
        // Width as the image reader derives it from the merged extent.
        EXPECT_EQ(std::floor((whole->xResolution + std::abs(whole->xEnd - whole->xOrigin)) /
                                 whole->xResolution +
                             0.5),
                  columns * 6);
    }
}

TEST(MG3FileWriterComposite, TilesDecodeToTheirPixelsAndOptionsHold) {
    Mg3CompositeFile mosaic = grid(2, 1, true);
    mosaic.tiles[0].image.pixels = randomPixels(6, 5, 1, 8, 11);
    mosaic.tiles[1].image.pixels = randomPixels(6, 5, 1, 8, 12);
    mosaic.tiles[1].image.geoRecord = mg3test::GeoRecordDescription{};
    mosaic.tiles[1].image.geoRecord->noData = mg3test::pixelOf({0}, 8);
    Mg3CompositeTile part = mosaic.tiles[0]; // presents 4 x 3 of its 6 x 5 pixels
    part.image.pixels.clear();
    part.image.rectangle = mg3test::ImageDescription::Rectangle{1, 1, 4, 3, 0};
    // Placing the partial tile at column 12, after two 6-wide tiles, makes the mosaic 12 + 4 = 16
    // pixels wide.
    part.column = 12;
    mosaic.tiles.push_back(part);
    mosaic.overviewGeoRecord = false;
    mosaic.metadata = MetadataBlock{};
    const Bytes file = mg3test::writeCompositeFile(mosaic);
    // Images 1 and 2 are the first two tiles and decode to their own pixels. The mosaic image 0
    // carries no pixels and decodes to zeros over 16 x 5.
    EXPECT_EQ(decodeLevel(file, 1), samplesOf(mosaic.tiles[0].image.pixels));
    EXPECT_EQ(decodeLevel(file, 2), samplesOf(mosaic.tiles[1].image.pixels));
    EXPECT_EQ(decodeLevel(file, 0), samplesOf({Plane(16, 5)}));

    Opened opened(file);
    ASSERT_EQ(opened.status, 0);
    // One metadata key is followed by a {3,0,n} key for each tile 1 to 3. The mosaic has no
    // {3,0,0} key here because overviewGeoRecord is off.
    EXPECT_EQ(opened.blobKeys(),
              (std::vector<MG3BlobKey>{{1, 0, 0}, {3, 0, 1}, {3, 0, 2}, {3, 0, 3}}));
    const auto second = opened.geo(2);
    ASSERT_TRUE(second && second->hasTransform && second->noDataPixel);
    // The tile at column 6 is placed at 1000 + 6 * 2 = 1012, not where its own record would put
    // it.
    EXPECT_EQ(second->xOrigin, 1012); // placed although the record was given
    const auto third = opened.geo(3);
    ASSERT_TRUE(third);
    // The partial tile starts at 1000 + 12 * 2 = 1024. Its 4 x 3 pixels end at 1024 + 3 * 2 = 1030
    // across and at 5000 - 2 * 2 = 4996 down.
    EXPECT_EQ(third->xOrigin, 1024);
    EXPECT_EQ(third->xEnd, 1030);
    EXPECT_EQ(third->yEnd, 4996);
    ASSERT_NE(opened.info(0), nullptr);
    EXPECT_EQ(opened.info(0)->width(), 16u);
}

TEST(MG3FileWriterComposite, PiecesMakeOtherLayouts) {
    // Builds a stream from separate pieces: image 0's packets, a range packet of 500 bytes for
    // image 1, and two empty metadata blocks. The range packet shows up as an embedded tile, and
    // the two blocks give two equal blob keys.
    Mg3ImageFile image;
    image.width = 8;
    image.height = 8;
    mg3test::Mg3StreamBuilder stream;
    mg3test::appendImagePackets(stream, image, 0);
    mg3test::appendRangePacket(stream, 1, Bytes(500, 0xAB));
    mg3test::appendMetadataPacket(stream, MetadataBlock{});
    mg3test::appendMetadataPacket(stream, MetadataBlock{});
    Opened opened(stream.bytes());
    ASSERT_EQ(opened.status, 0);
    const auto& tiles = opened.container.tileList();
    ASSERT_EQ(tiles.size(), 2u);
    EXPECT_EQ(tiles[1].imageNumber, 1u);
    EXPECT_EQ(tiles[1].kind, MG3TileEntry::kEmbedded);
    EXPECT_EQ(stream.placements()[2].bodyLength, 500u);
    EXPECT_EQ(opened.blobKeys(), (std::vector<MG3BlobKey>{{1, 0, 0}, {1, 0, 0}}));
}

TEST(MG3FileWriterComposite, TenThousandTilesOpen) {
    // 100 x 100 tiles without plane-sets must open with 10001 images, each with one type 1 and one
    // type 2 packet and nothing else.
    const Bytes file = mg3test::writeCompositeFile(grid(100, 100, false));
    Opened opened(file);
    ASSERT_EQ(opened.status, 0);
    EXPECT_EQ(opened.container.tileList().size(), 10001u);
    EXPECT_EQ(opened.kinds(), (std::map<int, int>{{1, 10001}, {2, 10001}}));
}

} // namespace
