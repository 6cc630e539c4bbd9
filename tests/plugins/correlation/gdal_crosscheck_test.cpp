// Georeferencing read by the plug-in against GDAL's reading of the same
// files, for files GDAL wrote and files the test wrote.

#include "correlation_session.h"
#include "file_bytes.h"
#include "gdal_geotiffs.h"
#include "gdal_tools.h"
#include "text_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

using correlation_test::GdalGeoInfo;

class GdalCrossCheckTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        toolsPresent_ = haveTools({"gdalinfo", "gdal_create", "gdal_translate"});
        if (toolsPresent_) {
            templateFolder_ = std::make_unique<TempFolder>("corr_gdal_template");
            templateTiff_ = templateFolder_->path("plain.tif");
            runCommand("gdal_create -q -of GTiff -outsize " + std::to_string(kWidth) + " " +
                       std::to_string(kHeight) + " -bands 1 " + shellQuoted(templateTiff_));
        }
    }
    static void TearDownTestSuite() { templateFolder_.reset(); }

    void SetUp() override {
        if (!toolsPresent_)
            GTEST_SKIP() << "gdal-bin (gdalinfo, gdal_create, gdal_translate) is not installed";
        ASSERT_TRUE(module_.ready()) << module_.error();
    }

    // An image without georeferencing of its own, so GDAL reads companions.
    std::string plainTiff(const std::string& name) const {
        const std::string path = folder_.path(name);
        std::filesystem::copy_file(templateTiff_, path,
                                   std::filesystem::copy_options::overwrite_existing);
        return path;
    }
    std::string gdal(const std::string& arguments) const {
        EXPECT_EQ(runCommand(arguments + " 2>&1"), 0) << arguments;
        return arguments;
    }

    // The plug-in's record of the image, from its first source.
    CorrelationRecord ours(const std::string& image, const char* format) {
        const auto s = preparedSession(module_.analyzer(), image, format);
        const CorrelationNameList sources = s->sources();
        EXPECT_FALSE(sources.empty()) << image;
        if (sources.empty())
            return recordRequest("", kWidth, kHeight);
        CorrelationRecord record = recordRequest(sources.front(), kWidth, kHeight, image);
        EXPECT_EQ(s->read(record), 1) << image;
        return record;
    }

    // The plug-in's record of the image from its first source; nothing
    // when it finds none.
    std::optional<CorrelationRecord> oursIfPlaced(const std::string& image, const char* format) {
        const auto s = preparedSession(module_.analyzer(), image, format);
        const CorrelationNameList sources = s->sources();
        if (sources.empty())
            return std::nullopt;
        CorrelationRecord record = recordRequest(sources.front(), kWidth, kHeight, image);
        EXPECT_EQ(s->read(record), 1) << image;
        return record;
    }

    // Both place the image, in the same place, or neither does.
    void expectAsGdal(const std::string& image, const char* format, const std::string& where) {
        const auto info = correlation_test::gdalGeoInfo(image);
        const auto record = oursIfPlaced(image, format);
        ASSERT_EQ(record.has_value(), info.has_value()) << where << ": placed by GDAL or us";
        if (info)
            expectSamePlacement(*record, *info, where);
    }

    static void expectSamePlacement(const CorrelationRecord& record, const GdalGeoInfo& info,
                                    const std::string& where) {
        const auto& gt = info.geoTransform;
        EXPECT_NEAR(record.originX, info.lowerLeftX, 1e-6) << where;
        EXPECT_NEAR(record.originY, info.lowerLeftY, 1e-6) << where;
        EXPECT_NEAR(1 / record.pixelsPerUnitX, std::hypot(gt[1], gt[4]), 1e-9) << where;
        EXPECT_NEAR(1 / record.pixelsPerUnitY, std::hypot(gt[2], gt[5]), 1e-9) << where;
        const double gdalRotation = std::atan2(gt[4], gt[1]) * 57.29577951308232;
        EXPECT_NEAR(std::remainder(record.rotation - gdalRotation, 360), 0, 1e-7) << where;
    }

    static constexpr int kWidth = 20;
    static constexpr int kHeight = 10;
    static inline bool toolsPresent_ = false;
    static inline std::unique_ptr<TempFolder> templateFolder_;
    static inline std::string templateTiff_;
    CorrelationModule module_;
    TempFolder folder_{"corr_gdal"};
};

TEST_F(GdalCrossCheckTest, WorldFilesWrittenByGdal) {
    const std::string tiff = folder_.path("north.tif");
    gdal("gdal_create -q -of GTiff -outsize 20 10 -bands 1 -a_ullr 1000 2100 1040 2080 "
         "-co TFW=YES " +
         shellQuoted(tiff));
    const std::string png = folder_.path("north.png"); // writes north.wld
    gdal("gdal_translate -q -of PNG -co WORLDFILE=YES " + shellQuoted(tiff) + " " +
         shellQuoted(png));

    // 2 x 2 units a pixel, turned by 30 degrees about the upper-left corner.
    const std::string vrt = folder_.path("turned.vrt");
    writeFileBytes(vrt, "<VRTDataset rasterXSize=\"20\" rasterYSize=\"10\"><GeoTransform>1000, "
                        "1.7320508075688772, 1.0, 2100, 1.0, -1.7320508075688772</GeoTransform>"
                        "<VRTRasterBand dataType=\"Byte\" band=\"1\"/></VRTDataset>");
    const std::string turned = folder_.path("turned.tif");
    gdal("gdal_translate -q -co TFW=YES " + shellQuoted(vrt) + " " + shellQuoted(turned));

    const struct {
        std::string image;
        const char* format;
    } cases[] = {{tiff, "TIFF"}, {png, "PNG"}, {turned, "TIFF"}};
    for (const auto& c : cases) {
        const auto info = correlation_test::gdalGeoInfo(c.image);
        ASSERT_TRUE(info) << c.image;
        expectSamePlacement(ours(c.image, c.format), *info, c.image);
    }
}

TEST_F(GdalCrossCheckTest, RotatedWorldFilesWrittenByTheTest) {
    const struct { double sizeX, sizeY, degrees; } cases[] = {{2, 3, 30}, {4, 4, 250}};
    for (const auto& c : cases) {
        const std::string image = plainTiff("test.tif");
        const double a = c.degrees * M_PI / 180;
        writeFileBytes(folder_.path("test.tfw"),
                       correlation_test::worldFileText(
                           c.sizeX * std::cos(a), c.sizeX * std::sin(a), c.sizeY * std::sin(a),
                           -c.sizeY * std::cos(a), 452000.5, 5410000.25));
        const auto info = correlation_test::gdalGeoInfo(image);
        ASSERT_TRUE(info);
        expectSamePlacement(ours(image, "TIFF"), *info, "rotation " + std::to_string(c.degrees));
    }
}

// World files as localized programs write them, with decimal commas, and
// world files that place nothing: the plug-in reads what GDAL reads and
// refuses what GDAL refuses.
TEST_F(GdalCrossCheckTest, WorldFilesGdalReadsOrRefuses) {
    const struct {
        const char* name;
        std::string text;
        bool placed;
    } cases[] = {
        {"decimal commas", "0,25\n0\n0\n-0,5\n452000,125\n5410000,75\n", true},
        {"decimal commas, CR LF", "0,25\r\n0,0\r\n0,0\r\n-0,25\r\n1000,5\r\n2000,5\r\n", true},
        {"points and commas mixed", "0.25\n0\n0\n-0,25\n1000.5\n2000,5\n", true},
        {"scale terms all 0", correlation_test::worldFileText(0, 0, 0, 0, 1000, 2000), false},
        {"no x step", correlation_test::worldFileText(0, 1, 0, -1, 1000, 2000), false},
        {"no y step", correlation_test::worldFileText(1, 0, 1, 0, 1000, 2000), false},
    };
    for (const auto& c : cases) {
        const std::string image = plainTiff("comma.tif");
        writeFileBytes(folder_.path("comma.tfw"), c.text);
        const auto info = correlation_test::gdalGeoInfo(image);
        EXPECT_EQ(info.has_value(), c.placed) << c.name << ": GDAL";
        const auto s = preparedSession(module_.analyzer(), image, "TIFF");
        CorrelationRecord record = recordRequest("World File", kWidth, kHeight);
        record.originX = 42;
        record.pixelsPerUnitX = 7;
        if (!c.placed) {
            EXPECT_EQ(s->sources(), CorrelationNameList{}) << c.name;
            EXPECT_EQ(s->read(record), 0) << c.name;
            EXPECT_EQ(record.originX, 42) << c.name;
            EXPECT_EQ(record.pixelsPerUnitX, 7) << c.name;
            continue;
        }
        ASSERT_EQ(s->sources(), CorrelationNameList{"World File"}) << c.name;
        ASSERT_EQ(s->read(record), 1) << c.name;
        if (info)
            expectSamePlacement(record, *info, c.name);
    }
}

TEST_F(GdalCrossCheckTest, GdalReadsTheWorldFilesThePlugInWrites) {
    for (double degrees : {30.0, 180.0}) {
        const std::string image = plainTiff("written.tif");
        const auto s = preparedSession(module_.analyzer(), image, "TIFF");
        ASSERT_TRUE(s->opened());
        CorrelationRecord record = recordRequest("World File", kWidth, kHeight);
        record.originX = 351000.75;
        record.originY = 5800100.5;
        record.pixelsPerUnitX = 2;
        record.pixelsPerUnitY = 0.5;
        record.rotation = degrees;
        ASSERT_EQ(s->write(record), 1);
        const auto info = correlation_test::gdalGeoInfo(image);
        ASSERT_TRUE(info);
        expectSamePlacement(record, *info, "rotation " + std::to_string(degrees));
    }
}

// GeoTIFFs GDAL writes (a tie point and a pixel scale) in both byte orders
// and both raster types: for PixelIsPoint GDAL puts the tie point at the
// centre of the upper-left pixel. The "Image File" source gives GDAL's
// lower-left corner and pixel size.
TEST_F(GdalCrossCheckTest, GeoTiffsWrittenByGdal) {
    for (const char* rasterType : {"Area", "Point"}) {
        for (const char* endianness : {"LITTLE", "BIG"}) {
            const std::string where = std::string(rasterType) + ", " + endianness;
            const std::string image =
                folder_.path(std::string("geo_") + rasterType + endianness + ".tif");
            gdal("gdal_translate -q -a_ullr 452000.5 5410040.25 452080.5 5410000.25 -a_srs "
                 "EPSG:32633 -mo AREA_OR_POINT=" +
                 std::string(rasterType) + " -co ENDIANNESS=" + endianness + " " +
                 shellQuoted(templateTiff_) + " " + shellQuoted(image));
            const auto info = correlation_test::gdalGeoInfo(image);
            ASSERT_TRUE(info) << where;
            const CorrelationRecord record = ours(image, "TIFF");
            EXPECT_EQ(record.sourceName, "Image File") << where;
            expectSamePlacement(record, *info, where);
            EXPECT_NEAR(record.originX, 452000.5, 1e-9) << where;
            EXPECT_NEAR(record.originY, 5410000.25, 1e-9) << where;
        }
    }
}

// GeoTIFFs GDAL places by a transformation matrix or writes as BigTIFF: the
// "Image File" source places those a rotation with scaling describes where
// GDAL does; a sheared or mirrored matrix is listed but not read.
TEST_F(GdalCrossCheckTest, GeoTiffsByMatrixAndBigTiffWrittenByGdal) {
    for (const auto& c : correlation_test::gdalGeoTiffCases()) {
        const std::string image = folder_.path("matrix.tif");
        ASSERT_TRUE(correlation_test::writeGdalGeoTiff(image, c, kWidth, kHeight)) << c.name;
        const auto info = correlation_test::gdalGeoInfo(image);
        ASSERT_TRUE(info) << c.name;
        for (size_t i = 0; i < 6; ++i)
            ASSERT_NEAR(info->geoTransform[i], c.geoTransform[i], 1e-9) << c.name << ", term " << i;
        if (c.representable) {
            const CorrelationRecord record = ours(image, "TIFF");
            EXPECT_EQ(record.sourceName, "Image File") << c.name;
            expectSamePlacement(record, *info, c.name);
            continue;
        }
        const auto s = preparedSession(module_.analyzer(), image, "TIFF");
        EXPECT_EQ(s->sources(), CorrelationNameList{"Image File"}) << c.name;
        CorrelationRecord record = recordRequest("Image File", kWidth, kHeight);
        record.originX = 42;
        EXPECT_EQ(s->read(record), 0) << c.name;
        EXPECT_EQ(record.originX, 42) << c.name;
    }
}

// A PixelIsPoint GeoTIFF written with GDAL told to ignore the raster type
// holds the corner as the tie point; read back as GeoTIFF asks (and GDAL
// does by default), the image lies half a pixel up and left of it.
TEST_F(GdalCrossCheckTest, PixelIsPointWrittenWithTheRasterTypeIgnored) {
    const std::string image = folder_.path("point_ignored.tif");
    gdal("gdal_translate -q --config GTIFF_POINT_GEO_IGNORE TRUE -a_ullr 1000 2100 1040 2080 "
         "-a_srs EPSG:32633 -mo AREA_OR_POINT=Point " +
         shellQuoted(templateTiff_) + " " + shellQuoted(image));
    const auto info = correlation_test::gdalGeoInfo(image);
    ASSERT_TRUE(info);
    const CorrelationRecord record = ours(image, "TIFF");
    expectSamePlacement(record, *info, "point, ignored on writing");
    EXPECT_NEAR(record.originX, 1000 - 1, 1e-9);
    EXPECT_NEAR(record.originY, 2080 + 1, 1e-9);
}

// GDAL takes a TAB control point's pixel position as the corner of that
// pixel; the plug-in takes it as the pixel's centre. So GDAL's lower-left
// corner lies half a pixel right of and above the plug-in's.
TEST_F(GdalCrossCheckTest, TabFilesDifferFromGdalByHalfAPixel) {
    const std::string image = plainTiff("tab.tif");
    writeFileBytes(
        folder_.path("tab.tab"),
        correlation_test::tabFileText(
            {{1000, 2000, 0, 0}, {1040, 2000, 20, 0}, {1000, 1980, 0, 10}, {1040, 1980, 20, 10}},
            "RASTER", "tab.tif"));
    const auto info = correlation_test::gdalGeoInfo(image);
    ASSERT_TRUE(info);
    const CorrelationRecord record = ours(image, "TIFF");
    EXPECT_EQ(record.sourceName, "MapInfo Tab File");
    EXPECT_DOUBLE_EQ(record.pixelsPerUnitX, 0.5);
    EXPECT_DOUBLE_EQ(record.pixelsPerUnitY, 0.5);
    EXPECT_NEAR(info->lowerLeftX, record.originX + 0.5 / record.pixelsPerUnitX, 1e-9);
    EXPECT_NEAR(info->lowerLeftY, record.originY - 0.5 / record.pixelsPerUnitY, 1e-9);
    EXPECT_NEAR(info->geoTransform[1], 2, 1e-12);
    EXPECT_NEAR(info->geoTransform[5], -2, 1e-12);
}

// The world files GDAL finds for an image, found by the plug-in alike:
// beside the path as given in any letter case (the image's name too), the
// three-letter form before the image's extension followed by "w" before
// ".wld", the first the folder lists of several case variants. Images and
// world files are GDAL's own (TFW=YES, WORLDFILE=YES), renamed.
TEST_F(GdalCrossCheckTest, WorldFileNamesAsGdalFindsThem) {
    const std::string sheets = folder_.path("sheets");
    std::filesystem::create_directory(sheets);
    const auto sheet = [&](const std::string& name, const char* options, double x) {
        const std::string path = sheets + "/" + name;
        gdal("gdal_translate -q " + std::string(options) + " -a_ullr " + std::to_string(x) +
             " 5410040.25 " + std::to_string(x + 40) + " 5410000.25 " + shellQuoted(templateTiff_) +
             " " + shellQuoted(path));
        return path;
    };
    // Made once: a GDAL sheet and its world file at each of three places.
    std::vector<std::string> tiffWorlds, jpegWorlds;
    for (int k = 0; k < 3; ++k) {
        const std::string base = sheets + "/s" + std::to_string(k);
        sheet("s" + std::to_string(k) + ".tif", "-co TFW=YES -co PROFILE=BASELINE",
              1000.0 * (k + 1));
        tiffWorlds.push_back(readFileBytes(base + ".tfw"));
        sheet("s" + std::to_string(k) + ".jpg", "-of JPEG -co WORLDFILE=YES", 1000.0 * (k + 1));
        jpegWorlds.push_back(readFileBytes(base + ".wld"));
    }
    std::filesystem::copy_file(sheets + "/s0.tif", folder_.path("image.tiff"));
    std::filesystem::copy_file(sheets + "/s0.jpg", folder_.path("image.jpeg"));
    // The images hold no placement of their own.
    ASSERT_FALSE(correlation_test::gdalGeoInfo(folder_.path("image.tiff")));
    ASSERT_FALSE(correlation_test::gdalGeoInfo(folder_.path("image.jpeg")));

    const struct {
        const char* image; // in the folder: image.tif, IMAGE.TIF, image.jpg...
        std::vector<const char*> worlds;
    } cases[] = {
        {"image.tif", {"image.tifw"}},
        {"image.tif", {"image.TIFW"}},
        {"image.tif", {"image.Tfw"}},
        {"image.tif", {"IMAGE.TFW"}},
        {"IMAGE.TIF", {"image.tfw"}},
        {"image.tif", {"image.tifw", "image.tfw"}},
        {"image.tif", {"image.wld", "image.tifw"}},
        {"image.tif", {"image.wld", "image.tifw", "image.tfw"}},
        {"image.tif", {"image.Tfw", "image.tfw"}},
        {"image.tif", {"image.tfw", "image.TFW"}},
        {"image.tif", {"image.tFw", "image.Tfw", "image.TFw"}},
        {"image.tif", {"image.tiffw"}},
        {"image.tif", {"image.tif.tfw"}},
        {"image.tiff", {"image.tiffw"}},
        {"image.tiff", {"image.tifw"}},
        {"image.jpg", {"image.jpgw"}},
        {"image.jpg", {"image.JPGW", "image.wld"}},
        {"image.jpg", {"image.jgw", "image.jpgw"}},
        {"image.jpg", {"IMAGE.Jgw"}},
        {"image.jpeg", {"image.jpegw"}},
        {"image.jpeg", {"image.jpgw"}},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(folder_.path("c"));
        std::filesystem::create_directory(folder_.path("c"));
        const std::string name = c.image;
        const bool jpeg =
            name.find(".jp") != std::string::npos || name.find(".JP") != std::string::npos;
        const std::string image = folder_.path("c/" + name);
        std::filesystem::copy_file(folder_.path(jpeg ? "image.jpeg" : "image.tiff"), image);
        std::string where = name + " with";
        for (size_t k = 0; k < c.worlds.size(); ++k) {
            writeFileBytes(folder_.path(std::string("c/") + c.worlds[k]),
                           (jpeg ? jpegWorlds : tiffWorlds)[k]);
            where += std::string(" ") + c.worlds[k];
        }
        expectAsGdal(image, jpeg ? "JFIF" : "TIFF", where);
    }
}

// A folder of more than 1000 names (".", ".." counted) GDAL does not list:
// it asks for the image's name with the world file's extension in lower,
// then in upper case. The plug-in does the same there, and lists a folder
// of 1000 names as before.
TEST_F(GdalCrossCheckTest, WorldFilesInAFolderTooLargeToList) {
    const struct {
        std::vector<const char*> worlds;
    } cases[] = {
        {{"big.Tfw"}}, {{"BIG.tfw"}}, {{"big.TFW"}}, {{"big.Tfw", "big.tfw"}},
        {{"big.tifw", "big.TFW"}}, {{"big.TIFW"}}, {{"big.Tifw"}},
    };
    const std::string folder = folder_.path("big");
    for (const size_t names : {size_t{1000}, size_t{1001}}) {
        for (const auto& c : cases) {
            std::filesystem::remove_all(folder);
            std::filesystem::create_directory(folder);
            const std::string image = folder + "/big.tif";
            std::filesystem::copy_file(templateTiff_, image);
            std::string where = std::to_string(names) + " names, big.tif with";
            for (size_t k = 0; k < c.worlds.size(); ++k) {
                writeFileBytes(folder + "/" + c.worlds[k],
                               correlation_test::worldFileText(1, 0, 0, -1, 1000.5 * (k + 1), 2));
                where += std::string(" ") + c.worlds[k];
            }
            // ".", "..", the image, its world files and the rest.
            for (size_t k = 3 + c.worlds.size(); k < names; ++k)
                writeFileBytes(folder + "/other" + std::to_string(k), "");
            expectAsGdal(image, "TIFF", where);
        }
    }
}

// A link's image is placed by the world file beside the link, as GDAL
// reads it, never by one beside the file linked to; the plug-in's writes
// through the link go there too, and GDAL reads them back on the link path.
TEST_F(GdalCrossCheckTest, WorldFilesOfALinkAreBesideTheLink) {
    std::filesystem::create_directories(folder_.path("real"));
    std::filesystem::create_directories(folder_.path("view"));
    const std::string real = plainTiff("real/a.tif");
    const std::string link = folder_.path("view/b.tif");
    ASSERT_EQ(::symlink("../real/a.tif", link.c_str()), 0);
    writeFileBytes(folder_.path("real/a.tfw"),
                   correlation_test::worldFileText(1, 0, 0, -1, 1000.5, 2000.5));
    expectAsGdal(link, "TIFF", "world file beside the target only");
    writeFileBytes(folder_.path("view/b.tfw"),
                   correlation_test::worldFileText(1, 0, 0, -1, 5000.5, 6000.5));
    expectAsGdal(link, "TIFF", "world files beside both");
    EXPECT_NEAR(oursIfPlaced(link, "TIFF").value().originX, 5000, 1e-9);

    std::filesystem::remove(folder_.path("view/b.tfw"));
    writeFileBytes(folder_.path("view/B.TFW"), "old");
    const auto s = preparedSession(module_.analyzer(), link, "TIFF");
    CorrelationRecord record = recordRequest("World File", kWidth, kHeight);
    record.originX = 500000;
    record.originY = 4200000;
    ASSERT_EQ(s->write(record), 1);
    const auto info = correlation_test::gdalGeoInfo(link);
    ASSERT_TRUE(info);
    expectSamePlacement(record, *info, "written through the link");
    EXPECT_EQ(folder_.names("view"), (std::vector<std::string>{"B.TFW", "b.tif"}));
    expectAsGdal(real, "TIFF", "the file linked to, after the write");
    EXPECT_NEAR(oursIfPlaced(real, "TIFF").value().originX, 1000, 1e-9);
}

} // namespace
