/*
 * Produces GeoTIFF test files through GDAL. A case table pairs a name with a geotransform, extra
 * gdal_translate options and whether the placement is a pure rotation with scaling.
 * writeGdalGeoTiff writes a temporary VRT carrying a case's geotransform and translates it to the
 * target path. turnedGeoTransform builds the rotated geotransforms that most cases use.
 */
#include "gdal_geotiffs.h"

#include "file_bytes.h"
#include "shell_command.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace correlation_test {

namespace {

std::string exact(double value) {
    char digits[32];
    // to_chars without a precision writes the shortest text that reads back as the same double, so
    // the VRT keeps every bit of the geotransform.
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return std::string(digits, end);
}

} // namespace

std::array<double, 6> turnedGeoTransform(double x, double y, double sizeX, double sizeY,
                                         double degrees) {
    // Converts degrees to radians. At 0 degrees with sizes 2 and 3 this gives {x, 2, 0, y, 0, -3},
    // a north-up image whose rows run downward; at 180 the sines come out as tiny nonzero values,
    // not exact zeros.
    const double a = degrees * M_PI / 180;
    return {x, sizeX * std::cos(a), sizeY * std::sin(a),
            y, sizeX * std::sin(a), -sizeY * std::cos(a)};
}

const std::vector<GdalGeoTiffCase>& gdalGeoTiffCases() {
    const std::string big = "-co ENDIANNESS=BIG";
    const std::string bigTiff = "-co BIGTIFF=YES";
    // The table is built once, on the first call; the two option strings are only read during that
    // initialisation. The -30 case is written out by hand as 1.5 times the cosine and sine of -30
    // degrees. The last two cases are not representable: one has an x term per row (0.5) with no y
    // term per column, and the other steps y positively per row, which flips the image.
    static const std::vector<GdalGeoTiffCase> cases = {
        {"turned 30", turnedGeoTransform(452000.5, 5410040.25, 1.5, 1.5, 30), "", true},
        {"turned -30",
         {520000, 1.299038105676658, -0.75, 5490000, -0.75, -1.299038105676658},
         "",
         true},
        {"turned 180, big-endian", turnedGeoTransform(1000, 2000, 2, 2, 180), big, true},
        {"turned 285, unequal pixels", turnedGeoTransform(351000.75, 5800100.5, 0.5, 2.25, 285), "",
         true},
        {"turned 30, unequal pixels, big-endian",
         turnedGeoTransform(452000.5, 5410040.25, 3, 1.25, 30), big, true},
        {"turned 30, PixelIsPoint", turnedGeoTransform(452000.5, 5410040.25, 1.5, 1.5, 30),
         "-a_srs EPSG:32633 -mo AREA_OR_POINT=Point", true},
        {"BigTIFF north up", turnedGeoTransform(452000.5, 5410040.25, 0.5, 0.25, 0), bigTiff, true},
        {"BigTIFF north up, big-endian", turnedGeoTransform(1000, 2000, 2, 3, 0),
         bigTiff + " " + big, true},
        {"BigTIFF turned 285", turnedGeoTransform(351000.75, 5800100.5, 0.5, 2.25, 285), bigTiff,
         true},
        {"BigTIFF turned 30, big-endian", turnedGeoTransform(452000.5, 5410040.25, 3, 1.25, 30),
         bigTiff + " " + big, true},
        {"sheared", {1000, 2, 0.5, 2000, 0, -2}, "", false},
        {"mirrored", {1000, 2, 0, 2000, 0, 2}, "", false},
    };
    return cases;
}

bool writeGdalGeoTiff(const std::string& path, const GdalGeoTiffCase& c, int width, int height) {
    const auto& gt = c.geoTransform;
    std::string transform;
    // Joins the values with commas, e.g. "1000, 2, 0.5, 2000, 0, -2" for the sheared case.
    for (double value : gt)
        transform += (transform.empty() ? "" : ", ") + exact(value);
    const std::string vrt = path + ".vrt";
    // A one-band Byte VRT with no sources, carrying only the size and geotransform for
    // gdal_translate to write.
    writeFileBytes(vrt, "<VRTDataset rasterXSize=\"" + std::to_string(width) + "\" rasterYSize=\"" +
                            std::to_string(height) + "\"><GeoTransform>" + transform +
                            "</GeoTransform><VRTRasterBand dataType=\"Byte\" "
                            "band=\"1\"/></VRTDataset>");
    // Success means exit status 0 and GDAL's output is discarded; options are inserted unquoted so
    // that one string can carry several.
    const bool written = runCommand("gdal_translate -q " + c.options + " " + shellQuoted(vrt) +
                                    " " + shellQuoted(path) + " >/dev/null 2>&1") == 0;
    // The VRT is removed whether or not the translation succeeded.
    std::remove(vrt.c_str());
    return written;
}

} // namespace correlation_test
