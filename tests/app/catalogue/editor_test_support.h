#pragma once

#include "image_test_support.h"

#include <gtest/gtest.h>

#include <memory>

#include <string>

// Images for the catalogue operations: TIFFs written with libtiff, placed on
// the map by a world file beside them, served by the real georeferencing
// module.
namespace editor_test {

enum class Pixels { Gray, Palette, Rgb };

// A 40 x 30 TIFF with a world file: lower-left corner (x, y), pixels of
// size x size map units. Without a world file the image has no placement.
std::string placedTiff(const TempFolder& dir, const std::string& name, double x, double y,
                       double size = 1.0, Pixels pixels = Pixels::Gray, bool withWorldFile = true);

// The georeferencing module loaded for the whole test program.
class GeoModuleEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

private:
    std::unique_ptr<ModuleSession> session_;
};

} // namespace editor_test
