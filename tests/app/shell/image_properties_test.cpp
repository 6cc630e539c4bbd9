// The image properties dialog over real images placed by the georeferencing
// module: its fields, the linked values, Apply, Reset, Cancel and the
// read-only form, and the catalogue tools that open it.

#include "catalogue_tools.h"
#include "editor_test_support.h"
#include "file_bytes.h"
#include "image_properties_dialog.h"
#include "raster_image.h"
#include "shell_command.h"

#include "combo_box.h"
#include "qt_text.h"
#include "scripted_message_boxes.h"
#include "string_table.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

namespace raster::testing {
namespace {

using namespace imageprops;

// The georeferencing module environment is registered during static initialisation, so it is in
// place before any test here runs. Google Test owns the environment object it is handed, and the
// pointer is kept only so that the call happens.
const ::testing::Environment* const kGeoModule =
    ::testing::AddGlobalTestEnvironment(new editor_test::GeoModuleEnvironment);

// Message id the dialog is expected to show when a listed file cannot be opened, both for a broken
// file and for one deleted after the dialog opened.
constexpr int kCannotOpen = 120;

// Loads a string-table entry, so the explanation texts are compared by id rather than by their
// wording.
std::string text(int id) {
    return std::string(pw::ui::loadString(id));
}

class ImageProperties : public ::testing::Test {
protected:
    // Writes a grey TIFF into the temporary folder. With its world file, the tests below read it
    // as a 40 by 30 image with pixel size 2 and lower left at 100, 200. Without the world file it
    // opens unreferenced.
    std::string placed(const std::string& name, bool withWorldFile = true) {
        return editor_test::placedTiff(dir_, name, 100, 200, 2.0, editor_test::Pixels::Gray,
                                       withWorldFile);
    }
    CImagePropertiesDlg& open(CRasterImage& target, std::vector<std::string> paths,
                              bool readOnly = false) {
        // The path list lives in the fixture next to dialog_, so it stays alive for the dialog's
        // whole life, whatever the dialog keeps of it.
        paths_ = std::move(paths);
        dialog_ =
            std::make_unique<CImagePropertiesDlg>(target, paths_, readOnly, nullptr, messages_);
        // createModeless builds and shows the controls without a blocking loop, so fields can be
        // read right after open. A file that fails to open ends the dialog here with Cancel.
        dialog_->createModeless();
        return *dialog_;
    }
    std::string field(int id) { return pw::ui::toUtf8(dialog_->itemText(id)); }
    // setText does not emit editingFinished, so the signal is sent by hand. The dialog then takes
    // the value as a finished edit, as it would when the user leaves the field.
    void type(int id, const std::string& value) {
        auto* edit = dialog_->itemAs<QLineEdit>(id);
        edit->setText(pw::ui::toQString(value));
        emit edit->editingFinished();
    }
    bool visible(int id) { return !dialog_->item(id)->isHidden(); }
    bool enabled(int id) { return dialog_->item(id)->isEnabled(); }
    void click(int id) { dialog_->itemAs<QAbstractButton>(id)->click(); }

    TempFolder dir_;
    pw::ui::testing::ScriptedMessageBoxes messages_;
    std::vector<std::string> paths_;
    std::unique_ptr<CImagePropertiesDlg> dialog_;
};

// Worked values: 40 pixels of size 2 from 100 reach 180, and 30 pixels from 200 reach 260. The
// upper-right fields hold these values even while they are hidden in per-pixel mode.
TEST_F(ImageProperties, FieldsOfAGeoreferencedTiff) {
    const std::string path = placed("a.tif");
    CRasterImage image;
    ASSERT_TRUE(image.OpenImage(path));
    open(image, {path});
    const struct {
        int id;
        std::string expected;
    } fields[] = {
        {kFormat, "TIFF"},
        {kColourType, "Grayscale"},
        {kPixelType, "Unsigned 8 Bit, Single Band"},
        {kTransparency, "None"},
        {kTileX, "Not tiled"},
        {kTileY, "Not tiled"},
        {kWidth, "40"},
        {kHeight, "30"},
        {kPixelSizeX, "2"},
        {kPixelSizeY, "2"},
        {kLowerLeftX, "100"},
        {kLowerLeftY, "200"},
        {kUpperRightX, "180"},
        {kUpperRightY, "260"},
        {kRotation, "0"},
        {kRowLabel, "MCS Units Per Pixel:"},
        {kExplanation, text(161)},
    };
    for (const auto& f : fields)
        EXPECT_EQ(field(f.id), f.expected) << "control " << f.id;
    // The encoding text is checked only for presence, not for its wording.
    EXPECT_FALSE(field(kEncoding).empty());
    EXPECT_FALSE(enabled(kApply));
    EXPECT_TRUE(visible(kPixelSizeX));
    EXPECT_FALSE(visible(kUpperRightX));
    EXPECT_TRUE(dialog_->itemAs<QLineEdit>(kRotation)->isReadOnly());
}

// The tile fields come from the file's own tiling; an untiled file shows "Not tiled" in both.
TEST_F(ImageProperties, TiledFileShowsItsTiles) {
    TiffSpec spec;
    spec.width = 64;
    spec.height = 48;
    spec.tileWidth = 32;
    spec.tileLength = 16;
    const std::string path = writePatternTiff(dir_, "tiled.tif", spec);
    CRasterImage image;
    ASSERT_TRUE(image.OpenImage(path));
    open(image, {path});
    EXPECT_EQ(field(kTileX), "32");
    EXPECT_EQ(field(kTileY), "16");
}

// An image without a world file is shown with pixel size 1 and origin 0, 0. OK stores that
// placement even though no field was edited.
TEST_F(ImageProperties, FileWithoutPlacementGetsOneByApply) {
    const std::string path = placed("bare.tif", false);
    CRasterImage image;
    ASSERT_TRUE(image.OpenImage(path));
    ASSERT_FALSE(image.IsGeoReferenced());
    open(image, {path});
    EXPECT_EQ(field(kExplanation), text(160));
    EXPECT_EQ(field(kPixelSizeX), "1");
    EXPECT_EQ(field(kPixelSizeY), "1");
    EXPECT_EQ(field(kLowerLeftX), "0");
    EXPECT_EQ(field(kLowerLeftY), "0");
    // Apply waits for an edit; OK applies as well.
    EXPECT_FALSE(enabled(kApply));
    dialog_->sendCommand(pw::ui::kIdOk);
    EXPECT_TRUE(image.IsGeoReferenced());
    EXPECT_EQ(image.GetPixelSizeX(), 1.0);
    EXPECT_EQ(image.GetPixelSizeY(), 1.0);
    EXPECT_EQ(image.GetOriginX(), 0.0);
}

// In upper-right mode the pixel size is derived: (200 - 100) / 40 = 2.5 and (290.5 - 200) / 30 =
// 3.01666..., printed to 15 significant digits. Back in per-pixel mode the corner follows the
// edits: 10 + 40 * 0.5 = 30.
TEST_F(ImageProperties, BothCornerModesKeepTheValuesLinked) {
    const std::string path = placed("a.tif");
    CRasterImage image;
    ASSERT_TRUE(image.OpenImage(path));
    open(image, {path});
    click(kShowUpperRight);
    EXPECT_TRUE(visible(kUpperRightX));
    EXPECT_FALSE(visible(kPixelSizeX));
    EXPECT_EQ(field(kRowLabel), "Upper Right MCS Coordinates:");
    type(kUpperRightX, "200");   // 40 pixels from 100
    type(kUpperRightY, "290.5"); // 30 pixels from 200
    EXPECT_EQ(field(kPixelSizeX), "2.5");
    EXPECT_EQ(field(kPixelSizeY), "3.01666666666667");
    EXPECT_TRUE(enabled(kApply));

    click(kShowPerPixel);
    type(kPixelSizeX, "0.5");
    type(kLowerLeftX, "10");
    EXPECT_EQ(field(kUpperRightX), "30");
    click(kApply);
    EXPECT_EQ(image.GetPixelSizeX(), 0.5);
    EXPECT_EQ(image.GetOriginX(), 10);
    // Y was never retyped, so Apply stores the value derived from the corner. That value matches
    // the displayed 15-digit text only within the tolerance.
    EXPECT_NEAR(image.GetPixelSizeY(), 90.5 / 30, 1e-12); // as shown, 15 digits
    EXPECT_TRUE(image.IsGeoReferenced());
}

// The explanation follows what has been applied to the image, not what is typed. An applied edit
// switches it, and Reset followed by Apply brings back the file's own values and the first text.
TEST_F(ImageProperties, ApplyTellsWhetherTheValuesAreStillTheFilesOwn) {
    const std::string path = placed("a.tif");
    CRasterImage image;
    ASSERT_TRUE(image.OpenImage(path));
    open(image, {path});
    EXPECT_EQ(field(kExplanation), text(161));
    type(kLowerLeftX, "7");
    EXPECT_EQ(field(kExplanation), text(161)) << "nothing applied yet";
    click(kApply);
    EXPECT_EQ(field(kExplanation), text(162));
    click(kReset);
    click(kApply);
    EXPECT_EQ(field(kExplanation), text(161));
}

// A pixel size of 0 typed into X is stored as 1 on OK, while Y keeps its 2, and the dialog still
// ends with OK.
TEST_F(ImageProperties, ZeroPixelSizeIsStoredAsOne) {
    const std::string path = placed("a.tif");
    CRasterImage image;
    ASSERT_TRUE(image.OpenImage(path));
    open(image, {path});
    type(kPixelSizeX, "0");
    dialog_->sendCommand(pw::ui::kIdOk);
    EXPECT_EQ(image.GetPixelSizeX(), 1.0);
    EXPECT_EQ(image.GetPixelSizeY(), 2.0);
    EXPECT_EQ(dialog_->result(), pw::ui::kIdOk);
}

TEST_F(ImageProperties, EditedValuesAreExplainedAndResetBringsTheFilesBack) {
    const std::string path = placed("a.tif");
    CRasterImage image;
    ASSERT_TRUE(image.OpenImage(path));
    // The placement is changed before the dialog opens, so the fields show the edited origin.
    // Reset then reloads the values stored with the file, 100 and 260 here.
    image.SetOrigin(5, 6);
    open(image, {path});
    EXPECT_EQ(field(kExplanation), text(162));
    EXPECT_EQ(field(kLowerLeftX), "5");
    click(kReset);
    EXPECT_EQ(field(kLowerLeftX), "100");
    EXPECT_EQ(field(kUpperRightY), "260");
    // Cancel leaves the image as it came.
    dialog_->sendCommand(pw::ui::kIdCancel);
    EXPECT_EQ(image.GetOriginX(), 5);
    EXPECT_EQ(dialog_->result(), pw::ui::kIdCancel);
}

// With more than one path the dialog is read-only: the edit buttons and Cancel are hidden and the
// fields refuse typing. The caller's image is never opened, and OK leaves it unreferenced.
TEST_F(ImageProperties, SeveralPathsAreReadOnlyAndSwitchBetweenFiles) {
    const std::string a = placed("a.tif");
    TiffSpec spec;
    spec.width = 12;
    spec.height = 7;
    const std::string b = writePatternTiff(dir_, "b.tif", spec);
    const std::string gone = placed("gone.tif");
    CRasterImage image; // the caller's, never opened here
    open(image, {a, b, gone});
    EXPECT_TRUE(dialog_->readOnly());
    for (int id : {kReset, kApply, int(pw::ui::kIdCancel)})
        EXPECT_FALSE(visible(id)) << id;
    for (int id : {kLowerLeftX, kPixelSizeX, kUpperRightY})
        EXPECT_TRUE(dialog_->itemAs<QLineEdit>(id)->isReadOnly()) << id;
    EXPECT_EQ(field(kExplanation), text(184));
    EXPECT_EQ(field(kLowerLeftX), "100");

    auto* box = dialog_->itemAs<pw::ui::ComboBox>(kPaths);
    // activated is emitted by hand after setting the selection, so the dialog reacts as it would
    // to a user's choice.
    const auto choose = [&](const std::string& path) {
        const int index = box->findStringExact(-1, pw::ui::toQString(path));
        ASSERT_GE(index, 0);
        box->setCurSel(index);
        emit box->activated(index);
    };
    choose(b);
    EXPECT_EQ(field(kWidth), "12");
    EXPECT_EQ(field(kExplanation), text(183));

    // Once gone.tif is deleted, choosing it shows the cannot-open message and drops the file from
    // the list. The selection and the fields go back to b, the file shown before.
    std::filesystem::remove(gone);
    messages_.expect(kCannotOpen);
    choose(gone);
    EXPECT_EQ(box->getCount(), 2);
    EXPECT_EQ(pw::ui::toUtf8(box->currentText()), b);
    EXPECT_EQ(field(kWidth), "12");
    dialog_->sendCommand(pw::ui::kIdOk);
    EXPECT_FALSE(image.IsGeoReferenced());
}

// The file list walks its paths in the chooser's order: numbers in names by
// value, letters without regard to case.
TEST_F(ImageProperties, TheFileListSortsNamesAsTheChooserDoes) {
    // Expected walk: sheet_1, sheet_2, Sheet_3, sheet_10, which is paths 3, 0, 2, 1. A plain byte
    // sort would put Sheet_3 first and sheet_10 before sheet_2.
    std::vector<std::string> paths;
    for (const char* name : {"sheet_2.tif", "sheet_10.tif", "Sheet_3.tif", "sheet_1.tif"})
        paths.push_back(placed(name));
    CRasterImage image;
    open(image, paths);
    auto* box = dialog_->itemAs<pw::ui::ComboBox>(kPaths);
    box->setFocus();
    // Home selects the first entry and each Down moves one entry, so walked records the list in
    // its displayed order.
    QTest::keyClick(box, Qt::Key_Home);
    std::vector<std::string> walked = {pw::ui::toUtf8(box->currentText())};
    for (size_t step = 1; step < paths.size(); ++step) {
        QTest::keyClick(box, Qt::Key_Down);
        walked.push_back(pw::ui::toUtf8(box->currentText()));
    }
    EXPECT_EQ(walked, (std::vector<std::string>{paths[3], paths[0], paths[2], paths[1]}));
}

// A file that is not an image shows the cannot-open message and ends the dialog with Cancel during
// open itself.
TEST_F(ImageProperties, FileThatDoesNotOpenEndsTheDialog) {
    const std::string path = dir_.path("broken.tif");
    writeFileBytes(path, "not an image");
    CRasterImage image;
    messages_.expect(kCannotOpen);
    open(image, {path});
    EXPECT_EQ(dialog_->result(), pw::ui::kIdCancel);
}

// Skipped when gdal_translate is missing. The GeoTIFF gets the same corners as the world-file
// images (upper left 100, 260, lower right 180, 200), so the dialog, opened read-only, must show
// pixel size 2 and lower left 100, 200.
TEST_F(ImageProperties, GeoTiffPlacementIsShown) {
    if (!haveTools({"gdal_translate"}))
        GTEST_SKIP() << "gdal-bin (gdal_translate) is not installed";
    const std::string plain = placed("plain.tif", false);
    const std::string geo = dir_.path("geo.tif");
    ASSERT_EQ(runCommand("gdal_translate -q -a_srs EPSG:32632 -a_ullr 100 260 180 200 '" + plain +
                         "' '" + geo + "'"),
              0);
    CRasterImage image;
    ASSERT_TRUE(image.OpenImage(geo));
    open(image, {geo}, true);
    EXPECT_EQ(field(kExplanation), text(184));
    EXPECT_EQ(field(kPixelSizeX), "2");
    EXPECT_EQ(field(kLowerLeftX), "100");
    EXPECT_EQ(field(kLowerLeftY), "200");
}

TEST(CatalogueTools, ImagePropertiesOpensTheDialog) {
    TempFolder dir;
    const std::string path = editor_test::placedTiff(dir, "a.tif", 1, 2);
    CRasterImage image;
    ASSERT_TRUE(image.OpenImage(path));
    pw::ui::testing::ScriptedMessageBoxes messages;
    RasterCatalogueTools tools(messages);
    QString caption;
    // The catalogue tool runs the dialog modally, so the check is queued on a zero timer. The
    // timer fires inside the dialog's event loop, records the caption and accepts the dialog so
    // that ImageProperties returns.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        caption = modal->windowTitle();
        static_cast<QDialog*>(modal)->accept();
    });
    tools.ImageProperties(image, {path}, true, nullptr);
    EXPECT_EQ(caption, "Image Properties");
}

} // namespace
} // namespace raster::testing
