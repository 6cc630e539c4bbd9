// Opening images and placing them on the map through the imaging library
// and the georeferencing module, against GDAL's reading of the same files.

#include "file_bytes.h"
#include "gdal_geotiffs.h"
#include "image_file_open.h"
#include "image_test_support.h"
#include "raster_image.h"
#include "text_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

namespace {

using correlation_test::tabFileText;
using correlation_test::worldFileText;

constexpr double kPi = 3.141592653589793;

// The real georeferencing module and the test ECW service.
class GeoReferencedImageTest : public ::testing::Test {
protected:
    // One module session serves every test of this fixture and of the footprint tests derived from
    // it; it is created before the first test and kept across all of them.
    static void SetUpTestSuite() {
        session_ = std::make_unique<ModuleSession>(
            std::initializer_list<std::string>{productModule("qvcorrw"), testModule("pxtestecw")});
    }
    // Resetting the pointer ends the session after the suite's last test, so later suites start
    // without these modules.
    static void TearDownTestSuite() { session_.reset(); }

    // Writes a 40 x 30 pattern TIFF of the default spec into the test's temporary folder and
    // returns its full path.
    std::string grayTiff(const std::string& name) {
        TiffSpec spec;
        spec.width = kWidth;
        spec.height = kHeight;
        return writePatternTiff(dir_, name, spec);
    }

    static constexpr int32_t kWidth = 40;
    static constexpr int32_t kHeight = 30;
    TempFolder dir_;

private:
    // It is static inline so that the suite functions and every test share one session without a
    // definition outside the class.
    static inline std::unique_ptr<ModuleSession> session_;
};

struct FootprintCase {
    const char* name;
    const char* image;     // ".tif": a TIFF; any other name: a test ECW file
    const char* companion; // the world file's name
    // The six world-file terms in the file's own line order, for example {2, 0, 0, -3, 101,
    // 288.5}: a pixel 2 wide, 3 high with rows running downward, and the upper-left pixel centre
    // at (101, 288.5).
    double terms[6];       // A, D, B, E, C, F
    bool withTab;          // a TAB file with another placement as well
    // The expected placement gives the lower-left corner as origin. For the unrotated case, 101 -
    // 0.5 * 2 = 100 and 288.5 - 29.5 * 3 = 200, with rotation in degrees.
    double originX, originY, pixelSizeX, pixelSizeY, rotationDegrees;
};

// Images 40 x 30 pixels. Upper-left pixel centre of the unrotated ones:
// origin + (0.5 px, (30 - 0.5) py).
const FootprintCase kFootprints[] = {
    {"unrotated", "plain.tif", "plain.tfw", {2, 0, 0, -3, 101, 288.5}, false, 100, 200, 2, 3, 0},
    // Column step (0, 2), row step (3, 0): the top edge lies left of the
    // lower-left corner.
    {"rotated 90", "turned.tif", "turned.tfw", {0, 2, 3, 0, 11.5, 201}, false, 100, 200, 2, 3, 90},
    {"rotated 30",
     "tilted.tif",
     "tilted.tfw",
     {2 * 0.8660254037844387, 1, 3 * 0.5, -3 * 0.8660254037844387,
      100 + 0.8660254037844387 - 29.5 * 1.5, 200 + 0.5 + 29.5 * 3 * 0.8660254037844387},
     false,
     100,
     200,
     2,
     3,
     30},
    {"world file before TAB",
     "both.tif",
     "both.tfw",
     {2, 0, 0, -3, 101, 288.5},
     true,
     100,
     200,
     2,
     3,
     0},
    {"ECW in mixed case",
     "scan.eCw",
     "scan.wld",
     {2, 0, 0, -3, 101, 288.5},
     false,
     100,
     200,
     2,
     3,
     0},
};

class FootprintTest : public GeoReferencedImageTest,
                      public ::testing::WithParamInterface<FootprintCase> {};

TEST_P(FootprintTest, PlacesTheImageLikeItsFirstSourceAndLikeGdal) {
    const FootprintCase& c = GetParam();
    // Only a name ending in lower-case ".tif" becomes a TIFF; any other name, such as "scan.eCw",
    // gets the test ECW header and pixels written under it.
    const bool tiff = std::string(c.image).ends_with(".tif");
    const std::string image = tiff ? grayTiff(c.image) : dir_.path(c.image);
    if (!tiff)
        writeFileBytes(image, testEcwBytes(kWidth, kHeight));
    const auto& t = c.terms;
    // The companion is written whatever it is named: a .tfw beside the TIFFs and a .wld beside the
    // ECW file.
    writeFileBytes(dir_.path(c.companion), worldFileText(t[0], t[1], t[2], t[3], t[4], t[5]));
    // The TAB file places both.tif elsewhere, near (5000, 9000). The expected values are the world
    // file's, so the world file must win over the TAB file.
    if (c.withTab)
        writeFileBytes(dir_.path("both.tab"),
                       tabFileText({{5000, 9000, 0, 0}, {5400, 9000, 40, 0}, {5000, 8700, 0, 30}},
                                   "RASTER", "both.tif"));

    CRasterImage raster;
    ASSERT_TRUE(raster.OpenImage(image));
    ASSERT_TRUE(raster.IsGeoReferenced());
    EXPECT_EQ(raster.GetWidth(), kWidth);
    EXPECT_EQ(raster.GetHeight(), kHeight);
    EXPECT_EQ(raster.GetFormatName(), tiff ? "TIFF" : "ECW");
    EXPECT_NEAR(raster.GetOriginX(), c.originX, 1e-9);
    EXPECT_NEAR(raster.GetOriginY(), c.originY, 1e-9);
    EXPECT_NEAR(raster.GetPixelSizeX(), c.pixelSizeX, 1e-12);
    EXPECT_NEAR(raster.GetPixelSizeY(), c.pixelSizeY, 1e-12);
    // Rotation is reported in radians, so the case's degrees are converted before comparing.
    EXPECT_NEAR(raster.GetRotation(), c.rotationDegrees * kPi / 180, 1e-12);

    // The box of origin and size, turned about its lower-left corner.
    CCornerQuad expected;
    // The unrotated box spans origin to origin plus size: 100 to 180 across (40 * 2) and 200 to
    // 290 up (30 * 3).
    expected.SetFromCorners(c.originX, c.originY, c.originX + kWidth * c.pixelSizeX,
                            c.originY + kHeight * c.pixelSizeY);
    expected.Rotate(c.rotationDegrees * kPi / 180);
    const CCornerQuad& footprint = raster.GetFootprint();
    expectSameFootprint(footprint, expected, 1e-9, c.name);
    // Unrotated, each corner must be the box corner of the same index, not merely lie on the box.
    if (c.rotationDegrees == 0) {
        const CBoundingBox box = footprint.GetBoundingBox();
        CCornerQuad corners;
        corners.SetFromCorners(box.minX, box.minY, box.maxX, box.maxY);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(footprint[i], corners[i]) << "corner " << i << " is not a box corner";
    }
    // A quarter turn must put corner 1 left of corner 0, as the case's comment on the 90-degree
    // case describes.
    if (c.rotationDegrees == 90) {
        EXPECT_LT(footprint[1].x, footprint[0].x);
    }

    // GDAL prefers a TAB file to the world file, and reads no test ECW.
    if (!tiff || c.withTab)
        return;
    // GDAL comparison runs only for TIFFs without a TAB file: GDAL would read the TAB file first
    // and cannot read the test ECW format.
    if (!haveGdal())
        GTEST_SKIP() << "gdal-bin (gdalinfo) is not installed";
    const auto gdal = gdalFootprint(image, kWidth, kHeight);
    ASSERT_TRUE(gdal) << "gdalinfo read no placement of " << image;
    expectSameFootprint(footprint, *gdal, 1e-6, std::string(c.name) + " against GDAL");
}

// Test names keep letters and digits and turn every other character into '_', so "world file
// before TAB" becomes "world_file_before_TAB".
INSTANTIATE_TEST_SUITE_P(Sources, FootprintTest, ::testing::ValuesIn(kFootprints),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// GeoTIFFs GDAL writes by a transformation matrix or as BigTIFF: the
// footprint is GDAL's, and the world file GDAL writes with each (to ten
// decimals) places a plain copy of the image (its twin) the same way. Sheared and mirrored
// ones stay unplaced.
TEST_F(GeoReferencedImageTest, GeoTiffsByMatrixAndBigTiffLieWhereGdalPutsThem) {
    if (!haveGdal())
        GTEST_SKIP() << "gdal-bin (gdalinfo, gdal_translate) is not installed";
    // Each case is taken by value so that appending the world-file option leaves the shared case
    // list unchanged for other tests.
    for (correlation_test::GdalGeoTiffCase c : correlation_test::gdalGeoTiffCases()) {
        // With this option GDAL also writes geo.tfw beside the image, which the twin below reuses.
        c.options += " -co TFW=YES";
        const std::string image = dir_.path("geo.tif");
        ASSERT_TRUE(correlation_test::writeGdalGeoTiff(image, c, kWidth, kHeight)) << c.name;
        CRasterImage raster;
        ASSERT_TRUE(raster.OpenImage(image)) << c.name;
        // Only cases marked representable may be placed; a sheared or mirrored transform must
        // leave the image unplaced with an all-zero box.
        EXPECT_EQ(raster.IsGeoReferenced(), c.representable) << c.name;
        if (!c.representable) {
            EXPECT_EQ(raster.GetFootprint().GetBoundingBox(), CBoundingBox(0, 0, 0, 0)) << c.name;
            continue;
        }
        const auto gdal = gdalFootprint(image, kWidth, kHeight);
        ASSERT_TRUE(gdal) << c.name;
        expectSameFootprint(raster.GetFootprint(), *gdal, 1e-6, c.name + " against GDAL");

        // The twin is a bare TIFF with no georeferencing of its own, so any placement it gets
        // comes from the copied world file alone.
        const std::string twin = grayTiff("twin.tif");
        // Overwriting is needed because every case of the loop copies to the same twin.tfw.
        std::filesystem::copy_file(dir_.path("geo.tfw"), dir_.path("twin.tfw"),
                                   std::filesystem::copy_options::overwrite_existing);
        CRasterImage placedByWorldFile;
        ASSERT_TRUE(placedByWorldFile.OpenImage(twin));
        ASSERT_TRUE(placedByWorldFile.IsGeoReferenced()) << c.name;
        // The tolerance is looser than the others because the world file holds GDAL's terms to ten
        // decimals only.
        expectSameFootprint(placedByWorldFile.GetFootprint(), raster.GetFootprint(), 1e-8,
                            c.name + ", the world-file twin");
    }
}

// With no georeferencing source the open still succeeds: the size and the input descriptor are set
// while the pixel size and the footprint stay zero.
TEST_F(GeoReferencedImageTest, ImageWithoutGeoreferencingStaysOpenAndUnplaced) {
    CRasterImage raster;
    ASSERT_TRUE(raster.OpenImage(grayTiff("bare.tif")));
    EXPECT_FALSE(raster.IsGeoReferenced());
    EXPECT_EQ(raster.GetWidth(), kWidth);
    EXPECT_EQ(raster.GetHeight(), kHeight);
    EXPECT_EQ(raster.GetPixelSizeX(), 0);
    EXPECT_EQ(raster.GetFootprint().GetBoundingBox(), CBoundingBox(0, 0, 0, 0));
    EXPECT_FALSE(raster.InputDescriptor().isNull());
}

TEST_F(GeoReferencedImageTest, ResetKeepsPathAndInput) {
    const std::string image = grayTiff("placed.tif");
    writeFileBytes(dir_.path("placed.tfw"), worldFileText(2, 0, 0, -3, 101, 288.5));
    CRasterImage raster;
    ASSERT_TRUE(raster.OpenImage(image));
    ASSERT_TRUE(raster.IsGeoReferenced());
    // Resetting also clears the width and the format name, not just the placement, while the path
    // and the input descriptor remain.
    raster.ResetGeoReference();
    EXPECT_FALSE(raster.IsGeoReferenced());
    EXPECT_EQ(raster.GetOriginX(), 0);
    EXPECT_EQ(raster.GetPixelSizeY(), 0);
    EXPECT_EQ(raster.GetWidth(), 0);
    EXPECT_EQ(raster.GetFormatName(), "");
    EXPECT_EQ(raster.GetFootprint().GetBoundingBox(), CBoundingBox(0, 0, 0, 0));
    EXPECT_EQ(raster.GetPath(), image);
    EXPECT_FALSE(raster.InputDescriptor().isNull());
}

// Only an existing file named exactly opens. Empty, missing, wildcard and directory paths all
// fail, and every failure leaves the path empty.
TEST_F(GeoReferencedImageTest, OpensOnlyExistingFilesByTheirExactName) {
    const std::string image = grayTiff("img1.tif");
    CRasterImage raster;
    EXPECT_FALSE(raster.OpenImage(""));
    EXPECT_FALSE(raster.OpenImage(dir_.path("missing.tif")));
    // A wildcard that would find img1.tif in a directory search.
    EXPECT_FALSE(raster.OpenImage(dir_.path("img?.tif")));
    EXPECT_FALSE(raster.OpenImage(dir_.path("img*")));
    EXPECT_FALSE(raster.OpenImage(dir_.path()));
    EXPECT_EQ(raster.GetPath(), "");
    EXPECT_TRUE(raster.OpenImage(image));
    EXPECT_EQ(raster.GetPath(), image);
}

TEST_F(GeoReferencedImageTest, EcwExtensionNamesTheFormatAndNothingElseDoes) {
    const std::string tiffBytes = readFileBytes(grayTiff("source.tif"));
    const std::string ecwBytes = testEcwBytes(kWidth, kHeight);
    // The bytes members are references to the two locals above, which outlive the array.
    const struct {
        const char* name;
        const std::string& bytes;
        bool ecwPath, opens;
    } cases[] = {
        {"a.ecw", ecwBytes, true, true},
        {"b.ECW", ecwBytes, true, true},
        {"c.Ecw", ecwBytes, true, true},
        {"d.bin", ecwBytes, false, false}, // not found by content
        {"e", ecwBytes, false, false},
        {"f.ecw", tiffBytes, true, false}, // named ECW, is not
        {"g.eecw", ecwBytes, false, false},
        {"h.tif", tiffBytes, false, true},
        {"i.ecw.tif", tiffBytes, false, true},
    };
    for (const auto& c : cases) {
        const std::string path = dir_.path(c.name);
        writeFileBytes(path, c.bytes);
        CRasterImage raster;
        EXPECT_EQ(raster.OpenImage(path), c.opens) << c.name;
        EXPECT_EQ(IsEcwPath(path), c.ecwPath) << c.name;
    }
}

TEST_F(GeoReferencedImageTest, FailedOpenInputKeepsTheDescriptorHeldBefore) {
    CRasterImage raster;
    ASSERT_TRUE(raster.OpenInput(grayTiff("first.tif")));
    // The failed open must leave the earlier 40-pixel-wide descriptor in place rather than
    // clearing it.
    EXPECT_FALSE(raster.OpenInput(dir_.path("missing.tif")));
    ASSERT_FALSE(raster.InputDescriptor().isNull());
    EXPECT_EQ(raster.InputDescriptor().size().width, kWidth);
}

// Records served by the test georeferencing service.
class LoadedRecordTest : public ::testing::Test {
protected:
    // Only the test georeferencing service is loaded, so every placement in this suite comes from
    // its records.
    static void SetUpTestSuite() {
        session_ = std::make_unique<ModuleSession>(
            std::initializer_list<std::string>{testModule("pxtestgeo")});
    }
    static void TearDownTestSuite() { session_.reset(); }

    // Writes an 8 x 4 TIFF named image.tif and its records file image.tif.testgeo; each call
    // replaces both.
    std::string imageWithRecords(const std::string& records) {
        TiffSpec spec;
        spec.width = 8;
        spec.height = 4;
        const std::string image = writePatternTiff(dir_, "image.tif", spec);
        writeFileBytes(image + ".testgeo", records);
        return image;
    }

    TempFolder dir_;

private:
    static inline std::unique_ptr<ModuleSession> session_;
};

TEST_F(LoadedRecordTest, OnlyTheFirstSourceIsRead) {
    // The first record's 0.5 and 0.25 pixels per unit become pixel sizes 2 and 4. The box is then
    // 10 to 10 + 8 * 2 = 26 and 20 to 20 + 4 * 4 = 36. The log names only "First", so the second
    // source is never requested.
    const std::string image = imageWithRecords("First;10;20;0.5;0.25;0\nSecond;-5;-5;1;1;0\n");
    CRasterImage raster;
    ASSERT_TRUE(raster.OpenImage(image));
    ASSERT_TRUE(raster.IsGeoReferenced());
    EXPECT_EQ(raster.GetOriginX(), 10);
    EXPECT_EQ(raster.GetPixelSizeX(), 2);
    EXPECT_EQ(raster.GetPixelSizeY(), 4);
    EXPECT_EQ(raster.GetFootprint().GetBoundingBox(), CBoundingBox(10, 20, 26, 36));
    EXPECT_EQ(readFileBytes(image + ".testgeo.log"), "First\n");
}

TEST_F(LoadedRecordTest, RecordsThatPlaceNothingLeaveTheImageUnplaced) {
    // The last record's 1e-308 pixels per unit gives a pixel 1e308 wide, and 8 such pixels
    // overflow to infinity.
    const char* const records[] = {
        "",                      // no source at all
        "Bad;10;20;0;1;0\n",     // zero pixels per unit
        "Bad;10;20;1;0;0\n",     //
        "Bad;10;20;nan;1;0\n",   // not a number
        "Bad;10;20;1;inf;0\n",   // infinite
        "Bad;10;20;-inf;1;0\n",  //
        "Bad;nan;20;1;1;0\n",    // an origin that is not a number
        "Bad;10;20;1;1;inf\n",   // no angle
        "Bad;10;20;1e-308;1;0\n" // a footprint beyond every number
    };
    for (const char* text : records) {
        CRasterImage raster;
        ASSERT_TRUE(raster.OpenImage(imageWithRecords(text))) << text;
        EXPECT_FALSE(raster.IsGeoReferenced()) << text;
        // Loading again must fail the same way, so a rejected record never places the image on a
        // second attempt.
        EXPECT_FALSE(raster.LoadGeoReference()) << text;
        EXPECT_EQ(raster.GetPixelSizeX(), 0) << text;
        EXPECT_EQ(raster.GetPixelSizeY(), 0) << text;
        EXPECT_EQ(raster.GetFootprint().GetBoundingBox(), CBoundingBox(0, 0, 0, 0)) << text;
        EXPECT_EQ(raster.GetWidth(), 8) << text;
    }
}

} // namespace
