/*
 * Drives the Qt file and folder dialogs and a property sheet against real files in a temporary
 * folder, with scripted message boxes giving the user's answers. Each test fills a
 * FileDialogRequest, builds the dialog, reads back what it offers, then clicks its buttons. Any
 * box a click raises must be queued first with messages_.expect, and the queued answer decides
 * whether the dialog ends Rejected or Accepted. Accepting a folder changes the process's working
 * folder, so FolderDialogTest saves it in SetUp and puts it back in TearDown. Property pages are
 * owned by the test and handed to the sheet by pointer.
 */
#include "chooser_driving.h"
#include "property_sheet.h"
#include "qt_file_dialogs.h"
#include "string_table.h"

#include "scripted_message_boxes.h"
#include "temp_folder.h"

#include "qt_text.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <filesystem>

namespace pw::ui {
namespace {

namespace fs = std::filesystem;

// The string is split because 'e' is a hex digit and would otherwise lengthen the escape; the byte
// before it does not start valid UTF-8, so the name tests the paths that keep file-system bytes
// unchanged.
const std::string kStrasse = "Stra\xDF"
                             "e.ric"; // Latin-1, not UTF-8
// Split for the same reason: 'b' is a hex digit.
const std::string kKarte = "Karte_\xDC"
                           "ber.tif";

// Each test starts in a fresh temporary folder holding four one-byte files, so the listing the
// dialog offers is known in advance.
class FileDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // a.tif and B.TIFF differ in case and suffix length, so the TIFF filter must match both;
        // c.png and d.txt fall outside it.
        for (const char* name : {"a.tif", "B.TIFF", "c.png", "d.txt"}) {
            folder_.write(name, "x");
        }
    }

    TempFolder folder_{"pw-file-dialog"};
    // One scripted box source shared by every dialog a test builds, so an expectation queued
    // before a click applies to whichever dialog raises the next box.
    testing::ScriptedMessageBoxes messages_;
};

TEST_F(FileDialog, PatternsMatchWithoutRegardToCase) {
    FileDialogRequest request;
    // String 223 parses into ten filters, and the dialog must keep all ten as name filters.
    request.filter = std::string(loadString(223));
    request.initialName = folder_.path("");
    // In an open request, multiSelect is what makes the mode OpenMany.
    request.multiSelect = true;
    auto dialog = makeFileDialog(request, messages_);
    EXPECT_EQ(dialog->nameFilterCount(), 10);
    EXPECT_EQ(dialog->mode(), FileChooser::Mode::OpenMany);
    // The types show their descriptions only.
    const auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    // The combo shows the description alone, the same text parseFilter gives for entry 1.
    EXPECT_EQ(types->itemText(1), "TIFF 6.0 Files (*.TIF,*.TIFF)");

    // The patterns are upper case, yet lower-case a.tif passes because matching ignores ASCII
    // case.
    dialog->selectNameFilter(1); // TIFF 6.0 Files: *.TIF *.TIFF
    EXPECT_EQ(dialog->offeredNames(), (std::vector<std::string>{"a.tif", "B.TIFF"}));
    // Index 4 leaves only the PNG file; the TIFF files drop out.
    dialog->selectNameFilter(4); // PNG
    EXPECT_EQ(dialog->offeredNames(), std::vector<std::string>{"c.png"});
}

TEST_F(FileDialog, SaveDialogTakesSuffixTitleAndStartingNameAndAsksBeforeReplacing) {
    FileDialogRequest request;
    request.open = false;
    // String 114 parses into a single filter with one .ric pattern.
    request.filter = std::string(loadString(114));
    // Given as a pattern; the dialog keeps only "ric", the same reduction
    // suffixFromDefaultExtension makes.
    request.defaultSuffix = "*.ric";
    // A full path is split: its folder becomes the dialog's folder and its name fills the name
    // edit.
    request.initialName = folder_.path("cat.ric");
    request.title = std::string(loadString(148));
    request.overwritePrompt = true;
    auto dialog = makeFileDialog(request, messages_);
    EXPECT_EQ(dialog->mode(), FileChooser::Mode::Save);
    EXPECT_EQ(dialog->defaultSuffix(), "ric");
    EXPECT_EQ(dialog->windowTitle(), "Save Raster Image Catalog");
    EXPECT_TRUE(dialog->confirmsOverwrite());
    EXPECT_EQ(fs::path(dialog->folder()), fs::path(folder_.path()));
    EXPECT_EQ(dialog->fileNameEdit()->text(), "cat.ric");

    const std::string existing = folder_.write("old.ric", "x");
    // Typed without its suffix, "old" must still resolve to old.ric, since the chosen path checked
    // below is the existing file.
    dialog->fileNameEdit()->setText("old");
    // The first overwrite question is answered No, so this click leaves the dialog rejected.
    messages_.expect(0, Answer::No);
    dialog->acceptButton()->click();
    EXPECT_EQ(dialog->result(), QDialog::Rejected) << "not replaced";
    // Answering Yes on a second click lets that same click accept.
    messages_.expect(0, Answer::Yes);
    dialog->acceptButton()->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->chosenPaths(), std::vector<std::string>{existing});
    // The question names the full path of the file to be replaced.
    EXPECT_NE(messages_.shown().front().text.find(existing), std::string::npos);
}

TEST_F(FileDialog, ExtraPanelOffersItsChoicesAndReportsTheSelectedOne) {
    FileDialogRequest request;
    // The last value 2 preselects the third choice; panelChoice reports a position in the list,
    // not the ids 11 to 13.
    request.panel = ChoicePanel{7, "Style", {{11, "One"}, {12, "Two"}, {13, "Three"}}, 2};
    auto dialog = makeFileDialog(request, messages_);
    EXPECT_EQ(panelChoice(*dialog), 2);
    auto* panel = dialog->findChild<QGroupBox*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->title(), "Style");
    // Clicking the radio labelled One moves the reported choice to position 0.
    for (auto* radio : panel->findChildren<QAbstractButton*>()) {
        if (radio->text() == "One") {
            radio->click();
        }
    }
    EXPECT_EQ(panelChoice(*dialog), 0);

    FileDialogRequest plain;
    // A request without a panel reports -1.
    EXPECT_EQ(panelChoice(*makeFileDialog(plain, messages_)), -1);
}

// Names are the file system's bytes: names that are not UTF-8 are listed,
// browsed into and handed out as they are.
TEST_F(FileDialog, ListsAndHandsOutNamesThatAreNotUtf8) {
    // Two files and a folder whose names are not valid UTF-8; the folder holds one file to browse
    // into.
    folder_.write(kStrasse, "x");
    folder_.write(kKarte, "x");
    folder_.write("Ordner_\xE4/inside.tif", "x");
    FileDialogRequest request;
    request.initialName = folder_.path("");
    request.multiSelect = true;
    auto dialog = makeFileDialog(request, messages_);
    // Folders come first, then files by name without regard to case, so a.tif precedes B.TIFF and
    // the names starting with K and S follow d.txt.
    EXPECT_EQ(dialog->offeredNames(),
              (std::vector<std::string>{"Ordner_\xE4", "a.tif", "B.TIFF", "c.png", "d.txt", kKarte,
                                        kStrasse}));
    // The clicks below go through the shown view, so the dialog must be visible first.
    dialog->show();
    testing::clickOn(*dialog, kKarte);
    // With Control the second name is added to the selection instead of replacing it; both come
    // back as full paths.
    testing::clickOn(*dialog, kStrasse, Qt::ControlModifier);
    QTest::mouseClick(dialog->acceptButton(), Qt::LeftButton);
    ASSERT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->chosenPaths(),
              (std::vector<std::string>{folder_.path(kKarte), folder_.path(kStrasse)}));

    // Built from the same request, this dialog starts again in the root folder.
    auto again = makeFileDialog(request, messages_);
    again->show();
    // Double-clicking a folder browses into it and lists only its contents.
    testing::doubleClickOn(*again, "Ordner_\xE4");
    EXPECT_EQ(again->folder(), folder_.path("Ordner_\xE4"));
    EXPECT_EQ(again->offeredNames(), std::vector<std::string>{"inside.tif"});
    // A name typed that is not there.
    testing::typeInto(again->fileNameEdit(), "gone.tif");
    // Accepting a typed name that is not there raises one box; the dialog is rejected and stays
    // open.
    messages_.expect(0);
    QTest::mouseClick(again->acceptButton(), Qt::LeftButton);
    EXPECT_EQ(again->result(), QDialog::Rejected);
    EXPECT_TRUE(again->isVisible());
}

// Accepting changes the process's working folder, so SetUp saves it and TearDown restores it for
// the tests that follow.
class FolderDialogTest : public ::testing::Test {
protected:
    void SetUp() override { savedWorkingFolder_ = fs::current_path(); }
    void TearDown() override { fs::current_path(savedWorkingFolder_); }

    fs::path savedWorkingFolder_;
    TempFolder root_{"pw-folder-dialog"};
    testing::ScriptedMessageBoxes messages_;
};

// Browsing into a folder shows it in the edit; OK takes the edit's text as
// it stands when that names a folder, blanks at its ends included, and
// trims it only when it does not.
TEST_F(FolderDialogTest, TakesTheBrowsedOrTypedFolderAsItStands) {
    // Folder names with a trailing blank, a leading blank, a trailing tab and a byte that is not
    // UTF-8, so any trimming or re-encoding on accept would be seen.
    for (const char* name : {"trail ", " lead", "sub", "Ordner_\xE4", "tab\t"})
        fs::create_directories(root_.path(name));
    const struct {
        const char* name;
        std::string browse; // inside the root, then OK
        std::string typed;  // else typed into the edit
        std::string chosen; // inside the root; empty: refused with 118
    } cases[] = {
        {"browsed, trailing blank", "trail ", "", "trail "},
        {"browsed, leading blank", " lead", "", " lead"},
        {"browsed, Latin-1 name", "Ordner_\xE4", "", "Ordner_\xE4"},
        {"typed, trailing blank", "", "trail ", "trail "},
        {"typed, trailing tab", "", "tab\t", "tab\t"},
        {"typed, blanks around a folder without them", "", "  sub  ", "sub"},
        {"typed, trailing blank trimmed to nothing there", "", "none ", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog per case, so one case's accept cannot carry over into the next.
        FolderDialog dialog({}, messages_);
        // Starting in the root lets a typed relative name be taken inside it.
        ASSERT_TRUE(dialog.browse(root_.path()));
        if (!c.browse.empty()) {
            ASSERT_TRUE(dialog.browse(root_.path(c.browse)));
            // Browsing writes the folder's full path into the edit, with its blanks untouched.
            EXPECT_EQ(toUtf8(dialog.fileNameEdit()->text()), root_.path(c.browse));
        } else {
            dialog.fileNameEdit()->setText(toQString(c.typed));
        }
        if (c.chosen.empty()) {
            // Only the case left with nothing to accept expects box 118.
            messages_.expect(118);
        }
        dialog.acceptButton()->click();
        EXPECT_EQ(dialog.result(), c.chosen.empty() ? QDialog::Rejected : QDialog::Accepted);
        if (!c.chosen.empty()) {
            EXPECT_EQ(dialog.chosenFolder(), root_.path(c.chosen));
            // A successful accept also makes the chosen folder the working folder.
            EXPECT_EQ(fs::current_path(), fs::path(root_.path(c.chosen)));
        }
    }
}

// A page that counts its initialisations and visibility changes.
class CountingPage : public PropertyPage {
public:
    CountingPage(MessageBoxes& messages, const QString& caption)
        : PropertyPage(messages, 100, 80, caption) {}
    int initialised = 0;
    int shown = 0;

protected:
    // Counts the call, then defers to the base so the page still sets itself up.
    bool onInitDialog() override {
        ++initialised;
        return PropertyPage::onInitDialog();
    }
    // Only changes to visible are counted; hiding adds nothing.
    void onShowWindow(bool visible) override { shown += visible ? 1 : 0; }
};

// The pages live outside the sheet's scope, so the sheet must let them go when it is destroyed
// rather than take them down with it.
TEST(PropertySheet, PagesStartWhenFirstShownAndOutliveTheSheet) {
    testing::ScriptedMessageBoxes messages;
    CountingPage first(messages, "First");
    CountingPage second(messages, "Second");
    {
        PropertySheet sheet(nullptr, messages, "Sheet");
        sheet.addPage(&first);
        sheet.addPage(&second);
        // Creating the sheet initialises only the first, active page; the second waits until it is
        // first shown.
        sheet.createModeless();
        ASSERT_EQ(sheet.tabControl()->count(), 2);
        EXPECT_EQ(sheet.tabControl()->tabText(1), "Second");
        EXPECT_EQ(first.initialised, 1);
        EXPECT_EQ(second.initialised, 0);
        // Showing page 1, then 0, then 1 again initialises it once and counts two showings.
        sheet.setActivePage(1);
        sheet.setActivePage(0);
        sheet.setActivePage(1);
        EXPECT_EQ(second.initialised, 1);
        EXPECT_EQ(second.shown, 2);
        // The sheet supplies OK, Cancel and Help items that can be found by id.
        for (int id : {kIdOk, kIdCancel, kIdHelp}) {
            EXPECT_NE(sheet.item(id), nullptr) << id;
        }
    }
    // After the sheet is gone the pages have no parent and still answer for their captions.
    EXPECT_EQ(first.parentWidget(), nullptr);
    EXPECT_EQ(second.caption(), "Second");
}

} // namespace
} // namespace pw::ui
