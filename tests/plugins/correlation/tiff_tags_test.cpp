// The "Image File" source of TIFF images: the private records directory and
// the GeoTIFF tags, in hand-laid classic and BigTIFF files of both byte
// orders.

#include "correlation_session.h"
#include "gdal_tools.h"
#include "stored_record_writer.h"
#include "tiff_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>

namespace {

using namespace correlation_test;

// Tag numbers of the private records directory and of the GeoTIFF tags. 33920 and 34264 are both
// read as a 4x4 matrix in the tests below, and kRasterTypeKey is a key inside the GeoKey
// directory, not a tag.
constexpr uint16_t kPrivateTag = 33535;
constexpr uint16_t kPixelScaleTag = 33550;
constexpr uint16_t kMatrixTag = 33920;
constexpr uint16_t kTiePointTag = 33922;
constexpr uint16_t kTransformationTag = 34264;
constexpr uint16_t kGeoKeyDirectoryTag = 34735;
constexpr uint16_t kRasterTypeKey = 1025;

const ByteOrder kOrders[] = {ByteOrder::Little, ByteOrder::Big};

const char* nameOf(ByteOrder order) {
    return order == ByteOrder::Little ? "little-endian" : "big-endian";
}

// Every byte order of both layouts.
struct TiffForm {
    ByteOrder order;
    TiffLayout layout;
    std::string name() const {
        return std::string(nameOf(order)) + (layout == TiffLayout::Big ? " BigTIFF" : " TIFF");
    }
};
// Covers classic and BigTIFF in each byte order, and the loops below repeat every check in all
// four.
const TiffForm kForms[] = {{ByteOrder::Little, TiffLayout::Classic},
                           {ByteOrder::Big, TiffLayout::Classic},
                           {ByteOrder::Little, TiffLayout::Big},
                           {ByteOrder::Big, TiffLayout::Big}};

// The fields are chosen so they show up in the read record: originX as given, originY 2000, and
// resolution 0.5, which appears as pixelsPerUnitX 0.5. Colour index 12 is the only non-zero entry
// of colourTable(), so the colour comes out as 200, 200, 200.
LongBodyFields longBody(double originX, const std::string& name = {}) {
    LongBodyFields body;
    body.originX = originX;
    body.originY = 2000;
    body.scale = 1;
    body.resolution = 0.5;
    body.gamma = 0.5;
    body.words[0] = 0;  // brightness
    body.words[3] = 0;  // flags
    body.words[5] = 12; // colour index
    body.name = name;
    return body;
}

// A TIFF whose private tag points to a records directory; record bodies
// are little-endian in either byte order of the file.
struct PrivateTiff {
    explicit PrivateTiff(ByteOrder order, TiffLayout layout = TiffLayout::Classic)
        : tiff(order, layout) {}
    // Places the record's bytes in the file as a block and keeps its type, item count and block
    // offset for the directory that bytes() writes later.
    void record(uint16_t type, uint32_t items, const std::vector<uint8_t>& bytes) {
        entries.push_back({type, items, tiff.block(bytes)});
    }
    // The private tag as a LONG, or as a LONG8 (BigTIFF).
    std::vector<uint8_t> bytes(uint16_t tagType = 4) {
        // Must follow every record() call, because the directory is built from entries as they
        // stand at this point. It is then placed in its own block, and the single private tag
        // value points to it.
        tiff.entry(
            {kPrivateTag, tagType, 1, tiff.block(privateDirectoryBytes(entries, tiff.order()))});
        return tiff.bytes();
    }
    TiffBuilder tiff;
    std::vector<PrivateEntryFields> entries;
};

// Only index 12 is set, matching longBody's colour index, so any other index would read as 0.
std::array<uint8_t, 256> colourTable() {
    std::array<uint8_t, 256> table{};
    table[12] = 200;
    return table;
}

class TiffTagsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every test needs the module's analyzer, so a module that failed to load stops the test
        // here and reports its error.
        ASSERT_TRUE(module_.ready()) << module_.error();
        image_ = folder_.path("image.tif");
    }
    std::unique_ptr<CorrelationSession> session(const std::vector<uint8_t>& bytes) {
        // Rewrites image_ with the given bytes before preparing a session on it as a TIFF, so each
        // call reads only its own file.
        writeBytesFile(image_, bytes);
        return preparedSession(module_.analyzer(), image_, "TIFF");
    }
    int read(const std::vector<uint8_t>& bytes, CorrelationRecord& record, bool* listed = nullptr) {
        // The tests expect 1 when the record was filled and 0 when it was not. When listed is
        // given, it reports whether the file got as far as being listed.
        return session(bytes)->listThenRead(record, listed);
    }
    static CorrelationRecord wanted(const std::string& entry = {}) {
        // Asks the "Image File" source for an entry. The 10 acts as the row count in the expected
        // origins below, as in 2000 + 1 * 4 - 10 * 4.
        return recordRequest("Image File", 20, 10, entry);
    }
    CorrelationNameList names(const std::vector<uint8_t>& bytes, int* result = nullptr) {
        auto s = session(bytes);
        // Lists the sources first, then asks for the entry names of the Image File source; when
        // result is given, it receives the call's status.
        s->sources();
        return s->entryNames("Image File", result);
    }

    CorrelationModule module_;
    TempFolder folder_{"corr_tiff"};
    std::string image_;
};

TEST_F(TiffTagsTest, PrivateDirectoryInEveryForm) {
    // Tag type 4 is LONG and 16 is LONG8, which only BigTIFF has, so classic forms skip type 16.
    const uint16_t kLong8 = 16;
    for (const TiffForm& form : kForms) {
        for (uint16_t tagType : {uint16_t{4}, kLong8}) {
            if (tagType == kLong8 && form.layout == TiffLayout::Classic)
                continue;
            const std::string where = form.name() + ", tag type " + std::to_string(tagType);
            PrivateTiff file(form.order, form.layout);
            // Record type 12 holds the colour block and type 14 the unnamed long record. Both
            // bodies stay little-endian whatever the file's byte order.
            file.record(12, 1, colourBlockBytes(1, colourTable(), ByteOrder::Little));
            file.record(14, 1,
                        unnamedLongRecordBytes(0x4949, 10, 20, longBody(1000), ByteOrder::Little));
            CorrelationRecord record = wanted();
            bool listed = false;
            ASSERT_EQ(read(file.bytes(tagType), record, &listed), 1) << where;
            EXPECT_TRUE(listed);
            EXPECT_EQ(record.originX, 1000) << where;
            EXPECT_EQ(record.originY, 2000) << where;
            EXPECT_EQ(record.pixelsPerUnitX, 0.5) << where;
            EXPECT_EQ(record.colourFlag, 1) << where;
            // Colour index 12 maps to 200 in the table, which gives three bytes of 200 and a
            // fourth byte of 255.
            EXPECT_EQ(std::vector<uint8_t>(record.colourBytes, record.colourBytes + 4),
                      (std::vector<uint8_t>{200, 200, 200, 255}));
            // Gamma 0.5 and brightness 0 fit to 50 and 20 (see the display
            // percentage tests).
            EXPECT_EQ(record.fadePercent, 50);
            EXPECT_EQ(record.contrastPercent, 20);
        }
    }
}

TEST_F(TiffTagsTest, NamedLongBodies) {
    for (ByteOrder order : kOrders) {
        PrivateTiff file(order);
        std::vector<uint8_t> bodies = longBodyBytes(longBody(1, "first"), ByteOrder::Little);
        const auto second = longBodyBytes(longBody(2, "second"), ByteOrder::Little);
        bodies.insert(bodies.end(), second.begin(), second.end());
        // Two named bodies sit in one type-18 record and a third in another. Names come out in
        // file order across the records, and a read by name picks the matching body.
        file.record(18, 2, bodies);
        file.record(18, 1, longBodyBytes(longBody(3, "third"), ByteOrder::Little));
        const auto bytes = file.bytes();
        EXPECT_EQ(names(bytes), (CorrelationNameList{"first", "second", "third"})) << nameOf(order);
        CorrelationRecord record = wanted("second");
        ASSERT_EQ(read(bytes, record), 1);
        EXPECT_EQ(record.originX, 2);
        EXPECT_EQ(record.colourFlag, 0) << "no colour block";
        // A name that matches no body still returns 1 but leaves the record as it was, which the
        // preset originX of 42 shows.
        record = wanted("nowhere");
        record.originX = 42;
        EXPECT_EQ(read(bytes, record), 1);
        EXPECT_EQ(record.originX, 42);
        // With no entry named, the image's own record is requested; only named bodies exist, so
        // the read returns 0.
        record = wanted();
        EXPECT_EQ(read(bytes, record), 0) << "no record of the image itself";
    }
}

// Named bodies are read one by one up to the match: an item count that runs
// past the end of the file fails only when no body inside matches.
TEST_F(TiffTagsTest, NamedBodiesWhoseCountRunsPastTheEnd) {
    for (ByteOrder order : kOrders) {
        PrivateTiff file(order);
        std::vector<uint8_t> bodies = longBodyBytes(longBody(1, "first"), ByteOrder::Little);
        const auto second = longBodyBytes(longBody(2, "second"), ByteOrder::Little);
        bodies.insert(bodies.end(), second.begin(), second.end());
        // The record claims 60000 items but holds only two bodies. A read by name stops at the
        // match, but listing the names needs every item, so it returns no names and a result of 0.
        file.record(18, 60000, bodies);
        const auto bytes = file.bytes();
        for (const auto& [name, x] : {std::pair{"first", 1.0}, std::pair{"second", 2.0}}) {
            CorrelationRecord record = wanted(name);
            ASSERT_EQ(read(bytes, record), 1) << name << ", " << nameOf(order);
            EXPECT_EQ(record.originX, x) << name << ", " << nameOf(order);
        }
        CorrelationRecord record = wanted("third");
        // "third" is in no body, so the search runs past the end of the file and fails.
        EXPECT_EQ(read(bytes, record), 0) << nameOf(order);
        int result = 1;
        EXPECT_TRUE(names(bytes, &result).empty()) << nameOf(order);
        EXPECT_EQ(result, 0) << nameOf(order);
    }
}

TEST_F(TiffTagsTest, ColourNeedsABlockWithItsFlag) {
    // The block's flag is copied whatever its value; the preset of 7 shows that the flag is
    // written even when it is 0.
    for (int16_t flag : {0, 1}) {
        PrivateTiff file(ByteOrder::Little);
        file.record(12, 1, colourBlockBytes(flag, colourTable(), ByteOrder::Little));
        LongBodyFields body = longBody(5);
        // Sets the flags word to 0x10 instead of 0. With the block's flag at 1, the fourth colour
        // byte comes out 0 rather than the 255 seen in PrivateDirectoryInEveryForm. With the flag
        // at 0, both percentages read 50.
        body.words[3] = 0x10;
        file.record(14, 1, unnamedLongRecordBytes(0x4949, 10, 20, body, ByteOrder::Little));
        CorrelationRecord record = wanted();
        record.colourFlag = 7;
        ASSERT_EQ(read(file.bytes(), record), 1);
        EXPECT_EQ(record.colourFlag, flag);
        if (flag) {
            EXPECT_EQ(record.colourBytes[3], 0);
        } else {
            EXPECT_EQ(record.fadePercent, 50);
            EXPECT_EQ(record.contrastPercent, 50);
        }
    }
}

TEST_F(TiffTagsTest, GeoTiffTags) {
    for (const TiffForm& form : kForms) {
        const ByteOrder order = form.order;
        TiffBuilder tiff(order, form.layout);
        // A pixel scale of (2, 4) gives 0.5 and 0.25 pixels per unit. The tie point puts raster
        // (3, 1) at (1000, 2000), so column 0 lies at 1000 - 3 * 2 = 994. The lower-left corner
        // sits 10 rows of 4 units below row 0, at 2000 + 1 * 4 - 10 * 4 = 1964.
        tiff.doubles(kPixelScaleTag, {2, 4, 0});
        tiff.doubles(kTiePointTag, {3, 1, 0, 1000, 2000, 0});
        CorrelationRecord record = wanted();
        // The preset ground units of 3 must come back as 0 once the tags place the image.
        record.groundUnits = 3;
        bool listed = false;
        ASSERT_EQ(read(tiff.bytes(), record, &listed), 1) << form.name();
        EXPECT_TRUE(listed);
        EXPECT_EQ(record.pixelsPerUnitX, 0.5);
        EXPECT_EQ(record.pixelsPerUnitY, 0.25);
        EXPECT_EQ(record.scaleX, 1);
        EXPECT_EQ(record.originX, 1000 - 3 * 2);
        EXPECT_EQ(record.originY, 2000 + 1 * 4 - 10 * 4);
        EXPECT_EQ(record.groundUnits, 0);
        int result = 0;
        // The tags give no entry names, yet the listing succeeds with a result of 1.
        EXPECT_TRUE(names(tiff.bytes(), &result).empty());
        EXPECT_EQ(result, 1);

        TiffBuilder tieOnly(order, form.layout);
        // With no pixel scale each pixel is one unit. Raster (0, 0) lies at (500, 600), so the
        // lower-left corner is at y 600 - 10.
        tieOnly.doubles(kTiePointTag, {0, 0, 0, 500, 600, 0});
        record = wanted();
        ASSERT_EQ(read(tieOnly.bytes(), record), 1);
        EXPECT_EQ(record.pixelsPerUnitX, 1);
        EXPECT_EQ(record.originX, 500);
        EXPECT_EQ(record.originY, 590);
    }
}

// The raster type key: with PixelIsPoint (2) the tie point names the
// centre of its pixel, so the image lies half a pixel up and left of where
// PixelIsArea (1, and the default) puts it. Key directories that do not
// hold the key plainly leave the default.
TEST_F(TiffTagsTest, RasterTypeKey) {
    // Version 1, revision 1.0, then the keys.
    const auto keys = [](std::vector<uint16_t> entries, uint16_t count) {
        // The count is passed apart from the entries so that cases can claim more or fewer keys
        // than they hold. Each key is four shorts: the key, the tag holding the value (0 for a
        // value stored in place), a count and the value.
        std::vector<uint16_t> values = {1, 1, 0, count};
        values.insert(values.end(), entries.begin(), entries.end());
        return values;
    };
    const uint16_t model = 1024; // GTModelTypeGeoKey, projected
    // Only a raster type of 2, stored in place and within the counted keys, moves the origin;
    // every other directory leaves PixelIsArea.
    const struct {
        const char* name;
        std::vector<uint16_t> directory; // empty: no key directory
        bool point;
    } cases[] = {
        {"no key directory", {}, false},
        {"PixelIsArea", keys({model, 0, 1, 1, kRasterTypeKey, 0, 1, 1}, 2), false},
        {"PixelIsPoint", keys({model, 0, 1, 1, kRasterTypeKey, 0, 1, 2}, 2), true},
        {"PixelIsPoint first", keys({kRasterTypeKey, 0, 1, 2, 3072, 0, 1, 32633}, 2), true},
        {"unknown raster type", keys({kRasterTypeKey, 0, 1, 7}, 1), false},
        {"raster type in another tag", keys({kRasterTypeKey, 34736, 1, 0}, 1), false},
        {"key beyond the key count", keys({model, 0, 1, 1, kRasterTypeKey, 0, 1, 2}, 1), false},
        {"key count beyond the tag", keys({model, 0, 1, 1, kRasterTypeKey, 0, 1}, 2), false},
        {"header only", keys({}, 0), false},
    };
    for (const TiffForm& form : kForms) {
        for (const auto& c : cases) {
            TiffBuilder tiff(form.order, form.layout);
            tiff.doubles(kPixelScaleTag, {2, 4, 0});
            tiff.doubles(kTiePointTag, {3, 1, 0, 1000, 2000, 0});
            if (!c.directory.empty())
                tiff.shorts(kGeoKeyDirectoryTag, c.directory);
            CorrelationRecord record = wanted();
            ASSERT_EQ(read(tiff.bytes(), record), 1) << c.name << ", " << form.name();
            // PixelIsPoint moves the tie point half a pixel: x becomes 1000 - 3.5 * 2 = 993 and y
            // becomes 2000 + 1.5 * 4 - 40 = 1966.
            const double shift = c.point ? 0.5 : 0;
            EXPECT_EQ(record.originX, 1000 - (3 + shift) * 2) << c.name << ", " << form.name();
            EXPECT_EQ(record.originY, 2000 + (1 + shift) * 4 - 10 * 4)
                << c.name << ", " << form.name();
            EXPECT_EQ(record.pixelsPerUnitX, 0.5) << c.name;
        }
        // A key directory whose values lie beyond the file, or in BigTIFF
        // whose size in bytes wraps round: the default.
        TiffBuilder damaged(form.order, form.layout);
        damaged.doubles(kTiePointTag, {0, 0, 0, 500, 600, 0});
        const bool big = form.layout == TiffLayout::Big;
        // A SHORT directory. In BigTIFF, 2^63 shorts take 2^64 bytes, which wraps to 0 in 64 bits;
        // in classic, 8 shorts at 0xFFFFFF00 lie past the end of the file. Either way, the tie
        // point still places the image with the default raster type.
        damaged.entry(
            {kGeoKeyDirectoryTag, 3, big ? uint64_t{1} << 63 : 8, big ? 16 : 0xFFFFFF00u});
        CorrelationRecord record = wanted();
        ASSERT_EQ(read(damaged.bytes(), record), 1) << form.name();
        EXPECT_EQ(record.originX, 500);
        // Without a pixel scale a pixel is one unit.
        TiffBuilder unitPixels(form.order, form.layout);
        unitPixels.doubles(kTiePointTag, {0, 0, 0, 500, 600, 0});
        unitPixels.shorts(kGeoKeyDirectoryTag, keys({kRasterTypeKey, 0, 1, 2}, 1));
        record = wanted();
        ASSERT_EQ(read(unitPixels.bytes(), record), 1) << form.name();
        // PixelIsPoint with one-unit pixels gives 500 - 0.5 for x and 600 + 0.5 - 10 for y.
        EXPECT_EQ(record.originX, 499.5);
        EXPECT_EQ(record.originY, 600.5 - 10);
    }
}

// Without a tie point the transformation matrix (either tag) places the
// image when it turns and scales the raster plane and nothing else. The
// rotated image 10 rows high lies with its lower-left corner at raster
// corner (0, 10); with PixelIsPoint raster positions name pixel centres.
TEST_F(TiffTagsTest, TransformationMatrix) {
    // Column step (0, 2), row step (3, 0): a quarter turn; the third row
    // all zero as GDAL writes it.
    const std::vector<double> quarter = {0, 3, 0, 1000, 2, 0, 0, 2000, 0, 0, 0, 0, 0, 0, 0, 1};
    // The quarter matrix is row-major: x = 3 * row + 1000 and y = 2 * column + 2000. This lambda
    // copies it with the listed indices replaced, where index 4 * r + c is row r, column c.
    const auto changed = [&](std::vector<std::pair<size_t, double>> values) {
        std::vector<double> m = quarter;
        for (const auto& [at, value] : values)
            m[at] = value;
        return m;
    };
    struct Placed {
        double x, y, rotation, pixelsPerUnitX, pixelsPerUnitY;
    };
    // Corner (0, 10) maps to x 3 * 10 + 1000 = 1030 and y 2000. Column steps of 2 units and row
    // steps of 3 units give 0.5 and 1/3 pixels per unit.
    const Placed quarterTurn{1030, 2000, 90, 0.5, 1.0 / 3};
    // A key directory holding one key: the raster type set to PixelIsPoint.
    const std::vector<uint16_t> pointKeys = {1, 1, 0, 1, kRasterTypeKey, 0, 1, 2};
    using Build = std::function<void(TiffBuilder&)>;
    // Each case gives a matrix, any extra tags, and the expected placement, or nullopt where the
    // read must fail. The half turn puts (0, 10) at (1000, 2030). With PixelIsPoint the corner is
    // raster (-0.5, 9.5), which lands at x 1028.5 and y 1999.
    const struct {
        const char* name;
        std::vector<double> matrix;
        Build more; // other tags beside the matrix
        std::optional<Placed> placed;
    } cases[] = {
        {"a quarter turn", quarter, {}, quarterTurn},
        {"an identity third row and column", changed({{10, 1}}), {}, quarterTurn},
        {"a half turn",
         {-2, 0, 0, 1000, 0, 3, 0, 2000, 0, 0, 0, 0, 0, 0, 0, 1},
         {},
         Placed{1000, 2030, 180, 0.5, 1.0 / 3}},
        {"north up",
         changed({{0, 2}, {1, 0}, {4, 0}, {5, -3}}),
         {},
         Placed{1000, 1970, 0, 0.5, 1.0 / 3}},
        {"PixelIsPoint", quarter, [&](TiffBuilder& t) { t.shorts(kGeoKeyDirectoryTag, pointKeys); },
         Placed{1028.5, 1999, 90, 0.5, 1.0 / 3}},
        {"a pixel scale beside it", quarter,
         [](TiffBuilder& t) {
             // When the matrix places the image, a pixel scale beside it is ignored, even though
             // its 7 differs from the matrix's steps.
             t.doubles(kPixelScaleTag, {7, 7, 0});
         },
         quarterTurn},
        {"a tie point tag of one value", quarter,
         [](TiffBuilder& t) { t.doubles(kTiePointTag, {5}); }, quarterTurn},
        {"a tie point beside it", quarter,
         [](TiffBuilder& t) {
             // When a tie point is present, it and the scale place the image as in GeoTiffTags at
             // (994, 1964), and the rotation keeps the preset 7.
             t.doubles(kPixelScaleTag, {2, 4, 0});
             t.doubles(kTiePointTag, {3, 1, 0, 1000, 2000, 0});
         },
         Placed{994, 1964, 7, 0.5, 0.25}}, // the rotation left as it was
        {"two tie points beside it", quarter,
         [](TiffBuilder& t) {
             // Two tie points make the read fail, even though the matrix alone would place the
             // image.
             t.doubles(kTiePointTag, {0, 0, 0, 1, 2, 0, 5, 5, 0, 3, 4, 0});
         },
         std::nullopt},
        {"a shear", changed({{0, 2}, {1, 1}, {4, 0}, {5, -3}}), {}, std::nullopt},
        {"a mirror", changed({{0, 2}, {1, 0}, {4, 0}, {5, 3}}), {}, std::nullopt},
        {"a z term in x", changed({{2, 0.5}}), {}, std::nullopt},
        {"a z term in y", changed({{6, 0.5}}), {}, std::nullopt},
        {"a z offset", changed({{11, 5}}), {}, std::nullopt},
        {"a z scale other than 0 or 1", changed({{10, 2}}), {}, std::nullopt},
        {"a perspective row", changed({{12, 1e-6}}), {}, std::nullopt},
        {"a fourth row scaled", changed({{15, 2}}), {}, std::nullopt},
        {"no pixel size", changed({{1, 0}, {4, 0}}), {}, std::nullopt},
        {"an origin that is not finite", changed({{3, std::nan("")}}), {}, std::nullopt},
        {"fifteen values",
         std::vector<double>(quarter.begin(), quarter.end() - 1),
         {},
         std::nullopt},
    };
    for (const TiffForm& form : kForms) {
        for (uint16_t tag : {kMatrixTag, kTransformationTag}) {
            for (const auto& c : cases) {
                const std::string where =
                    std::string(c.name) + ", tag " + std::to_string(tag) + ", " + form.name();
                TiffBuilder tiff(form.order, form.layout);
                tiff.doubles(tag, c.matrix);
                if (c.more)
                    c.more(tiff);
                CorrelationRecord record = wanted();
                // These presets must survive a failed read, and the rotation must also survive a
                // placement from a tie point.
                record.originX = 42;
                record.rotation = 7;
                bool listed = false;
                const int result = read(tiff.bytes(), record, &listed);
                // The file is listed in every case, whether or not the image is placed.
                EXPECT_TRUE(listed) << where;
                if (!c.placed) {
                    EXPECT_EQ(result, 0) << where;
                    EXPECT_EQ(record.originX, 42) << where;
                    continue;
                }
                ASSERT_EQ(result, 1) << where;
                EXPECT_NEAR(record.originX, c.placed->x, 1e-9) << where;
                EXPECT_NEAR(record.originY, c.placed->y, 1e-9) << where;
                EXPECT_NEAR(record.pixelsPerUnitX, c.placed->pixelsPerUnitX, 1e-12) << where;
                EXPECT_NEAR(record.pixelsPerUnitY, c.placed->pixelsPerUnitY, 1e-12) << where;
                // Every placed case expects scaleX 1 and groundUnits 0.
                EXPECT_EQ(record.scaleX, 1) << where;
                EXPECT_EQ(record.groundUnits, 0) << where;
                EXPECT_NEAR(record.rotation, c.placed->rotation, 1e-9) << where;
            }
        }
    }
}

TEST_F(TiffTagsTest, GeoTiffTagsThatAreNotRead) {
    // Builds a big-endian file, classic unless a layout is given.
    const auto file = [](auto build, TiffLayout layout = TiffLayout::Classic) {
        TiffBuilder tiff(ByteOrder::Big, layout);
        build(tiff);
        return tiff.bytes();
    };
    const auto bigFile = [&](auto build) { return file(build, TiffLayout::Big); };
    const std::vector<double> tie = {0, 0, 0, 500, 600, 0};
    // Each file holds tags the reader cannot use, so the read must return 0 while the file still
    // gets listed.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"two tie points", file([&](TiffBuilder& t) {
             t.doubles(kTiePointTag, {0, 0, 0, 1, 2, 0, 5, 5, 0, 3, 4, 0});
         })},
        {"no tie point", file([](TiffBuilder& t) {
             t.doubles(kPixelScaleTag, {1, 1, 0});
         })},
        {"a matrix only",
         file([](TiffBuilder& t) { t.doubles(kMatrixTag, std::vector<double>(16, 1.0)); })},
        {"a FLOAT pixel scale", file([&](TiffBuilder& t) {
             // Type 11 is FLOAT: three of them in 12 zero bytes are refused as a pixel scale, and
             // the read fails even though a tie point sits beside it.
             t.entry({kPixelScaleTag, 11, 3, t.block(std::vector<uint8_t>(12, 0))});
             t.doubles(kTiePointTag, tie);
         })},
        {"a pixel scale of two values", file([&](TiffBuilder& t) {
             t.doubles(kPixelScaleTag, {1, 1});
             t.doubles(kTiePointTag, tie);
         })},
        {"a pixel scale of 0", file([&](TiffBuilder& t) {
             t.doubles(kPixelScaleTag, {0, 1, 0});
             t.doubles(kTiePointTag, tie);
         })},
        {"tie points beyond the file", file([&](TiffBuilder& t) {
             // 0x20000000 doubles at offset 100 need 2^32 bytes, far beyond the file.
             t.entry({kTiePointTag, 12, 0x20000000, 100});
         })},
        {"a matrix beyond the file", file([&](TiffBuilder& t) {
             t.doubles(kTiePointTag, tie);
             // A matrix past the end of the file fails the read, although the tie point alone
             // would place the image.
             t.entry({kMatrixTag, 12, 16, 0xFFFFFF00u});
         })},
        {"a BigTIFF matrix beyond 32 bits", bigFile([&](TiffBuilder& t) {
             // An offset of 2^33 fits only BigTIFF's 64-bit offsets, and it lies beyond the file.
             t.entry({kTransformationTag, 12, 16, uint64_t{1} << 33});
         })},
        // 2^61 + 1 doubles: their size in bytes wraps round to 8.
        {"BigTIFF tie points whose size overflows", bigFile([&](TiffBuilder& t) {
             t.entry({kTiePointTag, 12, (uint64_t{1} << 61) + 1, 16});
         })},
    };
    for (const auto& c : cases) {
        CorrelationRecord record = wanted();
        record.originX = 42;
        bool listed = false;
        EXPECT_EQ(read(c.bytes, record, &listed), 0) << c.name;
        EXPECT_TRUE(listed) << c.name;
    }
}

TEST_F(TiffTagsTest, ThePrivateDirectoryWinsOverGeoTiffTags) {
    PrivateTiff file(ByteOrder::Big);
    file.tiff.doubles(kPixelScaleTag, {2, 2, 0});
    file.tiff.doubles(kTiePointTag, {0, 0, 0, 9, 9, 0});
    file.record(14, 1, unnamedLongRecordBytes(0x4949, 10, 20, longBody(77), ByteOrder::Little));
    file.record(18, 1, longBodyBytes(longBody(3, "named"), ByteOrder::Little));
    const auto bytes = file.bytes();
    CorrelationRecord record = wanted();
    ASSERT_EQ(read(bytes, record), 1);
    EXPECT_EQ(record.originX, 77);
    EXPECT_EQ(names(bytes), CorrelationNameList{"named"});
}

TEST_F(TiffTagsTest, FilesThatAreNotReadable) {
    const auto plain = [](ByteOrder order, uint16_t magic) {
        TiffBuilder tiff(order);
        tiff.doubles(kTiePointTag, {0, 0, 0, 9, 9, 0});
        tiff.magic(magic);
        return tiff.bytes();
    };
    std::vector<uint8_t> farDirectory = plain(ByteOrder::Little, 42);
    // Bytes 4 to 7 hold the little-endian directory offset; setting its lowest and highest bytes
    // pushes it to at least 0x7F0000F0.
    farDirectory[4] = 0xF0;
    farDirectory[7] = 0x7F;
    std::vector<uint8_t> truncated = plain(ByteOrder::Big, 42);
    // Cutting 20 bytes off the end leaves the directory short.
    truncated.resize(truncated.size() - 20);
    PrivateTiff farPrivate(ByteOrder::Little);
    // A type-14 record of only three bytes. The header and directory read, so the file is listed,
    // but the body is too short to read.
    farPrivate.record(14, 1, {1, 2, 3});
    std::vector<uint8_t> privateBytes = farPrivate.bytes();
    // A BigTIFF with a field of the header (at 4: offset size, at 6: zero,
    // at 8: directory offset) or the directory's entry count replaced by
    // `value`, or cut to `size` bytes.
    const auto bigTiff = [](ByteOrder order, std::optional<size_t> field, uint64_t value,
                            size_t size = SIZE_MAX) {
        TiffBuilder tiff(order, TiffLayout::Big);
        tiff.doubles(kTiePointTag, {0, 0, 0, 9, 9, 0});
        std::vector<uint8_t> bytes = tiff.bytes();
        uint64_t directoryAt = 0;
        // Reads the directory offset at bytes 8 to 15 in the file's byte order.
        for (size_t i = 0; i < 8; ++i)
            directoryAt |= uint64_t{bytes[order == ByteOrder::Little ? 8 + i : 15 - i]} << (8 * i);
        const size_t at = field.value_or(static_cast<size_t>(directoryAt));
        ByteWriter out(order);
        // Header fields before offset 8 are 16-bit words, while the directory offset and the
        // BigTIFF entry count are 64-bit.
        if (at < 8)
            out.word(static_cast<uint16_t>(value));
        else
            out.quadWord(value);
        const auto patch = out.take();
        std::copy(patch.begin(), patch.end(), bytes.begin() + static_cast<long>(at));
        bytes.resize(std::min(size, bytes.size()));
        return bytes;
    };
    // An empty position makes bigTiff patch the directory's entry count at directoryAt. 2^62
    // entries of 20 bytes each wrap their total size round to 0.
    const std::optional<size_t> count; // the entry count
    // Only the short record reaches the listing; every header or directory fault stops the file
    // before that point.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool listed;
    } cases[] = {
        {"43 with a classic header", plain(ByteOrder::Little, 43), false},
        {"43 with a big-endian classic header", plain(ByteOrder::Big, 43), false},
        {"BigTIFF offset size 4", bigTiff(ByteOrder::Little, 4, 4), false},
        {"BigTIFF, a word 1 after the offset size", bigTiff(ByteOrder::Big, 6, 1), false},
        {"BigTIFF header cut short", bigTiff(ByteOrder::Little, 4, 8, 12), false},
        {"BigTIFF directory beyond the file", bigTiff(ByteOrder::Big, 8, uint64_t{1} << 40), false},
        {"BigTIFF directory at the end of the offsets", bigTiff(ByteOrder::Little, 8, ~0ull),
         false},
        {"BigTIFF entry count beyond the file", bigTiff(ByteOrder::Big, count, 1u << 20), false},
        {"BigTIFF entry count whose size overflows",
         bigTiff(ByteOrder::Little, count, uint64_t{1} << 62), false},
        {"BigTIFF directory cut short",
         bigTiff(ByteOrder::Big, 4, 8, bigTiff(ByteOrder::Big, 4, 8).size() - 30), false},
        {"not 42", plain(ByteOrder::Big, 0x2A00), false},
        {"directory beyond the file", farDirectory, false},
        {"directory cut short", truncated, false},
        {"four bytes", {'I', 'I', 42, 0}, false},
        {"a record cut short", privateBytes, true},
    };
    for (const auto& c : cases) {
        CorrelationRecord record = wanted();
        // listed starts true so that a reader which never writes it cannot pass the cases that
        // expect false.
        bool listed = true;
        EXPECT_EQ(read(c.bytes, record, &listed), 0) << c.name;
        EXPECT_EQ(listed, c.listed) << c.name;
    }
}

// tiffdump, libtiff's own dumper, reads the hand-laid layout as intended.
TEST_F(TiffTagsTest, TiffdumpReadsTheHandLaidFiles) {
    // The test is skipped, not failed, where tiffdump is not installed.
    if (!haveTools({"tiffdump"}))
        GTEST_SKIP() << "libtiff-tools (tiffdump) is not installed";
    for (const TiffForm& form : kForms) {
        PrivateTiff file(form.order, form.layout);
        file.tiff.doubles(kTiePointTag, {0, 0, 0, 9, 9, 0});
        file.tiff.shorts(kGeoKeyDirectoryTag, {1, 1, 0, 0});
        file.record(14, 1, unnamedLongRecordBytes(0x4949, 10, 20, longBody(1), ByteOrder::Little));
        writeBytesFile(image_, file.bytes());
        std::string dump;
        ASSERT_EQ(runCommand("tiffdump " + shellQuoted(image_) + " 2>&1", &dump), 0) << dump;
        const bool little = form.order == ByteOrder::Little;
        const bool big = form.layout == TiffLayout::Big;
        EXPECT_NE(dump.find(little ? "<little-endian>" : "<big-endian>"), std::string::npos)
            << dump;
        EXPECT_NE(dump.find(big ? "<BigTIFF>" : "<ClassicTIFF>"), std::string::npos) << dump;
        // tiffdump's rendering of the key directory and tie point must match the tags as written,
        // in every layout.
        EXPECT_NE(dump.find("34735 (0x87af) SHORT (3) 4<1 1 0 0>"), std::string::npos) << dump;
        // The private tag must show as one LONG value, printed in decimal, derived from the last
        // record's block offset.
        const std::string privateLine =
            "33535 (0x82ff) LONG (4) 1<" + std::to_string(file.entries.back().offset + 264) + ">";
        EXPECT_NE(dump.find(privateLine), std::string::npos) << dump;
        EXPECT_NE(dump.find("33922 (0x8482) DOUBLE (12) 6<0 0 0 9 9 0>"), std::string::npos)
            << dump;
        // An ImageWidth of 1 as a SHORT shows that tiffdump also reads the builder's ordinary
        // image tags.
        EXPECT_NE(dump.find("ImageWidth (256) SHORT (3) 1<1>"), std::string::npos) << dump;
    }
}

} // namespace
