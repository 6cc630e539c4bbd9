/*
 * Helpers for the catalogue editor tests. placedTiff writes a 40 x 30 pattern TIFF in gray,
 * palette or RGB form, and can write a world file beside it that puts the image on the map.
 * WorkingFolder changes the process's working folder for one scope. AcceptingFolderPicker changes
 * it by passing each scripted folder through acceptFolder, as the program's own picker would.
 * GeoModuleEnvironment keeps a ModuleSession for the georeferencing module open from the test
 * program's SetUp to its TearDown. The working folder belongs to the whole process, so a test that
 * picks folders should put the old one back, for instance with WorkingFolder.
 */
#include "editor_test_support.h"

#include "file_bytes.h"
#include "folder_accept.h"
#include "path_names.h"
#include "scripted_message_boxes.h"
#include "text_fixtures.h"

#include <filesystem>

namespace editor_test {

std::string placedTiff(const TempFolder& dir, const std::string& name, double x, double y,
                       double size, Pixels pixels, bool withWorldFile) {
    TiffSpec spec;
    spec.width = 40;
    spec.height = 30;
    if (pixels == Pixels::Palette) {
        spec.photometric = PHOTOMETRIC_PALETTE;
    } else if (pixels == Pixels::Rgb) {
        spec.photometric = PHOTOMETRIC_RGB;
        spec.samplesPerPixel = 3;
    }
    // Makes the folders in name first, so a name such as "sub/a.tif" has its folder before the
    // TIFF is written.
    std::filesystem::create_directories(std::filesystem::path(dir.path(name)).parent_path());
    const std::string path = writePatternTiff(dir, name, spec);
    // Example: x = 10, y = 20, size = 2 gives an upper-left centre of (11, 20 + 29.5 * 2 = 79), so
    // the 30 rows reach from y 20 up to 80.
    if (withWorldFile) {
        // The upper-left pixel's centre, as world files give it.
        writeFileBytes(catalogue::WithExtension(path, ".tfw"),
                       correlation_test::worldFileText(size, 0, 0, -size, x + size / 2,
                                                       y + (spec.height - 0.5) * size));
    }
    return path;
}

WorkingFolder::WorkingFolder(const std::string& folder)
    : saved_(std::filesystem::current_path().string()) {
    std::filesystem::current_path(folder);
}

WorkingFolder::~WorkingFolder() {
    // The error_code overload keeps the destructor from throwing when the saved folder can no
    // longer be entered.
    std::error_code error;
    std::filesystem::current_path(saved_, error);
}

std::optional<std::string> AcceptingFolderPicker::pick(const pw::ui::FolderRequest& request) {
    // A picker asked past the end of its script records a test failure and answers with no folder.
    EXPECT_FALSE(folders.empty()) << "a folder picker beyond the script";
    if (folders.empty())
        return std::nullopt;
    const std::string folder = folders.front();
    folders.pop_front();
    pw::ui::testing::ScriptedMessageBoxes messages;
    // Empty message boxes are given, so acceptFolder runs with no scripted replies to its
    // questions.
    const pw::ui::FolderAcceptance accepted =
        pw::ui::acceptFolder(folder, request.allowReadOnly, messages, nullptr);
    EXPECT_TRUE(accepted.accepted) << folder;
    // After acceptance the picked folder must be the working folder.
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(folder));
    return accepted.accepted ? std::optional(accepted.text) : std::nullopt;
}

void pickFolder(const std::string& folder) {
    AcceptingFolderPicker picker;
    picker.folders.push_back(folder);
    // Called only for its effect on the working folder; the picked text is thrown away.
    picker.pick({});
}

void GeoModuleEnvironment::SetUp() {
    session_ = std::make_unique<ModuleSession>(
        std::initializer_list<std::string>{productModule("qvcorrw")});
}

void GeoModuleEnvironment::TearDown() {
    session_.reset();
}

} // namespace editor_test
