#pragma once

#include "corner_quad.h"
#include "file_exists_question.h"
#include "px80_test_support.h"
#include "tiff_fixture.h"

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

// A plug-in folder holding links to the given modules, entered as the
// imaging library's module folder for the life of the object.
class ModuleSession {
public:
    // memoryKilobytes: the budget the library is entered with.
    explicit ModuleSession(std::initializer_list<std::string> modulePaths,
                           int memoryKilobytes = 0x800000);

private:
    TempFolder folder_;
    std::optional<PxSession> session_;
};

inline std::string productModule(const char* name) {
    return std::string(PW_PLUGIN_DIR) + "/" + name + ".so";
}
inline std::string testModule(const char* name) {
    return std::string(PW_IMAGE_TEST_PLUGIN_DIR) + "/" + name + ".so";
}

// A file of the test ECW service (test_ecw_module.cpp).
std::string testEcwBytes(int32_t width, int32_t height);

// A plain TIFF of the pattern rows, for the given layout.
std::string writePatternTiff(const TempFolder& dir, const std::string& name, const TiffSpec& spec);

// The corners GDAL gives the image (pixel corners (0, height), (0, 0),
// (width, 0), (width, height): lower-left first, as a footprint), or
// nothing when gdalinfo is absent or reads no placement.
std::optional<CCornerQuad> gdalFootprint(const std::string& path, int32_t width, int32_t height);
bool haveGdal();

// Expects two footprints to agree corner by corner.
void expectSameFootprint(const CCornerQuad& actual, const CCornerQuad& expected, double tolerance,
                         const std::string& where);

// Answers the file-exists question from a script; a question beyond it, or
// an answer left unused, fails the test.
class ScriptedQuestion final : public FileExistsQuestion {
public:
    ~ScriptedQuestion() override;
    int Ask(const ExistingOutput& existing) override;
    std::deque<int> answers;
    std::vector<std::string> asked;   // the files named
    std::vector<std::string> readers; // the images named with them
};
