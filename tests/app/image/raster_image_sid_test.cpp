// A MrSID image opened and placed by the program's raster image object,
// through the real MrSID reader and georeferencing modules.

#include "image_test_support.h"
#include "raster_image.h"
#include "sid_test_files.h"

#include <gtest/gtest.h>

namespace {

TEST(RasterImageSidTest, PlacesAMrSidImageByItsMetadata) {
    TempFolder dir("pwsidraster");
    mg3test::Mg3ImageFile file = sidtest::patternImage(40, 30, 3, 1);
    file.metadata = mg3test::MetadataBlock{};
    // The centre of the upper-left pixel at (101, 288.5), pixels 2 x 3.
    file.metadata->entries.push_back({"IMAGE::XY_ORIGIN", std::vector<double>{101, 288.5}});
    file.metadata->entries.push_back({"IMAGE::X_RESOLUTION", std::vector<double>{2}});
    file.metadata->entries.push_back({"IMAGE::Y_RESOLUTION", std::vector<double>{3}});
    const std::string path = sidtest::writeImage(dir, "scene.sid", file);
    ModuleSession modules({productModule("qvcorrw"), productModule("pxsidrd80")});
    CRasterImage raster;
    ASSERT_TRUE(raster.OpenImage(path));
    ASSERT_TRUE(raster.IsGeoReferenced());
    EXPECT_EQ(raster.GetFormatName(), "SID");
    EXPECT_EQ(raster.GetWidth(), 40);
    EXPECT_EQ(raster.GetHeight(), 30);
    EXPECT_DOUBLE_EQ(raster.GetOriginX(), 100);
    EXPECT_DOUBLE_EQ(raster.GetOriginY(), 200);
    EXPECT_DOUBLE_EQ(raster.GetPixelSizeX(), 2);
    EXPECT_DOUBLE_EQ(raster.GetPixelSizeY(), 3);
    EXPECT_EQ(raster.GetRotation(), 0);
    CCornerQuad expected;
    expected.SetFromCorners(100, 200, 180, 290);
    expectSameFootprint(raster.GetFootprint(), expected, 1e-9, "scene.sid");
}

} // namespace
