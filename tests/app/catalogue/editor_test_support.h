#pragma once

#include "image_test_support.h"

#include "file_dialogs.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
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

// Makes folder the working folder for its life and then puts the old one
// back.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::string& folder);
    ~WorkingFolder();
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::string saved_;
};

// A folder picker that answers from a script like the program's own: each
// folder is accepted by its accept rules, which make it the working folder.
class AcceptingFolderPicker final : public pw::ui::FolderPicker {
public:
    std::optional<std::string> pick(const pw::ui::FolderRequest& request) override;
    std::deque<std::string> folders;
};

// Picks the folder through an AcceptingFolderPicker.
void pickFolder(const std::string& folder);

// The georeferencing module loaded for the whole test program.
class GeoModuleEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

private:
    std::unique_ptr<ModuleSession> session_;
};

} // namespace editor_test
