// Georeference trailers of RLC, QDS and QD4 images, laid out by the
// test-side trailer writer and read and written through the plug-in's
// exports.

#include "correlation_session.h"
#include "stored_record_writer.h"
#include "text_fixtures.h"
#include "trailer_writer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace correlation_test;

constexpr uint32_t kDataSize = 1000;

ShortBodyFields placement(double originX, double originY, double resolution,
                          const std::string& name = {}) {
    ShortBodyFields body;
    body.originX = originX;
    body.originY = originY;
    body.scale = 2;
    body.resolution = resolution;
    body.rotation = 10;
    body.words[2] = 1; // one quarter turn
    body.words[4] = 77;
    body.name = name;
    return body;
}

std::vector<uint8_t> unnamedShort(const ShortBodyFields& body) {
    return unnamedShortRecordBytes(0x4949, 50, 100, body, ByteOrder::Little);
}

class TrailerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module_.ready()) << module_.error();
        image_ = folder_.path("image.rlc");
    }
    void store(const std::vector<uint8_t>& bytes) const { writeBytesFile(image_, bytes); }
    std::unique_ptr<CorrelationSession> session(const char* format, int mode = 0) {
        return preparedSession(module_.analyzer(), image_, format, mode);
    }
    static CorrelationRecord wanted(const std::string& entry = {}) {
        return recordRequest("Image File", 100, 50, entry);
    }
    int read(const char* format, CorrelationRecord& record) {
        return session(format)->read(record);
    }
    CorrelationNameList names(const char* format, int* result = nullptr) {
        return session(format)->entryNames("Image File", result);
    }

    CorrelationModule module_;
    TempFolder folder_{"corr_trailer"};
    std::string image_;
};

TEST_F(TrailerTest, Presence) {
    const auto withType = [](uint16_t type) {
        TrailerImageBuilder b(kDataSize);
        b.add(type, 1, unnamedShort(placement(1, 2, 3)));
        return b.bytes();
    };
    std::vector<uint8_t> badSignature = withType(2);
    badSignature[badSignature.size() - 344 + 9] ^= 1;
    TrailerImageBuilder hidden(kDataSize);
    hidden.add(2, 1, unnamedShort(placement(1, 2, 3)));
    hidden.storeCount(1); // the record's entry is not counted
    TrailerImageBuilder clamped(kDataSize);
    for (int i = 0; i < 18; ++i)
        clamped.add(12, 0, {});
    clamped.add(2, 1, unnamedShort(placement(1, 2, 3)));
    clamped.storeCount(60000);
    const std::vector<uint8_t> full = withType(2);
    TrailerImageBuilder bare(0);
    bare.storeCount(0);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        CorrelationNameList expected;
    } cases[] = {
        {"short record", withType(2), {"Image File"}},
        {"long record", withType(14), {"Image File"}},
        {"only named records", withType(4), {}},
        {"wrong signature", badSignature, {}},
        {"record beyond the count", hidden.bytes(), {}},
        {"count above 20", clamped.bytes(), {"Image File"}},
        {"no entries", bare.bytes(), {}},
        {"343 bytes", std::vector<uint8_t>(full.end() - 343, full.end()), {}},
        {"empty", {}, {}},
    };
    for (const auto& c : cases) {
        store(c.bytes);
        for (const char* format : {"RLC", "QDS", "QD4"})
            EXPECT_EQ(session(format)->sources(), c.expected) << c.name << " " << format;
    }
    store(withType(2));
    EXPECT_EQ(session("TIFF")->sources(), CorrelationNameList{});
    EXPECT_EQ(session("rlc")->sources(), CorrelationNameList{});
}

TEST_F(TrailerTest, ReadsTheImagesOwnRecord) {
    TrailerImageBuilder b(kDataSize);
    b.add(2, 1, unnamedShort(placement(1000, 2000, 4)));
    store(b.bytes());
    for (const std::string& entry : {std::string(), image_}) {
        CorrelationRecord record = wanted(entry);
        record.groundUnits = 6;
        ASSERT_EQ(read("RLC", record), 1);
        // Quarter turn plus 10 degrees: no right-angle shift.
        EXPECT_EQ(record.rotation, 100);
        EXPECT_EQ(record.originX, 1000);
        EXPECT_EQ(record.originY, 2000);
        EXPECT_EQ(record.scaleX, 2);
        EXPECT_EQ(record.scaleY, 2);
        EXPECT_EQ(record.pixelsPerUnitX, 4);
        EXPECT_EQ(record.pixelsPerUnitY, 4);
        EXPECT_EQ(record.displayValue, 77);
        EXPECT_EQ(record.groundUnits, 0);
    }
}

TEST_F(TrailerTest, LaterEntriesOverwriteEarlierOnes) {
    TrailerImageBuilder b(kDataSize);
    b.add(2, 1, unnamedShort(placement(1, 1, 1)));
    LongBodyFields later;
    later.originX = 500;
    later.originY = 600;
    later.resolution = 0; // a long record keeps a resolution of 0
    b.add(14, 1, unnamedLongRecordBytes(0x4949, 50, 100, later, ByteOrder::Little));
    store(b.bytes());
    CorrelationRecord record = wanted();
    ASSERT_EQ(read("QD4", record), 1);
    EXPECT_EQ(record.originX, 500);
    EXPECT_EQ(record.originY, 600);
    EXPECT_EQ(record.pixelsPerUnitX, 0);
    EXPECT_EQ(record.displayValue, 77) << "a long record leaves the display value";
}

TEST_F(TrailerTest, RefusedReads) {
    TrailerImageBuilder kind3(kDataSize, 3);
    kind3.add(2, 1, unnamedShort(placement(1, 2, 3)));
    TrailerImageBuilder truncatedRecord(kDataSize);
    truncatedRecord.add(2, 1, unnamedShort(placement(1, 2, 3)));
    truncatedRecord.entries().back().offset = 0xFFFFFF00u;
    TrailerImageBuilder clipsOnly(kDataSize);
    clipsOnly.add(5, 3, polygonItems(25, 4, ByteOrder::Little));
    TrailerImageBuilder tooManyItems(kDataSize);
    tooManyItems.add(2, 1, unnamedShort(placement(1, 2, 3)));
    tooManyItems.add(5, 4, polygonItems(25, 4, ByteOrder::Little)); // 3 items stored
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool listed;
    } cases[] = {
        {"coding kind 3", kind3.bytes(), true},
        {"record beyond the end", truncatedRecord.bytes(), true},
        {"no record of the image", clipsOnly.bytes(), false},
        {"clip items beyond their length", tooManyItems.bytes(), true},
    };
    for (const auto& c : cases) {
        store(c.bytes);
        auto s = session("RLC");
        EXPECT_EQ(s->sources().size(), c.listed ? 1u : 0u) << c.name;
        CorrelationRecord record = wanted();
        EXPECT_EQ(s->read(record), 0) << c.name;
    }
}

TEST_F(TrailerTest, NamedRecords) {
    TrailerImageBuilder rlc(kDataSize);
    std::vector<uint8_t> bodies = shortBodyBytes(placement(1, 1, 1, "north"), ByteOrder::Little);
    const auto south = shortBodyBytes(placement(7, 8, 9, "south"), ByteOrder::Little);
    bodies.insert(bodies.end(), south.begin(), south.end());
    rlc.add(2, 1, unnamedShort(placement(100, 100, 1)));
    rlc.add(4, 2, bodies);
    LongBodyFields longBody;
    longBody.originX = 70;
    longBody.name = "long one";
    rlc.add(18, 1, longBodyBytes(longBody, ByteOrder::Little));
    store(rlc.bytes());

    CorrelationRecord record = wanted("south");
    ASSERT_EQ(read("RLC", record), 1);
    EXPECT_EQ(record.originX, 7);
    EXPECT_EQ(record.pixelsPerUnitY, 9);
    record = wanted("long one");
    ASSERT_EQ(read("RLC", record), 1);
    EXPECT_EQ(record.originX, 70);
    record = wanted("nowhere");
    record.originX = 42;
    EXPECT_EQ(read("RLC", record), 1) << "a missing named record is no failure";
    EXPECT_EQ(record.originX, 42);
    EXPECT_EQ(names("RLC"), (CorrelationNameList{"north", "south", "long one"}));

    // QDS images store long bodies under type 4.
    TrailerImageBuilder qds(kDataSize);
    LongBodyFields first, second;
    first.name = "first";
    second.name = "second";
    second.originY = 33;
    std::vector<uint8_t> longBodies = longBodyBytes(first, ByteOrder::Little);
    const auto secondBytes = longBodyBytes(second, ByteOrder::Little);
    longBodies.insert(longBodies.end(), secondBytes.begin(), secondBytes.end());
    qds.add(4, 2, longBodies);
    store(qds.bytes());
    record = wanted("second");
    ASSERT_EQ(read("QDS", record), 1);
    EXPECT_EQ(record.originY, 33);
    EXPECT_EQ(names("QDS"), (CorrelationNameList{"first", "second"}));
    // Read as short bodies, the same bytes hold two records of other names.
    EXPECT_EQ(names("QD4").size(), 2u);
}

TEST_F(TrailerTest, EntryNamesOfDamagedTrailers) {
    int result = 0;
    store(std::vector<uint8_t>(100, 1));
    EXPECT_TRUE(names("RLC", &result).empty());
    EXPECT_EQ(result, 1);
    TrailerImageBuilder kind3(kDataSize, 3);
    kind3.add(4, 1, shortBodyBytes(placement(1, 1, 1, "x"), ByteOrder::Little));
    store(kind3.bytes());
    EXPECT_TRUE(names("RLC", &result).empty());
    EXPECT_EQ(result, 0);
    TrailerImageBuilder tooMany(kDataSize);
    tooMany.add(4, 60000, shortBodyBytes(placement(1, 1, 1, "x"), ByteOrder::Little));
    store(tooMany.bytes());
    EXPECT_TRUE(names("RLC", &result).empty());
    EXPECT_EQ(result, 0);
    // A 144-byte name without its terminating zero is read at its full length.
    TrailerImageBuilder full(kDataSize);
    full.add(4, 1, shortBodyBytes(placement(1, 1, 1, std::string(150, 'n')), ByteOrder::Little));
    store(full.bytes());
    EXPECT_EQ(names("RLC"), CorrelationNameList{std::string(144, 'n')});
}

TEST_F(TrailerTest, QdsColour) {
    std::array<uint8_t, 256> table{};
    table[9] = 100;
    const auto image = [&](int16_t flagWord, int16_t flags, int16_t colourIndex) {
        LongBodyFields body;
        body.gamma = 1.5;
        body.words[0] = 10; // brightness
        body.words[3] = flags;
        body.words[5] = colourIndex;
        TrailerImageBuilder b(kDataSize);
        b.add(12, 1, colourBlockBytes(flagWord, table, ByteOrder::Little));
        b.add(14, 1, unnamedLongRecordBytes(0x4949, 50, 100, body, ByteOrder::Little));
        return b.bytes();
    };
    // (100 - (127 - 10)) x 1.5 + 127 = 101.5.
    store(image(1, 0, 9));
    CorrelationRecord record = wanted();
    ASSERT_EQ(read("QDS", record), 1);
    EXPECT_EQ(record.colourFlag, 1);
    EXPECT_EQ(std::vector<uint8_t>(record.colourBytes, record.colourBytes + 4),
              (std::vector<uint8_t>{101, 101, 101, 255}));
    store(image(1, 0x10, 9));
    record = wanted();
    ASSERT_EQ(read("QDS", record), 1);
    EXPECT_EQ(record.colourBytes[3], 0);
    for (const auto& [flagWord, index] : {std::pair{0, 9}, std::pair{1, 256}, std::pair{1, -1}}) {
        store(image(static_cast<int16_t>(flagWord), 0, static_cast<int16_t>(index)));
        record = wanted();
        record.colourFlag = 1;
        ASSERT_EQ(read("QDS", record), 1);
        EXPECT_EQ(record.colourFlag, 0) << flagWord << " " << index;
    }
    // Other formats take no colour from the trailer.
    store(image(1, 0, 9));
    record = wanted();
    record.colourFlag = 5;
    ASSERT_EQ(read("QD4", record), 1);
    EXPECT_EQ(record.colourFlag, 5);
}

TEST_F(TrailerTest, ClipBoundaries) {
    TrailerImageBuilder b(kDataSize);
    b.add(2, 1, unnamedShort(placement(1, 2, 3)));
    b.add(5, 3, polygonItems(25, 4, ByteOrder::Little));
    store(b.bytes());
    auto s = session("RLC");
    CorrelationRecord record = wanted();
    record.clipCount = 9;
    ASSERT_EQ(s->read(record), 1);
    ASSERT_EQ(record.clipCount, 3);
    EXPECT_EQ(record.clipBoundaries[0].pointCount, 25);
    EXPECT_EQ(record.clipBoundaries[0].inside, 1);
    EXPECT_EQ(record.clipBoundaries[0].points[24].x, 124);
    EXPECT_EQ(record.clipBoundaries[1].pointCount, 0);
    // A named read leaves the clip boundaries out.
    CorrelationRecord named = wanted("other");
    named.clipCount = 9;
    ASSERT_EQ(s->read(named), 1);
    EXPECT_EQ(named.clipCount, 0);
}

// ---- Writing RLC trailers ----

CorrelationRecord written(double originX, double rotation = 12.5) {
    CorrelationRecord record;
    record.sourceName = "Image File";
    record.width = 640;
    record.height = 480;
    record.originX = originX;
    record.originY = 5400000.25;
    record.scaleX = record.scaleY = 1.5;
    record.pixelsPerUnitX = record.pixelsPerUnitY = 4;
    record.rotation = rotation;
    record.displayValue = 300;
    return record;
}

TEST_F(TrailerTest, WritesInPlaceWhenTheRecordSitsBeforeTheTrailer) {
    TrailerImageBuilder b(kDataSize);
    b.add(5, 3, polygonItems(25, 0, ByteOrder::Little));
    const uint32_t recordAt = b.add(2, 1, unnamedShort(placement(1, 2, 3)));
    const std::vector<uint8_t> old = b.bytes();
    store(old);
    for (double x : {452000.5, 452001.5}) {
        ASSERT_EQ(session("RLC", 1)->write(written(x)), 1);
        const std::vector<uint8_t> now = readBytesFile(image_);
        ASSERT_EQ(now.size(), old.size()) << "the file keeps its size";
        EXPECT_TRUE(std::equal(old.begin(), old.begin() + recordAt, now.begin()))
            << "no byte before the old record changes";
        CorrelationRecord back = wanted();
        back.width = 640;
        back.height = 480;
        ASSERT_EQ(read("RLC", back), 1);
        EXPECT_EQ(back.originX, x);
        EXPECT_EQ(back.originY, 5400000.25);
        EXPECT_EQ(back.scaleX, 1.5);
        EXPECT_EQ(back.pixelsPerUnitY, 4);
        EXPECT_EQ(back.rotation, 12.5);
        EXPECT_EQ(back.displayValue, 300);
        EXPECT_EQ(back.clipCount, 3) << "the clip boundaries' entry is kept";
    }
    // The record as laid out in the file: "MM", 0, height, width, then the
    // body, and the image path as its name.
    const std::vector<uint8_t> now = readBytesFile(image_);
    EXPECT_EQ(std::vector<uint8_t>(now.begin() + recordAt, now.begin() + recordAt + 8),
              (std::vector<uint8_t>{0x4D, 0x4D, 0, 0, 0xE0, 0x01, 0x80, 0x02}));
    EXPECT_EQ(std::string(now.begin() + recordAt + 64,
                          now.begin() + recordAt + 64 + static_cast<long>(image_.size())),
              image_);
}

TEST_F(TrailerTest, AppendsWhenPatchingCouldTouchOtherData) {
    TrailerImageBuilder followed(kDataSize);
    followed.add(2, 1, unnamedShort(placement(1, 2, 3)));
    followed.add(4, 1, shortBodyBytes(placement(5, 5, 5, "kept"), ByteOrder::Little));
    TrailerImageBuilder overlapping(kDataSize);
    overlapping.add(2, 1, unnamedShort(placement(1, 2, 3)));
    overlapping.entries()[0].length = kDataSize + 100; // the image data runs into the record
    TrailerImageBuilder noRecord(kDataSize);
    noRecord.add(4, 1, shortBodyBytes(placement(5, 5, 5, "kept"), ByteOrder::Little));
    // The record sits before the trailer, but a long record's entry comes
    // after its own: patched in place, its entry moves to the end.
    TrailerImageBuilder shadowed(kDataSize);
    shadowed.add(14, 1, unnamedLongRecordBytes(0x4949, 1, 1, {}, ByteOrder::Little));
    shadowed.add(2, 1, unnamedShort(placement(1, 2, 3)));
    std::swap(shadowed.entries()[1], shadowed.entries()[2]);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t growth;
        bool keepsNamed;
    } cases[] = {
        {"another record follows", followed.bytes(), 552, true},
        {"the image data overlaps", overlapping.bytes(), 552, false},
        {"no record yet", noRecord.bytes(), 552, true},
        {"a long record read after it", shadowed.bytes(), 0, false},
    };
    for (const auto& c : cases) {
        store(c.bytes);
        ASSERT_EQ(session("RLC", 1)->write(written(700)), 1) << c.name;
        const std::vector<uint8_t> now = readBytesFile(image_);
        ASSERT_EQ(now.size(), c.bytes.size() + c.growth) << c.name;
        const size_t unchanged = c.growth ? c.bytes.size() : c.bytes.size() - 552;
        EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.begin() + static_cast<long>(unchanged),
                               now.begin()))
            << c.name;
        CorrelationRecord back = wanted();
        ASSERT_EQ(read("RLC", back), 1) << c.name;
        EXPECT_EQ(back.originX, 700) << c.name;
        if (c.keepsNamed) {
            CorrelationRecord kept = wanted("kept");
            ASSERT_EQ(read("RLC", kept), 1);
            EXPECT_EQ(kept.originX, 5) << c.name;
        }
    }
}

TEST_F(TrailerTest, RefusedWritesLeaveTheFile) {
    TrailerImageBuilder full(kDataSize);
    for (int i = 0; i < 19; ++i)
        full.add(12, 0, {});
    TrailerImageBuilder kind3(kDataSize, 3);
    kind3.add(2, 1, unnamedShort(placement(1, 2, 3)));
    TrailerImageBuilder good(kDataSize);
    good.add(2, 1, unnamedShort(placement(1, 2, 3)));
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* format;
    } cases[] = {
        {"no trailer", std::vector<uint8_t>(4000, 9), "RLC"},
        {"shorter than a trailer", std::vector<uint8_t>(300, 9), "RLC"},
        {"twenty entries, none a short record", full.bytes(), "RLC"},
        {"unknown coding kind", kind3.bytes(), "RLC"},
        {"a QDS image", good.bytes(), "QDS"},
        {"a TIFF image", good.bytes(), "TIFF"},
    };
    for (const auto& c : cases) {
        store(c.bytes);
        EXPECT_EQ(session(c.format, 1)->write(written(1)), 0) << c.name;
        EXPECT_EQ(readBytesFile(image_), c.bytes) << c.name;
    }
}

TEST_F(TrailerTest, RightAnglesAndLongPathsRoundTrip) {
    TrailerImageBuilder b(kDataSize);
    b.add(2, 1, unnamedShort(placement(1, 2, 3)));
    TempFolder deep("corr_trailer_" + std::string(150, 'd'));
    image_ = deep.path("image.rlc");
    ASSERT_GE(image_.size(), 144u);
    for (double rotation : {0.0, 90.0, 180.0, 270.0}) {
        store(b.bytes());
        const CorrelationRecord record = written(452000.5, rotation);
        ASSERT_EQ(session("RLC", 1)->write(record), 1);
        CorrelationRecord back = wanted();
        back.width = record.width;
        back.height = record.height;
        ASSERT_EQ(read("RLC", back), 1);
        EXPECT_NEAR(back.originX, record.originX, 1e-9) << rotation;
        EXPECT_NEAR(back.originY, record.originY, 1e-9) << rotation;
        EXPECT_EQ(back.rotation, rotation);
    }
    const std::vector<uint8_t> now = readBytesFile(image_);
    const size_t nameAt = now.size() - 344 - 144;
    EXPECT_EQ(std::string(now.begin() + static_cast<long>(nameAt), now.end() - 344),
              image_.substr(0, 144));
}

TEST_F(TrailerTest, WriteLimited) {
    TrailerImageBuilder b(kDataSize);
    store(b.bytes());
    auto s = session("RLC");
    const auto limited = [&](auto change) {
        CorrelationRecord record = written(1);
        change(record);
        return s->set(CorrelationWriteLimited, &record);
    };
    EXPECT_EQ(limited([](CorrelationRecord&) {}), 0);
    EXPECT_EQ(limited([&](CorrelationRecord& r) { r.entryName = image_; }), 0);
    EXPECT_EQ(limited([](CorrelationRecord& r) { r.entryName = "named"; }), 1);
    EXPECT_EQ(limited([](CorrelationRecord& r) { r.pixelsPerUnitY = 2; }), 1);
    EXPECT_EQ(limited([](CorrelationRecord& r) { r.scaleY = 2; }), 1);
    EXPECT_EQ(limited([](CorrelationRecord& r) { r.groundUnits = 3; }), 1);
    EXPECT_EQ(limited([](CorrelationRecord& r) { r.colourFlag = 1; }), 1);
    EXPECT_EQ(limited([](CorrelationRecord& r) { r.contrastPercent = 10; }), 1);
    const CorrelationRecord plain = written(1);
    EXPECT_EQ(session("QDS")->set(CorrelationWriteLimited, &plain), 1);
}

} // namespace
