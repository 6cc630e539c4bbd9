// The "Image File" source of TIFF images: the private records directory and
// the GeoTIFF tags, in hand-laid files of both byte orders.

#include "correlation_session.h"
#include "gdal_tools.h"
#include "stored_record_writer.h"
#include "tiff_writer.h"

#include <gtest/gtest.h>

namespace {

using namespace correlation_test;

constexpr uint16_t kPrivateTag = 33535;
constexpr uint16_t kPixelScaleTag = 33550;
constexpr uint16_t kMatrixTag = 33920;
constexpr uint16_t kTiePointTag = 33922;
constexpr uint16_t kGeoKeyDirectoryTag = 34735;
constexpr uint16_t kRasterTypeKey = 1025;

const ByteOrder kOrders[] = {ByteOrder::Little, ByteOrder::Big};

const char* nameOf(ByteOrder order) {
    return order == ByteOrder::Little ? "little-endian" : "big-endian";
}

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
    explicit PrivateTiff(ByteOrder order) : tiff(order) {}
    void record(uint16_t type, uint32_t items, const std::vector<uint8_t>& bytes) {
        entries.push_back({type, items, tiff.block(bytes)});
    }
    std::vector<uint8_t> bytes() {
        tiff.longValue(kPrivateTag, tiff.block(privateDirectoryBytes(entries, tiff.order())));
        return tiff.bytes();
    }
    TiffBuilder tiff;
    std::vector<PrivateEntryFields> entries;
};

std::array<uint8_t, 256> colourTable() {
    std::array<uint8_t, 256> table{};
    table[12] = 200;
    return table;
}

class TiffTagsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module_.ready()) << module_.error();
        image_ = folder_.path("image.tif");
    }
    std::unique_ptr<CorrelationSession> session(const std::vector<uint8_t>& bytes) {
        writeBytesFile(image_, bytes);
        return preparedSession(module_.analyzer(), image_, "TIFF");
    }
    int read(const std::vector<uint8_t>& bytes, CorrelationRecord& record, bool* listed = nullptr) {
        return session(bytes)->listThenRead(record, listed);
    }
    static CorrelationRecord wanted(const std::string& entry = {}) {
        return recordRequest("Image File", 20, 10, entry);
    }
    CorrelationNameList names(const std::vector<uint8_t>& bytes, int* result = nullptr) {
        auto s = session(bytes);
        s->sources();
        return s->entryNames("Image File", result);
    }

    CorrelationModule module_;
    TempFolder folder_{"corr_tiff"};
    std::string image_;
};

TEST_F(TiffTagsTest, PrivateDirectoryInBothByteOrders) {
    for (ByteOrder order : kOrders) {
        PrivateTiff file(order);
        file.record(12, 1, colourBlockBytes(1, colourTable(), ByteOrder::Little));
        file.record(14, 1,
                    unnamedLongRecordBytes(0x4949, 10, 20, longBody(1000), ByteOrder::Little));
        CorrelationRecord record = wanted();
        bool listed = false;
        ASSERT_EQ(read(file.bytes(), record, &listed), 1) << nameOf(order);
        EXPECT_TRUE(listed);
        EXPECT_EQ(record.originX, 1000) << nameOf(order);
        EXPECT_EQ(record.originY, 2000) << nameOf(order);
        EXPECT_EQ(record.pixelsPerUnitX, 0.5) << nameOf(order);
        EXPECT_EQ(record.colourFlag, 1) << nameOf(order);
        EXPECT_EQ(std::vector<uint8_t>(record.colourBytes, record.colourBytes + 4),
                  (std::vector<uint8_t>{200, 200, 200, 255}));
        // Gamma 0.5 and brightness 0 fit to 50 and 20 (see the display
        // percentage tests).
        EXPECT_EQ(record.fadePercent, 50);
        EXPECT_EQ(record.contrastPercent, 20);
    }
}

TEST_F(TiffTagsTest, NamedLongBodies) {
    for (ByteOrder order : kOrders) {
        PrivateTiff file(order);
        std::vector<uint8_t> bodies = longBodyBytes(longBody(1, "first"), ByteOrder::Little);
        const auto second = longBodyBytes(longBody(2, "second"), ByteOrder::Little);
        bodies.insert(bodies.end(), second.begin(), second.end());
        file.record(18, 2, bodies);
        file.record(18, 1, longBodyBytes(longBody(3, "third"), ByteOrder::Little));
        const auto bytes = file.bytes();
        EXPECT_EQ(names(bytes), (CorrelationNameList{"first", "second", "third"})) << nameOf(order);
        CorrelationRecord record = wanted("second");
        ASSERT_EQ(read(bytes, record), 1);
        EXPECT_EQ(record.originX, 2);
        EXPECT_EQ(record.colourFlag, 0) << "no colour block";
        record = wanted("nowhere");
        record.originX = 42;
        EXPECT_EQ(read(bytes, record), 1);
        EXPECT_EQ(record.originX, 42);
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
        file.record(18, 60000, bodies);
        const auto bytes = file.bytes();
        for (const auto& [name, x] : {std::pair{"first", 1.0}, std::pair{"second", 2.0}}) {
            CorrelationRecord record = wanted(name);
            ASSERT_EQ(read(bytes, record), 1) << name << ", " << nameOf(order);
            EXPECT_EQ(record.originX, x) << name << ", " << nameOf(order);
        }
        CorrelationRecord record = wanted("third");
        EXPECT_EQ(read(bytes, record), 0) << nameOf(order);
        int result = 1;
        EXPECT_TRUE(names(bytes, &result).empty()) << nameOf(order);
        EXPECT_EQ(result, 0) << nameOf(order);
    }
}

TEST_F(TiffTagsTest, ColourNeedsABlockWithItsFlag) {
    for (int16_t flag : {0, 1}) {
        PrivateTiff file(ByteOrder::Little);
        file.record(12, 1, colourBlockBytes(flag, colourTable(), ByteOrder::Little));
        LongBodyFields body = longBody(5);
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
    for (ByteOrder order : kOrders) {
        TiffBuilder tiff(order);
        tiff.doubles(kPixelScaleTag, {2, 4, 0});
        tiff.doubles(kTiePointTag, {3, 1, 0, 1000, 2000, 0});
        CorrelationRecord record = wanted();
        record.groundUnits = 3;
        bool listed = false;
        ASSERT_EQ(read(tiff.bytes(), record, &listed), 1) << nameOf(order);
        EXPECT_TRUE(listed);
        EXPECT_EQ(record.pixelsPerUnitX, 0.5);
        EXPECT_EQ(record.pixelsPerUnitY, 0.25);
        EXPECT_EQ(record.scaleX, 1);
        EXPECT_EQ(record.originX, 1000 - 3 * 2);
        EXPECT_EQ(record.originY, 2000 + 1 * 4 - 10 * 4);
        EXPECT_EQ(record.groundUnits, 0);
        int result = 0;
        EXPECT_TRUE(names(tiff.bytes(), &result).empty());
        EXPECT_EQ(result, 1);

        TiffBuilder tieOnly(order);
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
        std::vector<uint16_t> values = {1, 1, 0, count};
        values.insert(values.end(), entries.begin(), entries.end());
        return values;
    };
    const uint16_t model = 1024; // GTModelTypeGeoKey, projected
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
    for (ByteOrder order : kOrders) {
        for (const auto& c : cases) {
            TiffBuilder tiff(order);
            tiff.doubles(kPixelScaleTag, {2, 4, 0});
            tiff.doubles(kTiePointTag, {3, 1, 0, 1000, 2000, 0});
            if (!c.directory.empty())
                tiff.shorts(kGeoKeyDirectoryTag, c.directory);
            CorrelationRecord record = wanted();
            ASSERT_EQ(read(tiff.bytes(), record), 1) << c.name << ", " << nameOf(order);
            const double shift = c.point ? 0.5 : 0;
            EXPECT_EQ(record.originX, 1000 - (3 + shift) * 2) << c.name << ", " << nameOf(order);
            EXPECT_EQ(record.originY, 2000 + (1 + shift) * 4 - 10 * 4)
                << c.name << ", " << nameOf(order);
            EXPECT_EQ(record.pixelsPerUnitX, 0.5) << c.name;
        }
        // A key directory whose values lie beyond the file: the default.
        TiffBuilder damaged(order);
        damaged.doubles(kTiePointTag, {0, 0, 0, 500, 600, 0});
        damaged.entry({kGeoKeyDirectoryTag, 3, 8, 0xFFFFFF00u});
        CorrelationRecord record = wanted();
        ASSERT_EQ(read(damaged.bytes(), record), 1) << nameOf(order);
        EXPECT_EQ(record.originX, 500);
        // Without a pixel scale a pixel is one unit.
        TiffBuilder unitPixels(order);
        unitPixels.doubles(kTiePointTag, {0, 0, 0, 500, 600, 0});
        unitPixels.shorts(kGeoKeyDirectoryTag, keys({kRasterTypeKey, 0, 1, 2}, 1));
        record = wanted();
        ASSERT_EQ(read(unitPixels.bytes(), record), 1) << nameOf(order);
        EXPECT_EQ(record.originX, 499.5);
        EXPECT_EQ(record.originY, 600.5 - 10);
    }
}

TEST_F(TiffTagsTest, GeoTiffTagsThatAreNotRead) {
    const auto file = [](auto build) {
        TiffBuilder tiff(ByteOrder::Big);
        build(tiff);
        return tiff.bytes();
    };
    const std::vector<double> tie = {0, 0, 0, 500, 600, 0};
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
             t.entry({kTiePointTag, 12, 0x20000000, 100});
         })},
        {"a matrix beyond the file", file([&](TiffBuilder& t) {
             t.doubles(kTiePointTag, tie);
             t.entry({kMatrixTag, 12, 16, 0xFFFFFF00u});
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
    farDirectory[4] = 0xF0;
    farDirectory[7] = 0x7F;
    std::vector<uint8_t> truncated = plain(ByteOrder::Big, 42);
    truncated.resize(truncated.size() - 20);
    PrivateTiff farPrivate(ByteOrder::Little);
    farPrivate.record(14, 1, {1, 2, 3});
    std::vector<uint8_t> privateBytes = farPrivate.bytes();
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool listed;
    } cases[] = {
        {"BigTIFF", plain(ByteOrder::Little, 43), false},
        {"big-endian BigTIFF", plain(ByteOrder::Big, 43), false},
        {"not 42", plain(ByteOrder::Big, 0x2A00), false},
        {"directory beyond the file", farDirectory, false},
        {"directory cut short", truncated, false},
        {"four bytes", {'I', 'I', 42, 0}, false},
        {"a record cut short", privateBytes, true},
    };
    for (const auto& c : cases) {
        CorrelationRecord record = wanted();
        bool listed = true;
        EXPECT_EQ(read(c.bytes, record, &listed), 0) << c.name;
        EXPECT_EQ(listed, c.listed) << c.name;
    }
}

// tiffdump, libtiff's own dumper, reads the hand-laid layout as intended.
TEST_F(TiffTagsTest, TiffdumpReadsTheHandLaidFiles) {
    if (!haveTools({"tiffdump"}))
        GTEST_SKIP() << "libtiff-tools (tiffdump) is not installed";
    for (ByteOrder order : kOrders) {
        PrivateTiff file(order);
        file.tiff.doubles(kTiePointTag, {0, 0, 0, 9, 9, 0});
        file.record(14, 1, unnamedLongRecordBytes(0x4949, 10, 20, longBody(1), ByteOrder::Little));
        writeBytesFile(image_, file.bytes());
        std::string dump;
        ASSERT_EQ(runCommand("tiffdump " + shellQuoted(image_) + " 2>&1", &dump), 0) << dump;
        EXPECT_NE(dump.find(order == ByteOrder::Little ? "<little-endian>" : "<big-endian>"),
                  std::string::npos)
            << dump;
        const std::string privateLine =
            "33535 (0x82ff) LONG (4) 1<" + std::to_string(file.entries.back().offset + 264) + ">";
        EXPECT_NE(dump.find(privateLine), std::string::npos) << dump;
        EXPECT_NE(dump.find("33922 (0x8482) DOUBLE (12) 6<0 0 0 9 9 0>"), std::string::npos)
            << dump;
        EXPECT_NE(dump.find("ImageWidth (256) SHORT (3) 1<1>"), std::string::npos) << dump;
    }
}

} // namespace
