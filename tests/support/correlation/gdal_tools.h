#pragma once

#include "shell_command.h"

#include <array>
#include <optional>
#include <string>

// GDAL's command-line tools as an independent reader and writer of
// georeferenced files.
namespace correlation_test {

struct GdalGeoInfo {
    std::array<double, 6>
        geoTransform{};    // GDAL's order: x0, dx/dcol, dx/drow, y0, dy/dcol, dy/drow
    double lowerLeftX = 0; // GDAL's pixel corner (0, height)
    double lowerLeftY = 0;
};

// What `gdalinfo -json` reports; nothing when it fails or shows no
// geotransform.
std::optional<GdalGeoInfo> gdalGeoInfo(const std::string& path);

} // namespace correlation_test
