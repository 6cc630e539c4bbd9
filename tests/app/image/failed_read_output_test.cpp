// An image whose pixels cannot be had because an allocation fails under
// the module that serves them: the TIFF creator reports the input as one
// that could not be read, like any other, and leaves no file behind.

#include "image_test_support.h"
#include "raster_image.h"
#include "scripted_dialogs.h"
#include "scripted_message_boxes.h"
#include "tiff_creation.h"
#include "tile_format.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

constexpr int kCannotRead = 127;

TEST(FailedReadOutputTest, AnAllocationFailureInTheModuleIsAReportedFailedOutput) {
    TempFolder dir("pwfailedread");
    ModuleSession modules({std::string(PW_TEST_PLUGIN_DIR) + "/pxtesttiles.so"});
    const std::string input = dir.path("image.dat");
    writeFileBytes(input,
                   tileFileBytes({.width = 300, .height = 300, .samples = 3, .throwTile = 4}));
    std::filesystem::create_directory(dir.path("out"));
    CRasterImage image;
    ASSERT_TRUE(image.OpenImage(input));

    pw::ui::testing::ScriptedMessageBoxes messages;
    pw::ui::testing::ScriptedFileDialogs dialogs;
    pw::ui::testing::ScriptedFolderPicker folders;
    ScriptedQuestion question;
    pw::ui::FileDialogResult picked;
    picked.accepted = true;
    picked.paths = {dir.path("out/image.tif")};
    dialogs.answer(picked);
    messages.expect(kCannotRead);
    TiffCreationServices services{messages, dialogs,     folders, question,
                                  nullptr,  [](bool) {}, nullptr, {}};
    EXPECT_EQ(SaveImageAsTiff(image, {}, services), "");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path("out")));
}

} // namespace
