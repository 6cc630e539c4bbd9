#include "image_test_support.h"

#include "gdal_tools.h"

#include <gtest/gtest.h>

#include <filesystem>

ModuleSession::ModuleSession(std::initializer_list<std::string> modulePaths) {
    for (const std::string& module : modulePaths)
        std::filesystem::create_symlink(module,
                                        folder_.root() / std::filesystem::path(module).filename());
    session_.emplace(folder_.root().string());
}

std::string testEcwBytes(int32_t width, int32_t height) {
    std::string bytes = "TESTECW1";
    for (int32_t v : {width, height})
        for (int i = 0; i < 4; ++i)
            bytes += char((uint32_t(v) >> (8 * i)) & 0xFF);
    return bytes;
}

std::string writePatternTiff(const TempDir& dir, const std::string& name, const TiffSpec& spec) {
    const std::string path = dir.path(name);
    EXPECT_TRUE(writeTestTiff(path, spec, patternRows(spec, 7))) << path;
    return path;
}

bool haveGdal() {
    return correlation_test::haveTools({"gdalinfo"});
}

std::optional<CCornerQuad> gdalFootprint(const std::string& path, int32_t width, int32_t height) {
    const auto info = correlation_test::gdalGeoInfo(path);
    if (!info)
        return std::nullopt;
    const auto& gt = info->geoTransform;
    const auto corner = [&](double column, double row) {
        return CCornerQuad::Point{gt[0] + gt[1] * column + gt[2] * row,
                                  gt[3] + gt[4] * column + gt[5] * row};
    };
    CCornerQuad quad;
    quad[0] = corner(0, height);
    quad[1] = corner(0, 0);
    quad[2] = corner(width, 0);
    quad[3] = corner(width, height);
    return quad;
}

void expectSameFootprint(const CCornerQuad& actual, const CCornerQuad& expected, double tolerance,
                         const std::string& where) {
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(actual[i].x, expected[i].x, tolerance) << where << ", corner " << i;
        EXPECT_NEAR(actual[i].y, expected[i].y, tolerance) << where << ", corner " << i;
    }
}
