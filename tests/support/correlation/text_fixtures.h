#pragma once

#include <string>
#include <vector>

// Text companions written the way other GIS tools write them, independent of
// the plug-in's code.
namespace correlation_test {

// Six lines A, D, B, E, C, F, each with 17 significant digits, in the C
// number format whatever the process locale.
std::string worldFileText(double a, double d, double b, double e, double c, double f,
                          const std::string& lineEnd = "\n");

struct TabPoint {
    double x, y;
    long column, row;
};

// A raster registration table ("Type" names the given type, quoted).
std::string tabFileText(const std::vector<TabPoint>& points, const std::string& type = "RASTER",
                        const std::string& imageFile = "image.tif");

} // namespace correlation_test
