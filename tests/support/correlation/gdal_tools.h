#pragma once

#include <array>
#include <optional>
#include <string>

// GDAL's command-line tools as an independent reader and writer of
// georeferenced files.
namespace correlation_test {

// True when every named program is on the PATH.
bool haveTools(std::initializer_list<const char*> programs);

// Runs a shell command; its standard output goes to `output` when given.
// Answers the exit status (-1 when it could not run).
int runCommand(const std::string& command, std::string* output = nullptr);
std::string shellQuoted(const std::string& text);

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
