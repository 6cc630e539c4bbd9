/*
 * Provides fixtures for image tests: a library session over a temporary folder of module symlinks,
 * small ECW and TIFF inputs, GDAL-derived footprints compared corner by corner, and a scripted
 * answer to the file-exists question. gdalFootprint yields corners in the order
 * expectSameFootprint checks them.
 */
#include "image_test_support.h"

#include "gdal_tools.h"
#include "little_endian.h"

#include <gtest/gtest.h>

#include <filesystem>

ModuleSession::ModuleSession(std::initializer_list<std::string> modulePaths, int memoryKilobytes) {
    for (const std::string& module : modulePaths)
        std::filesystem::create_symlink(
            module, folder_.path(std::filesystem::path(module).filename().string()));
    // The session is created only after every link exists in the folder.
    session_.emplace(folder_.path(), memoryKilobytes);
}

std::string testEcwBytes(int32_t width, int32_t height) {
    // Width then height follow the eight-byte tag as four little-endian bytes each, giving 16
    // bytes.
    std::string bytes = "TESTECW1";
    for (int32_t v : {width, height})
        appendLittleEndian32(bytes, uint32_t(v));
    return bytes;
}

std::string writePatternTiff(const TempFolder& dir, const std::string& name, const TiffSpec& spec) {
    const std::string path = dir.path(name);
    // A failed write is recorded against the path, but the path is still returned.
    EXPECT_TRUE(writeTestTiff(path, spec, patternRows(spec, 7))) << path;
    return path;
}

bool haveGdal() {
    return haveTools({"gdalinfo"});
}

std::optional<CCornerQuad> gdalFootprint(const std::string& path, int32_t width, int32_t height) {
    const auto info = correlation_test::gdalGeoInfo(path);
    if (!info)
        return std::nullopt;
    const auto& gt = info->geoTransform;
    const auto corner = [&](double column, double row) {
        // Affine map: with gt {100, 2, 0, 50, 0, -2} and height 4, corner(0, 4) gives (100, 42).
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
    // Every corner and axis is checked, so all mismatches are reported.
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(actual[i].x, expected[i].x, tolerance) << where << ", corner " << i;
        EXPECT_NEAR(actual[i].y, expected[i].y, tolerance) << where << ", corner " << i;
    }
}

ScriptedQuestion::~ScriptedQuestion() {
    EXPECT_TRUE(answers.empty()) << "questions not asked";
}

int ScriptedQuestion::Ask(const ExistingOutput& existing) {
    // The path and reader are recorded even when the question is unexpected.
    asked.push_back(existing.path);
    readers.push_back(existing.reader);
    if (answers.empty()) {
        ADD_FAILURE() << "unexpected question for " << existing.path;
        // An exhausted script fails the test and cancels.
        return Cancel;
    }
    const int answer = answers.front();
    answers.pop_front();
    return answer;
}
