// An ECW image opened and placed by the program's raster image object,
// through the real ECW reader and georeferencing modules over the fake
// decoder library.

#include "fake_ecw_sdk.h"
#include "image_test_support.h"
#include "ncs_test_container.h"
#include "raster_image.h"

#include <gtest/gtest.h>

namespace {

TEST(RasterImageEcwTest, PlacesAnEcwImageByItsOwnHeader) {
    EcwSettings settings;
    FakeEcwSdk sdk;
    ASSERT_TRUE(sdk.loaded());
    TempFolder dir("pwecwraster");
    NcsTestImage image;
    image.width = 40;
    image.height = 30;
    image.bands = 3;
    image.cellIncrementX = 2;
    // The negative row increment makes rows run downward from the upper-left origin, so the 30
    // rows of 3 units span Y from 290 down to 290 - 90 = 200.
    image.cellIncrementY = -3;
    image.originX = 100;
    image.originY = 290; // upper-left corner
    const std::string path = dir.write("scene.ecw", ncsTestContainerBytes(image));
    {
        // The session and the raster live in this block so that both are gone before the count of
        // open decoder views is checked after it.
        ModuleSession modules({productModule("qvcorrw"), productModule("pxecwrd80")});
        CRasterImage raster;
        ASSERT_TRUE(raster.OpenImage(path));
        ASSERT_TRUE(raster.IsGeoReferenced());
        EXPECT_EQ(raster.GetFormatName(), "ECW");
        EXPECT_EQ(raster.GetWidth(), 40);
        EXPECT_EQ(raster.GetHeight(), 30);
        EXPECT_DOUBLE_EQ(raster.GetOriginX(), 100);
        // The reported origin is the lower-left corner, 200, and not the header's upper-left 290.
        EXPECT_DOUBLE_EQ(raster.GetOriginY(), 200);
        EXPECT_DOUBLE_EQ(raster.GetPixelSizeX(), 2);
        // The pixel height is reported as a positive 3 although the header's increment is -3.
        EXPECT_DOUBLE_EQ(raster.GetPixelSizeY(), 3);
        EXPECT_EQ(raster.GetRotation(), 0);
        CCornerQuad expected;
        expected.SetFromCorners(100, 200, 180, 290);
        expectSameFootprint(raster.GetFootprint(), expected, 1e-9, "scene.ecw");
    }
    // Zero views here shows that closing the raster and the module session released every view the
    // fake decoder opened.
    EXPECT_EQ(sdk.openViews(), 0);
}

} // namespace
