/*
 * Tests the main property sheet that holds the catalogue editor and TIFF converter pages. Its
 * About, Exit and Help buttons replace the standard buttons. Exit and closing the window ask to
 * save a modified catalogue, and the sheet ends only on a completed choice. Help opens the help
 * contents, and About shows the build version. Fakes record saves and help calls, and a spy on
 * finished tells whether the sheet ended.
 */
#include "about_dialog.h"
#include "catalogue_documents.h"
#include "catalogue_editor_page.h"
#include "raster_property_sheet.h"
#include "recent_catalogues.h"
#include "tiff_converter_page.h"
#include "version_info.h"

#include "shell_fakes.h"

#include "scripted_dialogs.h"
#include "scripted_message_boxes.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace raster {
namespace {

using pw::ui::Answer;

// Members are built in declaration order, so each one is declared after what it takes. documents_
// comes before the editor page, the pages and services come before sheet_, and sheet_ comes before
// the spy that watches it.
class Sheet : public ::testing::Test {
protected:
    // Both pages are added before createModeless, so the sheet is built holding them.
    void SetUp() override {
        sheet_.addPage(&editor_);
        sheet_.addPage(&tiff_);
        sheet_.createModeless();
    }

    bool ended() const { return finished_.count() > 0; }

    testing::CallLog log_;
    testing::RecordingHelp help_{log_};
    pw::ui::testing::ScriptedMessageBoxes messages_;
    testing::FakeCatalogue catalogue_;
    RecentCatalogues recent_;
    pw::ui::testing::ScriptedFileDialogs files_;
    pw::ui::testing::ScriptedFolderPicker folders_;
    testing::RecordingTools tools_;
    CatalogueDocuments documents_{recent_, messages_, files_};
    CRasterCatalogueEditorDlg editor_{messages_,
                                      EditorServices{documents_, files_, folders_, tools_, {}}};
    CRasterTiffConverterDlg tiff_{messages_,
                                  TiffPageServices{files_, folders_, tools_, nullptr, {}}};
    CRasterPropertySheet sheet_{messages_, help_, catalogue_};
    QSignalSpy finished_{&sheet_, &QDialog::finished};
};

TEST_F(Sheet, StandardButtonsBecomeAboutExitAndHelp) {
    const struct {
        int id;
        const char* text;
    } buttons[] = {{kAboutCommand, "&About..."}, {kExitCommand, "E&xit"}, {kHelpCommand, "&Help"}};
    int previousRight = -1;
    for (const auto& button : buttons) {
        QWidget* control = sheet_.item(button.id);
        ASSERT_NE(control, nullptr) << button.id;
        EXPECT_EQ(sheet_.itemText(button.id), button.text);
        // Each button must start right of the previous button's right edge, so the buttons lie
        // left to right in the listed order without overlapping.
        EXPECT_GT(control->geometry().left(), previousRight) << "buttons overlap";
        previousRight = control->geometry().right();
    }
    for (int standard : {pw::ui::kIdOk, pw::ui::kIdCancel, pw::ui::kIdHelp}) {
        EXPECT_EQ(sheet_.item(standard), nullptr) << standard;
    }
    EXPECT_EQ(sheet_.windowTitle(), "Plattwerk");
}

// Even with unsaved changes, neither Return, Enter, Escape nor the standard OK and Cancel commands
// end or hide the sheet.
TEST_F(Sheet, EnterAndEscapeNeverEndIt) {
    catalogue_.modified = true;
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        sheet_.setFocus();
        QTest::keyClick(&sheet_, key);
    }
    sheet_.sendCommand(pw::ui::kIdOk);
    sheet_.sendCommand(pw::ui::kIdCancel);
    EXPECT_FALSE(ended());
    EXPECT_TRUE(sheet_.isVisible());
}

TEST_F(Sheet, ExitWithoutChangesEndsAtOnce) {
    QTest::mouseClick(sheet_.item(kExitCommand), Qt::LeftButton);
    ASSERT_TRUE(ended());
    EXPECT_EQ(finished_.at(0).at(0).toInt(), 0);
}

TEST_F(Sheet, ExitAsksToSaveAModifiedCatalogue) {
    const struct {
        Answer answer;
        bool saveSucceeds;
        bool ends;
        int saves;
    } cases[] = {
        {Answer::Yes, true, true, 1},
        {Answer::Yes, false, false, 1}, // a failed or cancelled save stays
        {Answer::No, true, true, 0},
        {Answer::Cancel, true, false, 0},
    };
    for (const auto& c : cases) {
        // State is reset and the sheet is shown again for each case, because an earlier case may
        // have ended and hidden it.
        catalogue_.modified = true;
        catalogue_.saveSucceeds = c.saveSucceeds;
        catalogue_.saves = 0;
        finished_.clear();
        sheet_.show();
        messages_.expect(136, c.answer);
        sheet_.sendCommand(kExitCommand);
        EXPECT_EQ(ended(), c.ends) << static_cast<int>(c.answer);
        EXPECT_EQ(catalogue_.saves, c.saves);
        const auto& asked = messages_.shown().back();
        EXPECT_EQ(asked.owner, &sheet_);
        EXPECT_EQ(asked.buttons, pw::ui::Buttons::YesNoCancel);
        EXPECT_EQ(asked.icon, pw::ui::Icon::Warning);
        EXPECT_EQ(asked.text, "You have made changes to the existing Raster Image Catalog File. "
                              "Would you like to save these changes before you quit?");
    }
}

// close() goes through the same save question as Exit: Cancel keeps the sheet open and visible,
// while No ends and hides it.
TEST_F(Sheet, ClosingTheWindowGoesThroughExit) {
    catalogue_.modified = true;
    messages_.expect(136, Answer::Cancel);
    sheet_.close();
    EXPECT_FALSE(ended());
    EXPECT_TRUE(sheet_.isVisible());

    messages_.expect(136, Answer::No);
    sheet_.close();
    EXPECT_TRUE(ended());
    EXPECT_FALSE(sheet_.isVisible());
}

TEST_F(Sheet, HelpOpensTheHelpAtItsContents) {
    QTest::mouseClick(sheet_.item(kHelpCommand), Qt::LeftButton);
    EXPECT_EQ(log_, testing::CallLog{"showContents"});
    EXPECT_EQ(help_.lastOwner, &sheet_);
}

TEST_F(Sheet, AboutShowsTheBuildsVersionWithPoints) {
    QString versionLine;
    // The queued lambda runs inside the About dialog's modal loop. It reads the version line and
    // closes the dialog with Escape, after which the sheet must still be running.
    QTimer::singleShot(0, [&] {
        auto* about = dynamic_cast<CAboutDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(about, nullptr);
        versionLine = about->itemText(1014);
        QTest::keyClick(about, Qt::Key_Escape);
    });
    sheet_.sendCommand(kAboutCommand);
    std::string version = PW_PROJECT_VERSION; // "1.0.0" from the build
    while (std::count(version.begin(), version.end(), '.') < 3) {
        version += ".0";
    }
    size_t at = 0;
    while ((at = version.find('.', at)) != std::string::npos) {
        version.replace(at, 1, ". ");
        at += 2;
    }
    EXPECT_EQ(versionLine.toStdString(), " (Version " + version + ")\n");
    EXPECT_FALSE(ended());
}

TEST(VersionInfo, ProductVersionComesFromTheBuildWithCommas) {
    std::string version;
    // GetVersionString gives 1 and a four-part, comma-separated version for a known key. For an
    // unknown key it gives 0 and leaves the output string as it was.
    ASSERT_EQ(GetVersionString("ProductVersion", version), 1);
    EXPECT_TRUE(version.starts_with(std::string(PW_PROJECT_VERSION).substr(0, 1) + ", "));
    EXPECT_EQ(std::count(version.begin(), version.end(), ','), 3);
    std::string unknown = "kept";
    EXPECT_EQ(GetVersionString("NoSuchKey", unknown), 0);
    EXPECT_EQ(unknown, "kept");
}

TEST(VersionInfo, AboutTextReplacesOnlyTheCommas) {
    // Only commas become points, and the spacing stays as given: "10,0 , 7" becomes "10.0 . 7",
    // and an empty text stays empty.
    EXPECT_EQ(aboutVersionText("1, 2, 3, 4"), "1. 2. 3. 4");
    EXPECT_EQ(aboutVersionText("10,0 , 7"), "10.0 . 7");
    EXPECT_EQ(aboutVersionText(""), "");
}

} // namespace
} // namespace raster
