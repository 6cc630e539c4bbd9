// Georeference records: reading, pixel arrays, the union of tile extents and
// fetching a record from a container.
#include "mg3_container.h"
#include "mg3_geoRecord.h"
#include "mg3_geo_record_builder.h"
#include "mg3_status.h"
#include "mg3_stream_builder.h"
#include "test_byte_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

using namespace Quillmark;
using mg3test::Bytes;
using mg3test::GeoPixel;
using mg3test::GeoRecordDescription;
using mg3test::Mg3StreamBuilder;
using mg3test::TestByteStream;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The vector's element type picks the set() overload, and with it the sample kind: bytes here,
// words in wordPixel.
MG3PixelArray bytePixel(std::vector<std::uint8_t> samples) {
    MG3PixelArray pixel;
    pixel.set(samples);
    return pixel;
}

MG3PixelArray wordPixel(std::vector<std::uint16_t> samples) {
    MG3PixelArray pixel;
    pixel.set(samples);
    return pixel;
}

// A pixel array as read from its stored form.
MG3PixelArray storedPixel(const GeoPixel& stored) {
    TestByteStream stream(mg3test::pixelArrayBytes(stored));
    MG3PixelArray pixel;
    EXPECT_EQ(pixel.read(stream), 0);
    return pixel;
}

// The result has only a transform: corner (x0, y0), corner (x1, y1), and the x and y steps.
MG3GeoRecord withTransform(double x0, double y0, double x1, double y1, double xStep, double yStep) {
    MG3GeoRecord record;
    record.setTransform(x0, y0, x1, y1, xStep, yStep);
    return record;
}

// Every part present: transform, tag, a byte no-data pixel and a word
// background pixel.
GeoRecordDescription fullDescription() {
    GeoRecordDescription d;
    d.transform = mg3test::GeoTransform{500000.5, 4649999.5, 500639.5, 4649520.5, 1.0, -1.0};
    d.tag = 0xa1b2c3d4;
    // A GeoPixel gives count, kind and values. Kind 5 with three values reads back equal to the
    // byte array in fullRecord, and kind 7 equal to the word array.
    d.noData = GeoPixel{3, 5, {0, 128, 255}};
    d.background = GeoPixel{2, 7, {0x1234, 0xfffe}};
    return d;
}

// This is the record that reading fullDescription's bytes must produce.
MG3GeoRecord fullRecord() {
    MG3GeoRecord r = withTransform(500000.5, 4649999.5, 500639.5, 4649520.5, 1.0, -1.0);
    r.hasTag = true;
    r.tag = 0xa1b2c3d4;
    r.hasNoDataPixel = true;
    r.noDataPixel = bytePixel({0, 128, 255});
    r.hasBackgroundPixel = true;
    r.backgroundPixel = wordPixel({0x1234, 0xfffe});
    return r;
}

struct ReadResult {
    int status;
    MG3GeoRecord record;
    std::int64_t consumed;
};

// consumed is the stream position after read(), so tests can see how far a read got, failed reads
// included.
ReadResult readRecord(const Bytes& bytes) {
    TestByteStream stream(bytes);
    ReadResult result{0, {}, 0};
    result.status = result.record.read(stream);
    result.consumed = stream.tell();
    return result;
}

// Each stored form must read with status 0, equal its expected record and consume every byte. A
// lone flags byte of 0 gives an empty record. Kind 6 with count 3 and no stored values has no
// set() form, so its expected array is read from the stored bytes.
TEST(MG3GeoRecord, ReadsEveryStoredForm) {
    GeoRecordDescription unknownKind;
    unknownKind.noData = GeoPixel{3, 6, {}};
    unknownKind.background = GeoPixel{1, 5, {9}};
    MG3GeoRecord unknownKindRecord;
    unknownKindRecord.hasNoDataPixel = true;
    unknownKindRecord.noDataPixel = storedPixel(*unknownKind.noData);
    unknownKindRecord.hasBackgroundPixel = true;
    unknownKindRecord.backgroundPixel = bytePixel({9});

    GeoRecordDescription tagOnly;
    tagOnly.tag = 7;
    MG3GeoRecord tagOnlyRecord;
    tagOnlyRecord.hasTag = true;
    tagOnlyRecord.tag = 7;

    GeoRecordDescription negative;
    negative.transform = mg3test::GeoTransform{-180.0, 90.0, 179.75, -89.75, -2.5, -2.5};

    GeoRecordDescription emptyArrays;
    emptyArrays.noData = GeoPixel{0, 5, {}};
    emptyArrays.background = GeoPixel{0, 7, {}};
    MG3GeoRecord emptyArraysRecord;
    emptyArraysRecord.hasNoDataPixel = true;
    emptyArraysRecord.noDataPixel = bytePixel({});
    emptyArraysRecord.hasBackgroundPixel = true;
    emptyArraysRecord.backgroundPixel = wordPixel({});

    const struct {
        const char* what;
        Bytes bytes;
        MG3GeoRecord expected;
    } cases[] = {
        {"flags 0", {0}, MG3GeoRecord()},
        {"every part", mg3test::geoRecordBytes(fullDescription()), fullRecord()},
        {"tag only", mg3test::geoRecordBytes(tagOnly), tagOnlyRecord},
        {"negative resolutions", mg3test::geoRecordBytes(negative),
         withTransform(-180.0, 90.0, 179.75, -89.75, -2.5, -2.5)},
        {"kind without values", mg3test::geoRecordBytes(unknownKind), unknownKindRecord},
        {"empty arrays", mg3test::geoRecordBytes(emptyArrays), emptyArraysRecord},
    };
    for (const auto& c : cases) {
        const ReadResult result = readRecord(c.bytes);
        EXPECT_EQ(result.status, 0) << c.what;
        EXPECT_EQ(result.record, c.expected) << c.what;
        EXPECT_EQ(result.consumed, static_cast<std::int64_t>(c.bytes.size())) << c.what;
    }
}

TEST(MG3GeoRecord, RefusesUnknownFlagsAndValuesThatAreNotFinite) {
    // The index runs over the six transform values in the order x origin, y origin, x end, y end,
    // x resolution, y resolution.
    const auto withBadValue = [](int index, double value) {
        GeoRecordDescription d = fullDescription();
        (*d.transform)[index] = value;
        return mg3test::geoRecordBytes(d);
    };
    GeoRecordDescription allFlags = fullDescription();
    // These flags keep all four part flags set and add the high bits 0xf0.
    allFlags.extraFlags = 0xf0;
    const struct {
        const char* what;
        Bytes bytes;
        int status;
        std::int64_t consumed;
    } cases[] = {
        {"flags 0x10", {0x10}, MG3Status::unsupportedRecord, 1},
        {"flags 0x80 with parts", mg3test::geoRecordBytes(allFlags), MG3Status::unsupportedRecord,
         1},
        {"x origin NaN", withBadValue(0, kNaN), MG3Status::unsupportedRecord, 49},
        {"y end -infinity", withBadValue(3, -kInfinity), MG3Status::unsupportedRecord, 49},
        {"y resolution infinity", withBadValue(5, kInfinity), MG3Status::unsupportedRecord, 49},
        {"empty", {}, MG3Status::readFailure, 0},
    };
    // A flags byte with a high bit set is refused after only that byte. A non-finite transform
    // value is refused after 49 bytes, which is the flags byte plus six 8-byte doubles. An empty
    // stream cannot even give a flags byte.
    for (const auto& c : cases) {
        const ReadResult result = readRecord(c.bytes);
        EXPECT_EQ(result.status, c.status) << c.what;
        EXPECT_EQ(result.consumed, c.consumed) << c.what;
    }
    // The flags of a refused flags byte stay stored.
    const ReadResult refused = readRecord(mg3test::geoRecordBytes(allFlags));
    // The refused record still shows all four part flags from the flags byte, but both pixel
    // arrays test false because their bodies were never read.
    EXPECT_TRUE(refused.record.hasTransform && refused.record.hasTag &&
                refused.record.hasNoDataPixel && refused.record.hasBackgroundPixel);
    EXPECT_FALSE(refused.record.noDataPixel || refused.record.backgroundPixel);
}

TEST(MG3GeoRecord, TruncatedAndDamagedRecordsFailCleanly) {
    // Every proper prefix of a full record must fail with readFailure.
    const Bytes full = mg3test::geoRecordBytes(fullDescription());
    for (std::size_t size = 0; size < full.size(); ++size)
        EXPECT_EQ(readRecord(Bytes(full.begin(), full.begin() + size)).status,
                  MG3Status::readFailure)
            << size << " bytes";

    // The seed is fixed, so each run flips the same 2000 single bits. Each damaged record must end
    // in one of three statuses and never read past its end. When it is accepted, all six transform
    // values must be finite.
    std::mt19937 random(14);
    for (int round = 0; round < 2000; ++round) {
        Bytes damaged = full;
        damaged[random() % damaged.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        const ReadResult result = readRecord(damaged);
        EXPECT_TRUE(result.status == 0 || result.status == MG3Status::readFailure ||
                    result.status == MG3Status::unsupportedRecord)
            << result.status;
        EXPECT_LE(result.consumed, static_cast<std::int64_t>(damaged.size()));
        if (result.status == 0) {
            const MG3GeoRecord& r = result.record;
            for (const double value :
                 {r.xOrigin, r.yOrigin, r.xEnd, r.yEnd, r.xResolution, r.yResolution})
                EXPECT_TRUE(std::isfinite(value));
        }
    }
}

TEST(MG3GeoRecord, ReadingReplacesWhatTheRecordHeld) {
    // read() starts from an empty record: a flags byte of 0 clears every part fullRecord had set.
    MG3GeoRecord record = fullRecord();
    TestByteStream stream(Bytes{0});
    ASSERT_EQ(record.read(stream), 0);
    EXPECT_EQ(record, MG3GeoRecord());
}

TEST(MG3PixelArray, SamplesByKind) {
    // byteAt on a word array, wordAt on a byte array, and any index past the count all return 0
    // rather than failing.
    const MG3PixelArray bytes = bytePixel({1, 200});
    const MG3PixelArray words = wordPixel({1, 60000, 7});
    EXPECT_EQ(bytes.sampleKind(), MG3PixelArray::kBytes);
    EXPECT_EQ(bytes.count(), 2);
    EXPECT_EQ(bytes.byteAt(1), 200);
    EXPECT_EQ(bytes.wordAt(1), 0); // not a word array
    EXPECT_EQ(bytes.byteAt(2), 0); // past the end
    EXPECT_EQ(words.sampleKind(), MG3PixelArray::kWords);
    EXPECT_EQ(words.count(), 3);
    EXPECT_EQ(words.wordAt(1), 60000);
    EXPECT_EQ(words.byteAt(1), 0);

    MG3PixelArray tooMany = bytes;
    // set() refuses 70000 samples and leaves the earlier byte samples in place.
    EXPECT_FALSE(tooMany.set(std::vector<std::uint16_t>(70000, 1)));
    EXPECT_EQ(tooMany, bytes);

    // Kind 6 is not one set() produces. Its count of 3 is kept, but it holds no values and
    // byteAt(0) gives 0.
    TestByteStream stream(mg3test::pixelArrayBytes(GeoPixel{3, 6, {}}));
    MG3PixelArray unknown;
    ASSERT_EQ(unknown.read(stream), 0);
    EXPECT_EQ(stream.tell(), 3); // count and kind only
    EXPECT_EQ(unknown.count(), 3);
    EXPECT_EQ(unknown.sampleKind(), 6);
    EXPECT_FALSE(unknown.hasValues());
    EXPECT_EQ(unknown.byteAt(0), 0);
}

TEST(MG3GeoRecord, UnionOfTileExtents) {
    // A case lists tiles that are merged left to right into the first one. The next line says
    // whether every merge succeeds and, if so, which record results.
    const MG3GeoRecord unstored = MG3GeoRecord::unstoredTile();
    const struct {
        const char* what;
        std::vector<MG3GeoRecord> tiles;
        bool united;
        MG3GeoRecord expected; // when united
    } cases[] = {
        {"side by side",
         {withTransform(0, 100, 99, 1, 1, 1), withTransform(100, 100, 199, 1, 1, 1)},
         true,
         withTransform(0, 100, 199, 1, 1, 1)},
        {"third tile at x resolution 2",
         {withTransform(0, 100, 99, 1, 1, 1), withTransform(100, 100, 199, 1, 1, 1),
          withTransform(200, 100, 299, 1, 2, 1)},
         false,
         {}},
        {"unstored tile next to a stored one",
         {unstored, withTransform(1000, 2000, 1099, 1901, 1, 1)},
         true,
         withTransform(0, 2000, 1099, 0, 1, 1)},
        {"stored tile first, then an unstored one",
         {withTransform(1000, 2000, 1099, 1901, 1, 1), unstored},
         true,
         withTransform(0, 2000, 1099, 0, 1, 1)},
        {"unstored tile next to resolution 0.5",
         {unstored, withTransform(1000, 2000, 1099, 1901, 0.5, 1)},
         false,
         {}},
        {"corners given in either order",
         {withTransform(99, 1, 0, 100, -1, -1), withTransform(100, 1, 199, 100, -1, -1)},
         true,
         withTransform(0, 100, 199, 1, -1, -1)},
    };
    for (const auto& c : cases) {
        // After a refused merge, the accumulated record must be unchanged and the remaining tiles
        // are skipped. Tiles at x resolution 2 or 0.5 are refused against tiles at 1.
        MG3GeoRecord accumulated = c.tiles.front();
        bool united = true;
        for (std::size_t i = 1; i < c.tiles.size() && united; ++i) {
            const MG3GeoRecord before = accumulated;
            // In every case here, the merged origin takes the smallest x and largest y, and the
            // end takes the largest x and smallest y. The reversed corners (99, 1) to (0, 100)
            // therefore still merge to (0, 100) to (199, 1). An unstored tile counts as the point
            // (0, 0), so joining it stretches y down to 0.
            united = unionExtent(accumulated, c.tiles[i]);
            if (!united) {
                EXPECT_EQ(accumulated, before) << c.what;
            }
        }
        EXPECT_EQ(united, c.united) << c.what;
        if (c.united) {
            EXPECT_EQ(accumulated, c.expected) << c.what;
        }
    }
}

TEST(MG3GeoRecord, UnstoredTileCountsAsUnitResolutionAtTheOrigin) {
    // An unstored tile is a transform with both corners at (0, 0) and steps of 1.
    EXPECT_EQ(MG3GeoRecord::unstoredTile(), withTransform(0, 0, 0, 0, 1.0, 1.0));
}

// An opened container over a stream of georeference record blobs.
struct GeoStream {
    // Each record becomes a packet keyed by its image number, with the record wrapped as a
    // length-blob body. The container is built over *stream, and members are destroyed in reverse
    // order, so the container goes before the stream it reads.
    explicit GeoStream(const std::vector<std::pair<std::uint32_t, Bytes>>& records) {
        for (const auto& [image, record] : records)
            builder.packet(mg3test::geoRecordLayout(image), mg3test::lengthBlobBody(record));
        stream = std::make_unique<TestByteStream>(builder.bytes());
        container = std::make_unique<MG3StreamContainer>(*stream);
        status = container->open();
    }
    Mg3StreamBuilder builder;
    std::unique_ptr<TestByteStream> stream;
    std::unique_ptr<MG3StreamContainer> container;
    int status = -1;
};

TEST(MG3Container, FetchGeoRecord) {
    const Bytes full = mg3test::geoRecordBytes(fullDescription());
    // Image 5 has a refused flags byte, image 6 is cut to 20 bytes, image 8 appears twice, and
    // image 9 has an empty body.
    GeoStream geo({{4, full},
                   {5, {0x20}},
                   {6, Bytes(full.begin(), full.begin() + 20)},
                   {8, {0}},
                   {8, {0}},
                   {9, {}}});
    ASSERT_EQ(geo.status, 0);
    const struct {
        std::uint32_t image;
        int status;
        bool found;
    } cases[] = {
        {4, 0, true},
        {7, 0, false},
        {5, MG3Status::unsupportedRecord, true},
        {6, MG3Status::readFailure, true},
        {8, MG3Status::notFound, true}, // two blobs with that key
        {9, MG3Status::readFailure, true},
    };
    // Absent image 7 gives status 0, found false and an empty record. Image 8 is found but gives
    // notFound because two blobs share its key.
    for (const auto& c : cases) {
        MG3GeoRecord record = fullRecord();
        // found starts opposite to the expected value, so the fetch must set it.
        bool found = !c.found;
        EXPECT_EQ(geo.container->fetchGeoRecord(c.image, found, record), c.status) << c.image;
        EXPECT_EQ(found, c.found) << c.image;
        if (c.status == 0) {
            EXPECT_EQ(record, c.found ? fullRecord() : MG3GeoRecord()) << c.image;
        }
    }
}

TEST(MG3Container, FetchGeoRecordReadsOnlyThatImagesBlob) {
    std::vector<std::pair<std::uint32_t, Bytes>> records;
    for (std::uint32_t image = 0; image < 20; ++image) {
        GeoRecordDescription d;
        d.tag = image;
        records.emplace_back(image, mg3test::geoRecordBytes(d));
    }
    GeoStream geo(records);
    ASSERT_EQ(geo.status, 0);
    // Read counts are cleared after opening, so only the fetch counts. Fetching image 13 must read
    // exactly its own body and none of the other 19.
    geo.stream->forgetReads();
    MG3GeoRecord record;
    bool found = false;
    ASSERT_EQ(geo.container->fetchGeoRecord(13, found, record), 0);
    EXPECT_TRUE(found && record.hasTag && record.tag == 13);
    for (std::uint32_t image = 0; image < 20; ++image) {
        const mg3test::PacketPlacement& at = geo.builder.placements()[image];
        EXPECT_EQ(geo.stream->bytesReadIn(at.bodyStart, at.bodyStart + at.bodyLength),
                  image == 13 ? at.bodyLength : 0)
            << image;
    }
}

} // namespace
