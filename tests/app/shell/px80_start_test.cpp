#include "imaging_guard.h"
#include "px80_imaging_library.h"

#include "px80.h"

#include <gtest/gtest.h>

namespace raster {
namespace {

// Start-up and shutdown over the real imaging library: the georeferencing
// module the program asks for loads from the plug-in folder, the colour
// system is counted once, and everything is released again at the end.
TEST(Px80StartUp, LoadsTheGeoreferencingModuleAndReleasesEverything) {
    pxSetModuleFolder(PW_PLUGIN_DIR);
    Px80ImagingLibrary imaging;
    {
        ImagingGuard guard(imaging);
        ASSERT_TRUE(imaging.hasColourRepository());
        ASSERT_TRUE(imaging.hasPxRepository());
        EXPECT_EQ(imaging.colourReferenceCount().load(), 1);

        PxModuleHandle module = imaging.loadModule("qvcorrw.dll", 1);
        EXPECT_NE(module, nullptr);
        EXPECT_EQ(imaging.loadModule("../qvcorrw.dll", 1), nullptr);
        imaging.unloadModule(module);
    }
    EXPECT_FALSE(imaging.hasPxRepository());
    EXPECT_FALSE(imaging.hasColourRepository());
    pxSetModuleFolder("");
}

} // namespace
} // namespace raster
