#pragma once

#include <array>
#include <string>
#include <vector>

// GeoTIFFs as GDAL writes them from a geotransform: a VRT carrying it,
// translated to GTiff. GDAL stores a north-up placement as a tie point and a
// pixel scale, any other as the transformation matrix (34264).
namespace correlation_test {

struct GdalGeoTiffCase {
    std::string name;
    std::array<double, 6> geoTransform; // GDAL's order
    std::string options;                // gdal_translate's creation options
    bool representable;                 // a rotation with scaling, unmirrored
};

// The geotransform of pixels sizeX by sizeY turned by `degrees`
// counter-clockwise about the upper-left corner (x, y).
std::array<double, 6> turnedGeoTransform(double x, double y, double sizeX, double sizeY,
                                         double degrees);

// Turned by 30, 180, 285 and -30 degrees, with equal and unequal pixel
// sizes, little- and big-endian, PixelIsPoint; BigTIFF north-up and turned
// in both byte orders; a sheared and a mirrored one GDAL places but an
// origin, pixel sizes and a rotation cannot.
const std::vector<GdalGeoTiffCase>& gdalGeoTiffCases();

// Writes the case's one-band image of width x height at path; false when
// GDAL fails.
bool writeGdalGeoTiff(const std::string& path, const GdalGeoTiffCase& c, int width, int height);

} // namespace correlation_test
