/*
 * Checks the helpers for stored records: layout descriptors give each record type's byte size and
 * drive byte swapping, decoders turn short and long bodies into fields, and apply functions copy
 * those fields into a CorrelationRecord, shifting the origin at right angles. Clip items are read
 * through a ClipBoundaryStore into boundaries that the record points at. The test-side writer
 * builds records in either byte order, so a swapped big-endian record can be compared byte for
 * byte with its little-endian twin.
 */
#include "clip_boundaries.h"
#include "stored_record_writer.h"
#include "stored_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

using namespace correlation;
using correlation_test::ByteOrder;

// Types that have a descriptor, with the byte size its layout covers; the types in the second loop
// have no descriptor.
TEST(LayoutDescriptors, CoverTheirRecordSizes) {
    const struct {
        int type;
        size_t size;
    } sizes[] = {{2, 208},  {3, 1032},  {4, 200},  {5, 168}, {6, 256},  {8, 208}, {10, 208},
                 {12, 258}, {13, 1028}, {14, 264}, {15, 88}, {18, 256}, {19, 770}};
    for (const auto& s : sizes)
        EXPECT_EQ(layoutSize(layoutDescriptor(s.type)), s.size) << "type " << s.type;
    for (int type : {0, 1, 7, 9, 11, 16, 17, 20, -1, 65535})
        EXPECT_EQ(layoutDescriptor(type), "") << "type " << type;
    // An empty descriptor covers 0 bytes, while each malformed one gives no size; the last fails
    // because its count exceeds any 64-bit size.
    EXPECT_EQ(layoutSize(""), 0u);
    EXPECT_FALSE(layoutSize("2x"));
    EXPECT_FALSE(layoutSize("ss3"));
    EXPECT_FALSE(layoutSize("99999999999999999999c"));
}

// The fixed seed gives the same bytes on every run.
TEST(LayoutDescriptors, SwappingTwiceRestoresEveryRecord) {
    std::mt19937 random(7);
    // Types without a descriptor swap 0 bytes; every record carries 16 spare bytes, so swapping
    // accepts a buffer longer than the layout.
    for (int type = 0; type < kLayoutTypes; ++type) {
        const size_t size = layoutSize(layoutDescriptor(type)).value_or(0);
        std::vector<uint8_t> record(size + 16);
        for (auto& b : record)
            b = static_cast<uint8_t>(random());
        const auto original = record;
        ASSERT_TRUE(swapRecord(record.data(), record.size(), type)) << type;
        ASSERT_TRUE(swapRecord(record.data(), record.size(), type)) << type;
        EXPECT_EQ(record, original) << "type " << type;
    }
}

TEST(LayoutDescriptors, SwappersReverseEachValue) {
    uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Each call works on the previous result: pairs become 2,1,4,3,...; then 2,1,4,3 reverses to
    // 3,4,1,2; then all eight bytes, 3,4,1,2,7,8,5,6, reverse to 6,5,8,7,2,1,4,3.
    swapShorts(bytes, 4);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8),
              (std::vector<uint8_t>{2, 1, 4, 3, 6, 5, 8, 7}));
    swapLongs(bytes, 2);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8),
              (std::vector<uint8_t>{3, 4, 1, 2, 7, 8, 5, 6}));
    swapDoubles(bytes, 1);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8),
              (std::vector<uint8_t>{6, 5, 8, 7, 2, 1, 4, 3}));
}

TEST(LayoutDescriptors, SwapStopsAtTheEndOfTheRecord) {
    std::vector<uint8_t> shortRecord(207, 0x11);
    // 207 bytes, one fewer than the 208 of a type 2 record, is refused.
    EXPECT_FALSE(swapRecord(shortRecord.data(), shortRecord.size(), UnnamedShortRecordType));
    uint8_t bytes[4] = {1, 2, 3, 4};
    // An unknown character ends the swap with false.
    EXPECT_FALSE(swapByLayout("s?s", bytes, sizeof bytes));
    EXPECT_EQ(bytes[0], 2); // swapped up to the bad character
    EXPECT_EQ(bytes[2], 3);
}

TEST(LayoutDescriptors, TypeTwoSwapConvertsNumbersAndLeavesTheName) {
    correlation_test::ShortBodyFields body;
    body.originX = 1234.5;
    body.originY = -77.25;
    body.scale = 2;
    body.resolution = 300;
    body.rotation = 12.5;
    body.words = {-1, 2, 3, 4, 300, 6};
    body.longValue = 0x01020304;
    body.name = "/images/sheet 12.rlc";
    // The same body in both byte orders; swapping the big-endian one must reproduce the
    // little-endian bytes exactly, so numbers are reversed and the name text is left alone.
    auto big = correlation_test::unnamedShortRecordBytes(0x4D4D, 480, 640, body, ByteOrder::Big);
    const auto little =
        correlation_test::unnamedShortRecordBytes(0x4D4D, 480, 640, body, ByteOrder::Little);
    ASSERT_EQ(big.size(), 208u);
    ASSERT_TRUE(swapRecord(big.data(), big.size(), UnnamedShortRecordType));
    EXPECT_EQ(big, little);
    // The body follows the kRecordWordsSize leading bytes, and words[4] = 300 comes back as
    // displayValue.
    const ShortBody decoded = decodeShortBody(little.data() + kRecordWordsSize);
    EXPECT_EQ(decoded.originX, 1234.5);
    EXPECT_EQ(decoded.originY, -77.25);
    EXPECT_EQ(decoded.rotation, 12.5);
    EXPECT_EQ(decoded.quarterTurns, 3);
    EXPECT_EQ(decoded.displayValue, 300);
    EXPECT_EQ(decoded.longValue, 0x01020304);
    EXPECT_EQ(decoded.name, "/images/sheet 12.rlc");
}

TEST(StoredBodies, NamesWithoutTerminatorKeepTheirFixedLength) {
    correlation_test::ShortBodyFields body;
    body.name = std::string(150, 'n');
    const auto bytes = correlation_test::shortBodyBytes(body, ByteOrder::Little);
    // The name field holds 144 bytes, so only that many come back when the name fills it and no
    // terminator fits.
    EXPECT_EQ(decodeShortBody(bytes.data()).name, std::string(144, 'n'));
}

class ApplyRecordTest : public ::testing::Test {
protected:
    // 200 by 100 pixels, which sets the extents used for the right-angle origin shifts.
    void SetUp() override {
        record_.width = 200;
        record_.height = 100;
    }
    CorrelationRecord record_;
};

TEST_F(ApplyRecordTest, ShortBodyFillsPlacementAndDisplayValue) {
    correlation_test::ShortBodyFields fields;
    fields.originX = 500;
    fields.originY = 600;
    fields.scale = 2;
    fields.resolution = 0; // stands for 1 pixel per unit
    fields.words[4] = 77;
    record_.colourFlag = 1;
    record_.groundUnits = GroundUnitsFeet;
    applyShortRecord(
        decodeShortBody(correlation_test::shortBodyBytes(fields, ByteOrder::Little).data()),
        record_);
    // Resolution 0 reads as 1 pixel per unit on both axes, and the single scale fills both scale
    // fields.
    EXPECT_EQ(record_.pixelsPerUnitX, 1.0);
    EXPECT_EQ(record_.pixelsPerUnitY, 1.0);
    EXPECT_EQ(record_.originX, 500);
    EXPECT_EQ(record_.originY, 600);
    EXPECT_EQ(record_.scaleX, 2);
    EXPECT_EQ(record_.scaleY, 2);
    // The ground units and colourFlag set beforehand are both reset by the short record.
    EXPECT_EQ(record_.groundUnits, GroundUnitsNotStated);
    EXPECT_EQ(record_.displayValue, 77);
    EXPECT_EQ(record_.colourFlag, 0);
}

TEST_F(ApplyRecordTest, RightAnglesShiftTheOrigin) {
    // Image 200 x 100 pixels, 2 pixels per unit, scale 1: 100 x 50 units.
    const struct {
        double rotation;
        int16_t quarterTurns;
        double expectedRotation, originX, originY;
    } cases[] = {
        {0, 0, 0, 10, 20},    {90, 0, 90, 60, 20}, {90, 1, 180, 110, 70},   {0, 2, 180, 110, 70},
        {0, 3, 270, 10, 120}, {45, 0, 45, 10, 20}, {89.5, 0, 89.5, 10, 20},
    };
    // At 90 degrees originX grows by the 50-unit height, 10 + 50 = 60; 180, reached as 90 plus one
    // quarter turn or as two quarter turns, grows both coordinates, to 110 and 70; at 270 originY
    // grows by the 100-unit width, to 120; 45 and 89.5 leave the origin unchanged.
    for (const auto& c : cases) {
        ShortBody body;
        body.originX = 10;
        body.originY = 20;
        body.scale = 1;
        body.resolution = 2;
        body.rotation = c.rotation;
        body.quarterTurns = c.quarterTurns;
        applyShortRecord(body, record_);
        EXPECT_EQ(record_.rotation, c.expectedRotation) << c.rotation << "+" << c.quarterTurns;
        EXPECT_EQ(record_.originX, c.originX) << c.rotation << "+" << c.quarterTurns;
        EXPECT_EQ(record_.originY, c.originY) << c.rotation << "+" << c.quarterTurns;
    }
}

TEST_F(ApplyRecordTest, LongBodyKeepsAZeroResolutionAndTheDisplayValue) {
    correlation_test::LongBodyFields fields;
    fields.originX = 1;
    fields.originY = 2;
    fields.resolution = 0;
    fields.rotation = 10;
    fields.words = {0, 0, 1, 0x10, 0, 5, 0};
    fields.name = "named";
    const LongBody body =
        decodeLongBody(correlation_test::longBodyBytes(fields, ByteOrder::Little).data());
    // quarterTurns, flags and colourIndex come from words 2, 3 and 5.
    EXPECT_EQ(body.quarterTurns, 1);
    EXPECT_EQ(body.flags, 0x10);
    EXPECT_EQ(body.colourIndex, 5);
    EXPECT_EQ(body.name, "named");
    record_.displayValue = 99;
    applyLongRecord(body, record_);
    // Unlike the short record, resolution 0 stays 0; rotation 10 plus one quarter turn gives 100,
    // and displayValue keeps the 99 set beforehand.
    EXPECT_EQ(record_.pixelsPerUnitX, 0);
    EXPECT_EQ(record_.rotation, 100);
    EXPECT_EQ(record_.displayValue, 99);
}

class ClipBoundaryTest : public ::testing::Test {
protected:
    static std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> bytes;
        for (const auto& part : parts)
            bytes.insert(bytes.end(), part.begin(), part.end());
        return bytes;
    }
    // Values A to T are 10, 20, ... 200, so each output value shows which field it came from.
    static std::vector<uint8_t> item(uint8_t kind, uint8_t flag, int16_t count = 0) {
        correlation_test::ClipItemFields fields;
        fields.kind = kind;
        fields.flag = flag;
        fields.count = count;
        for (int i = 0; i < 20; ++i)
            fields.values[static_cast<size_t>(i)] = 10.0 * (i + 1); // A = 10, B = 20, ...
        return correlation_test::clipItemBytes(fields, ByteOrder::Little);
    }
    bool read(const std::vector<uint8_t>& bytes) {
        // The item count is the byte count divided by kClipItemSize, so a partial trailing item is
        // ignored.
        return readClipBoundaries(bytes.data(), bytes.size() / kClipItemSize, store_, record_);
    }

    ClipBoundaryStore store_;
    CorrelationRecord record_;
};

TEST_F(ClipBoundaryTest, RectangleAndCurveForms) {
    // Item kinds 0, 2, 3 and 4: a rectangle and three curve forms.
    ASSERT_TRUE(read(join({item(0, 4), item(2, 0), item(3, 4), item(4, 0)})));
    ASSERT_EQ(record_.clipCount, 4);
    const ClipBoundary* b = record_.clipBoundaries;
    // Kind 0 gives shape 0 with four corners built from A to D and z 0; flag 4 marks the boundary
    // inside and flag 0 does not.
    EXPECT_EQ(b[0].shape, 0);
    EXPECT_EQ(b[0].inside, 1);
    ASSERT_EQ(b[0].pointCount, 4);
    const double corners[4][2] = {
        {10, 40}, {30, 40}, {30, 20}, {10, 20}}; // (A,D) (C,D) (C,B) (A,B)
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(b[0].points[p].x, corners[p][0]);
        EXPECT_EQ(b[0].points[p].y, corners[p][1]);
        EXPECT_EQ(b[0].points[p].z, 0);
    }
    // Kinds 2 to 4 give shapes 1 to 3. Each takes A, B and a 0; kind 2 then takes C, kind 3 takes
    // D and C, and kind 4 takes D, C, E and F.
    EXPECT_EQ(b[1].shape, 1);
    EXPECT_EQ(b[1].inside, 0);
    EXPECT_EQ(std::vector<double>(b[1].values, b[1].values + 4),
              (std::vector<double>{10, 20, 0, 30}));
    EXPECT_EQ(b[2].shape, 2);
    EXPECT_EQ(std::vector<double>(b[2].values, b[2].values + 5),
              (std::vector<double>{10, 20, 0, 40, 30}));
    EXPECT_EQ(b[3].shape, 3);
    EXPECT_EQ(std::vector<double>(b[3].values, b[3].values + 7),
              (std::vector<double>{10, 20, 0, 40, 30, 50, 60}));
}

TEST_F(ClipBoundaryTest, PolygonSpreadOverContinuations) {
    // The three polygon items give three boundary slots; only the first holds the 25 points and
    // the other two hold none, so the following rectangle is the fourth boundary.
    ASSERT_TRUE(read(join({correlation_test::polygonItems(25, 4, ByteOrder::Little), item(0, 0)})));
    ASSERT_EQ(record_.clipCount, 4);
    const ClipBoundary* b = record_.clipBoundaries;
    ASSERT_EQ(b[0].pointCount, 25);
    for (int p = 0; p < 25; ++p) {
        EXPECT_EQ(b[0].points[p].x, 100.0 + p);
        EXPECT_EQ(b[0].points[p].y, 200.0 + p);
    }
    EXPECT_EQ(b[1].pointCount, 0);
    EXPECT_EQ(b[2].pointCount, 0);
    EXPECT_EQ(b[3].pointCount, 4); // the rectangle after the polygon is read normally
}

// In these cases a first polygon item holds at most 10 points, and the rest must come from
// continuation items of kind 1 with flag 6; when the chain breaks, the points gathered so far are
// kept.
TEST_F(ClipBoundaryTest, BrokenPolygonsStopWithThePointsTheyHave) {
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<int32_t> pointCounts;
    } cases[] = {
        {"items run out", item(1, 0, 25), {10}},
        {"continuation without points",
         join({item(1, 0, 25), item(1, 6, 0), item(1, 6, 10)}),
         {10, 0, 0}},
        {"next item is no continuation", join({item(1, 0, 15), item(0, 4)}), {10, 4}},
        {"negative count", item(1, 0, -3), {0}},
        {"continuation longer than the rest", join({item(1, 0, 12), item(1, 6, 10)}), {12, 0}},
        {"flag 2 stays empty", join({item(0, 2), item(7, 0)}), {0, 0}},
        {"lone continuation stays empty", item(1, 6, 5), {0}},
    };
    // Every case still reads successfully, with one boundary per item.
    for (const auto& c : cases) {
        ASSERT_TRUE(read(c.bytes)) << c.name;
        ASSERT_EQ(record_.clipCount, static_cast<int32_t>(c.pointCounts.size())) << c.name;
        for (size_t i = 0; i < c.pointCounts.size(); ++i)
            EXPECT_EQ(record_.clipBoundaries[i].pointCount, c.pointCounts[i]) << c.name << " " << i;
    }
}

// An empty read after two rectangles leaves no boundaries and a null array, rather than the old
// ones.
TEST_F(ClipBoundaryTest, ANewReadReplacesTheArray) {
    ASSERT_TRUE(read(join({item(0, 4), item(0, 4)})));
    ASSERT_TRUE(read({}));
    EXPECT_EQ(record_.clipCount, 0);
    EXPECT_EQ(record_.clipBoundaries, nullptr);
}

} // namespace
