// The file chooser driven as a user drives it: real clicks, double clicks
// and keys on its widgets.
#include "chooser_driving.h"
#include "qt_file_dialogs.h"
#include "string_table.h"

#include "scripted_message_boxes.h"
#include "temp_folder.h"

#include "qt_text.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCompleter>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace pw::ui {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Answers the next message box that comes up, and tells its text.
class MessageBoxAnswer {
public:
    // This polls every few milliseconds for a QMessageBox that is the active modal widget. The
    // modal box runs its own event loop, which keeps the timer firing while the box is open. The
    // object must therefore be built before the action that opens the box, and it must outlive it,
    // because the lambda captures this.
    template <class Act> explicit MessageBoxAnswer(Act act) {
        QObject::connect(&timer_, &QTimer::timeout, [this, act] {
            // While no message box is modal, for example while the file dialog itself is the
            // active modal widget, the cast gives null and polling simply continues.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                return;
            }
            // Stopping before act runs means each MessageBoxAnswer answers exactly one box.
            timer_.stop();
            // The box joins the characters of a word so that a path is not
            // broken; the test reads the text without the joiners.
            text_ = box->text().remove(QChar(0x2060)).toStdString();
            act(*box);
        });
        timer_.start(5);
    }
    const std::optional<std::string>& text() const { return text_; }

private:
    QTimer timer_;
    std::optional<std::string> text_;
};

// This returns the first push button whose text matches exactly. When none matches, it records a
// non-fatal failure and returns null.
QPushButton* buttonNamed(QWidget& dialog, const char* text) {
    for (auto* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    ADD_FAILURE() << "no button " << text;
    return nullptr;
}

class ChooserKeys : public ::testing::Test {
protected:
    // Accepting the folder picker changes the process's working folder (see
    // FolderPickerTakesTheSelectedFolder), so it is saved here and restored after each test.
    void SetUp() override { savedWorkingFolder_ = fs::current_path(); }
    void TearDown() override { fs::current_path(savedWorkingFolder_); }

    // An empty initial name becomes the temp folder's path with an empty name, so every dialog
    // opens inside the temp folder. With no messages pointer, the fixture's scripted boxes are
    // used, so an unscripted message fails the test.
    std::unique_ptr<FileChooser> shown(FileDialogRequest request, MessageBoxes* messages = {}) {
        if (request.initialName.empty()) {
            request.initialName = folder_.path("");
        }
        auto dialog = makeFileDialog(request, messages ? *messages : messages_);
        showActive(*dialog);
        return dialog;
    }
    // Open request with multiple selection, where every chosen file must exist.
    static FileDialogRequest openMany() {
        FileDialogRequest request;
        request.multiSelect = true;
        request.fileMustExist = true;
        return request;
    }
    // A Save As request with a catalogue filter, the .ric default suffix and a prompt before
    // replacing an existing file.
    static FileDialogRequest saveCatalogue() {
        FileDialogRequest request;
        request.open = false;
        request.filter = std::string(loadString(114));
        request.defaultSuffix = "*.ric";
        request.overwritePrompt = true;
        return request;
    }
    std::unique_ptr<FolderDialog> shownFolderDialog() {
        // The picker is browsed into the temp folder before it is shown, so its list starts there.
        auto dialog = std::make_unique<FolderDialog>(FolderRequest{}, messages_);
        dialog->browse(folder_.path());
        showActive(*dialog);
        return dialog;
    }
    static void showActive(QWidget& dialog) {
        dialog.show();
        dialog.activateWindow();
        // Keys and clicks are only sent after the window is active. Otherwise they could reach
        // another window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }

    fs::path savedWorkingFolder_;
    // Each test gets its own temp folder, so the files it writes cannot leak into other tests.
    TempFolder folder_{"pw-chooser-keys"};
    // This is destroyed with the fixture after each test, and its destructor then fails the test
    // if scripted boxes never appeared.
    testing::ScriptedMessageBoxes messages_;
};

// Shift+End after a click selects the rest; Return then takes every
// selected file, as the accept button does.
TEST_F(ChooserKeys, ReturnTakesEverySelectedFileAsTheAcceptButtonDoes) {
    std::vector<std::string> all;
    for (int i = 1; i <= 9; ++i) {
        all.push_back(folder_.write("sheet_" + std::to_string(i) + ".tif", "x"));
    }
    // The same selection is accepted once by Return and once by the accept button, each time in a
    // fresh dialog.
    for (bool byReturn : {true, false}) {
        SCOPED_TRACE(byReturn ? "Return" : "accept button");
        auto dialog = shown(openMany());
        clickOn(*dialog, "sheet_1.tif");
        // Shift+End extends the selection from the clicked sheet_1.tif to the last row,
        // sheet_9.tif.
        QTest::keyClick(dialog->entryList(), Qt::Key_End, Qt::ShiftModifier);
        // Each of the nine selected names sits in its own pair of double quotes in the edit: 9 × 2
        // = 18 quote characters.
        EXPECT_EQ(dialog->fileNameEdit()->text().count(QChar('"')), 18);
        if (byReturn) {
            pressReturn(dialog->entryList());
        } else {
            QTest::mouseClick(dialog->acceptButton(), Qt::LeftButton);
        }
        ASSERT_EQ(dialog->result(), QDialog::Accepted);
        // The names differ only in a single digit, so the list order matches the order in which
        // all was built.
        EXPECT_EQ(dialog->chosenPaths(), all);
    }
}

TEST_F(ChooserKeys, ReturnOrDoubleClickOnAFolderOnlyBrowsesIntoIt) {
    folder_.write("sub/inside.ric", "x");
    for (bool byReturn : {true, false}) {
        SCOPED_TRACE(byReturn ? "Return" : "double click");
        // Save As passes through the folder; its name stays in the edit.
        FileDialogRequest save = saveCatalogue();
        // Starting with a file name puts "cat.ric" in the edit. The test then checks that browsing
        // into a folder leaves it there.
        save.initialName = folder_.path("cat.ric");
        auto saving = shown(save);
        openFolder(*saving, "sub", byReturn);
        EXPECT_TRUE(saving->isVisible());
        EXPECT_EQ(saving->folder(), folder_.path("sub"));
        EXPECT_EQ(saving->fileNameEdit()->text(), "cat.ric");
        pressReturn(saving->fileNameEdit());
        ASSERT_EQ(saving->result(), QDialog::Accepted);
        // The kept name is resolved against the folder browsed into, not the starting one.
        EXPECT_EQ(saving->chosenPaths(), std::vector<std::string>{folder_.path("sub/cat.ric")});

        // Open browses without a message (the script expects none).
        auto opening = shown(openMany());
        // messages_ has no script here, so any message box shown by browsing would fail the test.
        openFolder(*opening, "sub", byReturn);
        EXPECT_TRUE(opening->isVisible());
        EXPECT_EQ(opening->folder(), folder_.path("sub"));
        EXPECT_EQ(opening->offeredNames(), std::vector<std::string>{"inside.ric"});
    }
}

// Keys alone reach archive/2024: Return on the folder that has the focus
// (selected or not, with nothing selected) browses into it, Backspace and
// Alt+Up go back up; Return in the edit accepts the folder shown.
TEST_F(ChooserKeys, FolderPickerBrowsesByKeysAndAcceptsFromTheEdit) {
    // "2023 old" sorts before "2024", so End in archive lands on 2024.
    fs::create_directories(folder_.path("archive/2024"));
    fs::create_directories(folder_.path("archive/2023 old"));
    auto dialog = shownFolderDialog();
    dialog->entryList()->setFocus();
    // The root holds only archive, so Down reaches that single row.
    QTest::keyClick(dialog->entryList(), Qt::Key_Down);
    pressReturn(dialog->entryList());
    EXPECT_TRUE(dialog->isVisible()) << "archive was picked";
    EXPECT_EQ(dialog->folder(), folder_.path("archive"));
    QTest::keyClick(dialog->entryList(), Qt::Key_End);
    pressReturn(dialog->entryList());
    EXPECT_EQ(dialog->folder(), folder_.path("archive/2024"));
    // After browsing, the edit holds the full path of the folder shown, which is what Return in
    // the edit accepts.
    EXPECT_EQ(toUtf8(dialog->fileNameEdit()->text()), folder_.path("archive/2024"));
    EXPECT_TRUE(dialog->isVisible());
    QTest::keyClick(dialog->entryList(), Qt::Key_Backspace);
    EXPECT_EQ(dialog->folder(), folder_.path("archive"));
    // Alt+Up is sent to the edit rather than the list, showing that going up works from either
    // widget.
    QTest::keyClick(dialog->fileNameEdit(), Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(dialog->folder(), folder_.path());
    pressReturn(dialog->entryList()); // into archive, the first row
    QTest::keyClick(dialog->entryList(), Qt::Key_End);
    pressReturn(dialog->entryList());
    // Return in the edit accepts the folder shown there (archive/2024) rather than browsing
    // further.
    pressReturn(dialog->fileNameEdit());
    ASSERT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->chosenFolder(), folder_.path("archive/2024"));
}

TEST_F(ChooserKeys, FolderPickerShowsTheTextAsTypedWhenRefusingIt) {
    auto dialog = shownFolderDialog();
    typeInto(dialog->fileNameEdit(), "no such");
    // The refusal is scripted before Return, because the box appears during the key press. Its
    // string id is checked against 118.
    messages_.expect(118);
    pressReturn(dialog->fileNameEdit());
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_EQ(messages_.shown().size(), 1u);
    // The refusal keeps the text as typed instead of a path resolved against the browsed folder.
    EXPECT_EQ(messages_.shown()[0].text, "Invalid directory: no such");
}

TEST_F(ChooserKeys, AnOpenedNameWithoutExtensionTakesTheDefaultOne) {
    const std::string catalogue = folder_.write("cat.ric", "x");
    const std::string bare = folder_.write("plain", "x");
    FileDialogRequest request;
    request.filter = std::string(loadString(114));
    request.defaultSuffix = "*.ric";
    request.fileMustExist = true;
    const struct {
        const char* typed;
        std::string chosen;
    } cases[] = {{"cat", catalogue}, {"cat.ric", catalogue}, {"plain", bare}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        auto dialog = shown(request);
        typeInto(dialog->fileNameEdit(), c.typed);
        pressReturn(dialog->fileNameEdit());
        ASSERT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(dialog->chosenPaths(), std::vector<std::string>{c.chosen});
    }
}

// A name may hold double quotes: picked by click, double click or in a
// multiple selection it is taken whole.
TEST_F(ChooserKeys, NamesWithDoubleQuotesArePickedAsTheyAre) {
    const std::string quoted = folder_.write("say \"hi\".tif", "x");
    // A quote inside a name, rather than around it, must not be read as a name boundary in the
    // edit.
    const std::string inner = folder_.write("a\"b.tif", "x");
    folder_.write("c.tif", "x");
    const std::vector<std::string> names = {"say \"hi\".tif", "a\"b.tif"};
    for (const std::string& name : names) {
        // Each name is tried in a new dialog by a click plus the accept button, and in another by
        // a double click alone.
        auto clicked = shown(openMany());
        clickOn(*clicked, name);
        QTest::mouseClick(clicked->acceptButton(), Qt::LeftButton);
        ASSERT_EQ(clicked->result(), QDialog::Accepted) << name;
        EXPECT_EQ(clicked->chosenPaths(), std::vector<std::string>{folder_.path(name)});

        auto doubled = shown(openMany());
        doubleClickOn(*doubled, name);
        ASSERT_EQ(doubled->result(), QDialog::Accepted) << name;
        EXPECT_EQ(doubled->chosenPaths(), std::vector<std::string>{folder_.path(name)});
    }
    auto both = shown(openMany());
    clickOn(*both, "a\"b.tif");
    // Control+click adds to the selection instead of replacing it, so both quoted names are chosen
    // together.
    clickOn(*both, "say \"hi\".tif", Qt::ControlModifier);
    pressReturn(both->entryList());
    ASSERT_EQ(both->result(), QDialog::Accepted);
    // The expected order puts a"b.tif first, which is both the click order and the name order.
    EXPECT_EQ(both->chosenPaths(), (std::vector<std::string>{inner, quoted}));
}

TEST_F(ChooserKeys, ATypedPatternFiltersTheListAndTildeIsTheHomeFolder) {
    // b.TIF checks that the pattern matches regardless of case. c.png must be filtered out, and
    // sub/d.tif makes a folder.
    for (const char* name : {"a.tif", "b.TIF", "c.png", "sub/d.tif"}) {
        folder_.write(name, "x");
    }
    auto dialog = shown(openMany());
    typeInto(dialog->fileNameEdit(), "*.tif");
    pressReturn(dialog->fileNameEdit());
    EXPECT_TRUE(dialog->isVisible());
    // Folders stay listed under a pattern and come first: sub, then the two .tif files.
    EXPECT_EQ(dialog->offeredNames(), (std::vector<std::string>{"sub", "a.tif", "b.TIF"}));
    // A pattern with a folder part both browses into sub and filters it. sub holds only d.tif, so
    // nothing is offered.
    typeInto(dialog->fileNameEdit(), "sub/*.png");
    pressReturn(dialog->fileNameEdit());
    EXPECT_EQ(dialog->folder(), folder_.path("sub"));
    EXPECT_TRUE(dialog->offeredNames().empty());

    TempFolder home("pw-chooser-home");
    const std::string inHome = home.write("home.tif", "x");
    // HOME is saved so it can be restored. An unset HOME must go back to unset, not to an empty
    // value.
    const std::optional<std::string> savedHome =
        std::getenv("HOME") ? std::optional<std::string>(std::getenv("HOME")) : std::nullopt;
    ::setenv("HOME", home.path().c_str(), 1);
    auto again = shown(openMany());
    typeInto(again->fileNameEdit(), "~");
    pressReturn(again->fileNameEdit());
    EXPECT_EQ(again->folder(), home.path());
    EXPECT_EQ(again->offeredNames(), std::vector<std::string>{"home.tif"});
    // Browsing back to the temp folder first shows that "~/home.tif" resolves through HOME and not
    // through the folder shown.
    EXPECT_TRUE(again->browse(folder_.path()));
    typeInto(again->fileNameEdit(), "~/home.tif");
    pressReturn(again->fileNameEdit());
    // HOME is restored before the ASSERT below, because a failing ASSERT returns at once and would
    // leave HOME changed for later tests.
    if (savedHome) {
        ::setenv("HOME", savedHome->c_str(), 1);
    } else {
        ::unsetenv("HOME");
    }
    ASSERT_EQ(again->result(), QDialog::Accepted);
    EXPECT_EQ(again->chosenPaths(), std::vector<std::string>{inHome});
}

// Return at the replace question takes its default answer, No: nothing is
// chosen and the dialog stays.
TEST_F(ChooserKeys, ReturnAtTheReplaceQuestionDoesNotReplace) {
    const std::string existing = folder_.write("old.ric", "x");
    // Real message boxes replace the script here, so the actual replace question appears and gets
    // a real key press.
    QtMessageBoxes boxes;
    auto dialog = shown(saveCatalogue(), &boxes);
    typeInto(dialog->fileNameEdit(), "old");
    // The answerer is armed before Return, because the question is modal and blocks inside
    // pressReturn until it is answered.
    const MessageBoxAnswer no([](QMessageBox& box) {
        // Return goes to the box's focused button, its default, or to the box itself when nothing
        // there has focus.
        QTest::keyClick(box.focusWidget() ? box.focusWidget() : &box, Qt::Key_Return);
    });
    pressReturn(dialog->fileNameEdit());
    ASSERT_TRUE(no.text());
    // The question names the file with the default suffix added, so the typed "old" became
    // old.ric.
    EXPECT_NE(no.text()->find("old.ric"), std::string::npos);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_NE(dialog->result(), QDialog::Accepted);

    const MessageBoxAnswer yes(
        [](QMessageBox& box) { QTest::mouseClick(box.button(QMessageBox::Yes), Qt::LeftButton); });
    pressReturn(dialog->fileNameEdit());
    ASSERT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->chosenPaths(), std::vector<std::string>{existing});
}

// Latin-1 bytes and blanks in names come back as they are, clicked or
// typed.
TEST_F(ChooserKeys, NamesKeepTheirBytesThroughClicksAndKeys) {
    // The literal is split after \xDC because a hex escape keeps going while hex digits follow.
    // Without the split, the b and e of "ber" would be read into the escape.
    const std::vector<std::string> names = {"Karte_\xDC"
                                            "ber.tif",
                                            " lead.tif", "two  blanks .tif"};
    std::vector<std::string> paths;
    for (const std::string& name : names) {
        paths.push_back(folder_.write(name, "x"));
    }
    // A folder with a Latin-1 byte in its name, used below to browse into and come back out of.
    folder_.write("Ordner_\xE4/inside.tif", "x");
    auto dialog = shown(openMany());
    clickOn(*dialog, names[0]);
    clickOn(*dialog, names[1], Qt::ControlModifier);
    clickOn(*dialog, names[2], Qt::ControlModifier);
    pressReturn(dialog->entryList());
    ASSERT_EQ(dialog->result(), QDialog::Accepted);
    std::vector<std::string> chosen = dialog->chosenPaths();
    // Both lists are sorted because only the set of chosen paths is checked, not its order.
    std::sort(chosen.begin(), chosen.end());
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(chosen, paths);

    auto typed = shown(openMany());
    doubleClickOn(*typed, "Ordner_\xE4");
    EXPECT_EQ(typed->folder(), folder_.path("Ordner_\xE4"));
    // The typed ".." is resolved against the browsed folder, leading back to the temp folder.
    typeInto(typed->fileNameEdit(), "../" + names[2]);
    pressReturn(typed->fileNameEdit());
    ASSERT_EQ(typed->result(), QDialog::Accepted);
    EXPECT_EQ(typed->chosenPaths(), std::vector<std::string>{folder_.path(names[2])});
}

// Dot-files are hidden until Ctrl+H or the check box shows them; world
// files are listed as any other file.
TEST_F(ChooserKeys, HiddenFilesShowOnRequest) {
    // ".cache/x" makes a hidden folder. a.tfw and b.SDW are world-file names that must not be
    // hidden.
    for (const char* name : {"a.tif", "a.tfw", "b.SDW", ".hidden.tif", ".cache/x"}) {
        folder_.write(name, "x");
    }
    auto dialog = shown(openMany());
    const std::vector<std::string> plain = {"a.tfw", "a.tif", "b.SDW"};
    // The hidden folder .cache is listed first, ahead of the files.
    const std::vector<std::string> all = {".cache", ".hidden.tif", "a.tfw", "a.tif", "b.SDW"};
    EXPECT_EQ(dialog->offeredNames(), plain);
    auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("hiddenFilesCheck"));
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isChecked());
    // Ctrl+H must also tick the check box, so the two controls stay in step.
    QTest::keyClick(dialog->entryList(), Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(dialog->offeredNames(), all);
    EXPECT_TRUE(box->isChecked());
    // The click lands 6 pixels from the left, at mid-height, to hit the box's indicator. Each
    // click toggles the setting.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    EXPECT_EQ(dialog->offeredNames(), plain);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    EXPECT_EQ(dialog->offeredNames(), all);
    EXPECT_TRUE(dialog->isVisible());
}

// Save and folder pickers make a folder named by the user in place; the
// open dialog has no such button.
TEST_F(ChooserKeys, NewFolderIsMadeAndNamedInPlace) {
    {
        // The inner block destroys the open dialog before the save and picker cases run.
        auto opening = shown(openMany());
        auto* none = opening->findChild<QAbstractButton*>(QStringLiteral("newFolderButton"));
        // A button that exists but is hidden also counts as having no button.
        EXPECT_TRUE(!none || !none->isVisible());
    }
    for (bool picker : {true, false}) {
        SCOPED_TRACE(picker ? "folder picker" : "save");
        std::unique_ptr<FileChooser> dialog;
        if (picker) {
            dialog = shownFolderDialog();
        } else {
            dialog = shown(saveCatalogue());
        }
        auto* button = dialog->findChild<QAbstractButton*>(QStringLiteral("newFolderButton"));
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        // The folder is made on disk at once, under the name New Folder, before the user names it.
        ASSERT_TRUE(fs::is_directory(folder_.path("New Folder")));
        // The in-place name editor is a line edit inside the list's viewport. Its name is fully
        // selected, so typing replaces it.
        auto* editor = dialog->entryList()->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->selectedText(), "New Folder");
        // The picker case uses a multi-byte UTF-8 name, so renaming is checked with non-ASCII
        // bytes.
        const std::string name = picker ? "maps \xC3\xA4" : "maps 2";
        typeKeys(editor, name);
        pressReturn(editor);
        // Three turns of the event loop let the editor close and the list reload before the checks
        // below.
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::processEvents(); // the edit ends, then the list is read again
        }
        EXPECT_TRUE(dialog->isVisible()) << "naming the folder accepted the dialog";
        // Naming renames the new folder rather than making a second one.
        EXPECT_FALSE(fs::exists(folder_.path("New Folder")));
        EXPECT_TRUE(fs::is_directory(folder_.path(name)));
        EXPECT_TRUE(indexOf(*dialog, name).isValid());
        // Naming a new folder does not browse into it.
        EXPECT_EQ(dialog->folder(), folder_.path());
    }
}

// A name in use is refused, and nothing of what holds it is touched.
TEST_F(ChooserKeys, ANewFolderKeepsItsNameWhenTheTypedOneIsTaken) {
    // "taken" exists and holds a file, which must survive the refused rename.
    const std::string taken = folder_.write("taken/keep.tif", "x");
    auto dialog = shown(saveCatalogue());
    QTest::mouseClick(dialog->findChild<QAbstractButton*>(QStringLiteral("newFolderButton")),
                      Qt::LeftButton);
    auto* editor = dialog->entryList()->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    typeKeys(editor, "taken");
    // The refusal is scripted under string id 0. Its text must name the taken name.
    messages_.expect(0);
    pressReturn(editor);
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(messages_.shown().size(), 1u);
    EXPECT_NE(messages_.shown()[0].text.find("taken"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(folder_.path("New Folder")));
    EXPECT_TRUE(fs::exists(taken));
    // The refused rename leaves the new folder under its first name, both on disk and in the list.
    EXPECT_TRUE(indexOf(*dialog, "New Folder").isValid());
    EXPECT_TRUE(dialog->isVisible());
}

// The folder picker takes the folder selected in its list (one just made
// and named is selected), else the folder browsed; the edit shows which.
TEST_F(ChooserKeys, FolderPickerTakesTheSelectedFolder) {
    fs::create_directories(folder_.path("sheets"));
    fs::create_directories(folder_.path("tiles"));
    enum class Pick { NewFolder, Click, ClickThenCtrlClick };
    const struct {
        const char* name;
        Pick pick;
        // Return is sent to the name edit. Otherwise the case clicks the dialog's accept button.
        bool byReturn; // in the name edit, else a click on OK
        std::string chosen;
    } cases[] = {
        {"new folder, OK", Pick::NewFolder, false, folder_.path("merged")},
        {"new folder, Return", Pick::NewFolder, true, folder_.path("merged")},
        {"clicked folder, OK", Pick::Click, false, folder_.path("tiles")},
        {"clicked folder, Return", Pick::Click, true, folder_.path("tiles")},
        {"nothing selected", Pick::ClickThenCtrlClick, false, folder_.path()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // merged is removed before each case, so the new-folder cases can make it again.
        fs::remove_all(folder_.path("merged"));
        auto dialog = shownFolderDialog();
        if (c.pick == Pick::NewFolder) {
            QTest::mouseClick(
                dialog->findChild<QAbstractButton*>(QStringLiteral("newFolderButton")),
                Qt::LeftButton);
            auto* editor = dialog->entryList()->viewport()->findChild<QLineEdit*>();
            ASSERT_NE(editor, nullptr);
            typeKeys(editor, "merged");
            pressReturn(editor);
            for (int turn = 0; turn < 3; ++turn) {
                QCoreApplication::processEvents();
            }
        } else {
            clickOn(*dialog, "tiles");
            if (c.pick == Pick::ClickThenCtrlClick) {
                clickOn(*dialog, "tiles", Qt::ControlModifier);
            }
        }
        // The edit shows beforehand which folder accepting will take.
        EXPECT_EQ(toUtf8(dialog->fileNameEdit()->text()), c.chosen);
        if (c.byReturn) {
            dialog->fileNameEdit()->setFocus();
            pressReturn(dialog->fileNameEdit());
        } else {
            QTest::mouseClick(dialog->acceptButton(), Qt::LeftButton);
        }
        ASSERT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(dialog->chosenFolder(), c.chosen);
        // Accepting the picker also makes the chosen folder the process's working folder, which is
        // why the fixture restores it.
        EXPECT_EQ(fs::current_path(), fs::path(c.chosen));
    }
}

TEST_F(ChooserKeys, SizeAndDateColumnsSortTheList) {
    // The sizes are 3000, 1 and 2000 bytes, so size order is small, mid, big.
    folder_.write("big.tif", std::string(3000, 'x'));
    folder_.write("small.tif", "x");
    folder_.write("mid.tif", std::string(2000, 'x'));
    fs::create_directories(folder_.path("zz"));
    const auto now = fs::last_write_time(folder_.path("big.tif"));
    // small is 48 hours and mid 24 hours older than big, so oldest-first order matches size order.
    fs::last_write_time(folder_.path("small.tif"), now - std::chrono::hours(48));
    fs::last_write_time(folder_.path("mid.tif"), now - std::chrono::hours(24));
    auto dialog = shown(openMany());
    auto* header = dialog->entryList()->findChild<QHeaderView*>();
    ASSERT_NE(header, nullptr);
    const QAbstractItemModel& model = *dialog->entryList()->model();
    ASSERT_GE(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Size");
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "Date modified");
    // By default the list is sorted by name, with the folder first.
    EXPECT_EQ(dialog->offeredNames(),
              (std::vector<std::string>{"zz", "big.tif", "mid.tif", "small.tif"}));
    auto clickHeader = [&](int column) {
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    };
    // The first click on the size header sorts ascending: 1, 2000, then 3000 bytes.
    clickHeader(1);
    EXPECT_EQ(dialog->offeredNames(),
              (std::vector<std::string>{"zz", "small.tif", "mid.tif", "big.tif"}));
    clickHeader(2);
    EXPECT_EQ(dialog->offeredNames(),
              (std::vector<std::string>{"zz", "small.tif", "mid.tif", "big.tif"}));
    // A second click on the same header reverses the order.
    clickHeader(2);
    EXPECT_EQ(dialog->offeredNames(),
              (std::vector<std::string>{"big.tif", "mid.tif", "small.tif", "zz"}));
    // The 3000-byte file reads "3 KB" in the size column.
    EXPECT_EQ(model.data(indexOf(*dialog, "big.tif").siblingAtColumn(1)).toString(), "3 KB");
}

TEST_F(ChooserKeys, ATypedNameIsCompleted) {
    // The literal is split for the same hex-escape reason as in
    // NamesKeepTheirBytesThroughClicksAndKeys.
    const std::string karte = folder_.write("Karte_\xDC"
                                            "ber.tif",
                                            "x");
    folder_.write("kiste.tif", "x");
    auto dialog = shown(openMany());
    QCompleter* completer = dialog->fileNameEdit()->completer();
    ASSERT_NE(completer, nullptr);
    // Lower-case "kar" must still offer the capitalised Karte name. kiste.tif does not match.
    typeInto(dialog->fileNameEdit(), "kar");
    ASSERT_TRUE(completer->popup()->isVisible());
    QTest::keyClick(completer->popup(), Qt::Key_Down);
    QTest::keyClick(completer->popup(), Qt::Key_Return);
    EXPECT_EQ(toUtf8(dialog->fileNameEdit()->text()), "Karte_\xDC"
                                                      "ber.tif");
    // Return in the popup may already have accepted the dialog, so Return is only pressed again
    // while it is still shown.
    if (dialog->isVisible()) {
        pressReturn(dialog->fileNameEdit());
    }
    ASSERT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->chosenPaths(), std::vector<std::string>{karte});

    // In a typed folder too.
    folder_.write("sub/deep.tif", "x");
    auto inFolder = shown(openMany());
    completer = inFolder->fileNameEdit()->completer();
    typeInto(inFolder->fileNameEdit(), "sub/de");
    ASSERT_TRUE(completer->popup()->isVisible());
    // Completion works on the part after the folder and keeps the typed folder in the result.
    EXPECT_EQ(completer->currentCompletion(), "sub/deep.tif");
}

// With the completion list open, Return and a click on the dialog's buttons
// do what they do with it closed, and the list closes; Return on a row the
// arrow keys moved to only puts that row into the edit.
TEST_F(ChooserKeys, TheCompletionListTakesNoKeyOrClickFromTheDialog) {
    const std::string rotated = folder_.write("rot_15.tif", "x");
    // rot_15.tif and rot_150.tif both match "rot", so the popup opens with more than one row and
    // "rot" names no file.
    folder_.write("rot_150.tif", "x");
    folder_.write("sheets_old.ric", "x");
    fs::create_directories(folder_.path("out"));
    fs::create_directories(folder_.path("outputs"));
    enum class Dialog { Open, Save, Folder };
    enum class Act { Return, ClickAccept, ClickCancel, DownReturn };
    const struct {
        const char* name;
        Dialog dialog;
        const char* typed;
        Act act;
        std::vector<std::string> chosen; // empty: the dialog stays or is cancelled
        // -1 means the case expects no message box at all.
        int message = -1;                // the string id of a message shown
    } cases[] = {
        {"open a full name", Dialog::Open, "rot_15.tif", Act::Return, {rotated}},
        {"open by click", Dialog::Open, "rot_15.tif", Act::ClickAccept, {rotated}},
        {"open a partial name", Dialog::Open, "rot", Act::Return, {}, 0},
        {"cancel by click", Dialog::Open, "rot", Act::ClickCancel, {}},
        {"save", Dialog::Save, "sheets", Act::Return, {folder_.path("sheets.ric")}},
        {"save by click", Dialog::Save, "sheets", Act::ClickAccept, {folder_.path("sheets.ric")}},
        {"folder", Dialog::Folder, "out", Act::Return, {folder_.path("out")}},
        {"folder by click", Dialog::Folder, "out", Act::ClickAccept, {folder_.path("out")}},
        {"a row moved to", Dialog::Open, "rot", Act::DownReturn, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<FileChooser> dialog;
        if (c.dialog == Dialog::Folder) {
            dialog = shownFolderDialog();
        } else {
            dialog = shown(c.dialog == Dialog::Save ? saveCatalogue() : openMany());
        }
        QCompleter* completer = dialog->fileNameEdit()->completer();
        typeInto(dialog->fileNameEdit(), c.typed);
        ASSERT_TRUE(completer->popup()->isVisible());
        const size_t messagesBefore = messages_.shown().size();
        // The message is scripted before the key or click, because it appears while that is
        // handled.
        if (c.message >= 0) {
            messages_.expect(c.message);
        }
        switch (c.act) {
        case Act::DownReturn:
            // The active popup is the completion list. Down moves to its first row, rot_15.tif.
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Down);
            [[fallthrough]];
        case Act::Return:
            // Where a key goes while the list is open.
            QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
            break;
        case Act::ClickAccept:
            // The click is delivered as a user's would be while the popup is open, not straight to
            // the button.
            clickThroughWindow(dialog->acceptButton());
            break;
        case Act::ClickCancel:
            clickThroughWindow(buttonNamed(*dialog, "Cancel"));
            break;
        }
        EXPECT_FALSE(completer->popup()->isVisible());
        // The picker reports its choice through chosenFolder, so the chooser is cast back to
        // FolderDialog.
        if (c.dialog == Dialog::Folder && !c.chosen.empty()) {
            EXPECT_EQ(dialog->result(), QDialog::Accepted);
            EXPECT_EQ(static_cast<FolderDialog&>(*dialog).chosenFolder(), c.chosen.front());
        } else if (!c.chosen.empty()) {
            EXPECT_EQ(dialog->result(), QDialog::Accepted);
            EXPECT_EQ(dialog->chosenPaths(), c.chosen);
        } else {
            EXPECT_NE(dialog->result(), QDialog::Accepted);
            // Cancel hides the dialog. Every other case without a choice leaves it visible.
            EXPECT_EQ(dialog->isVisible(), c.act != Act::ClickCancel);
        }
        if (c.act == Act::DownReturn) {
            // Return on a row moved to only fills the edit and neither accepts nor shows a
            // message.
            EXPECT_EQ(dialog->fileNameEdit()->text(), "rot_15.tif");
        }
        // The message count is compared per case, against the total recorded before the act.
        EXPECT_EQ(messages_.shown().size() - messagesBefore, c.message >= 0 ? 1u : 0u);
    }
}

// More than six rows show at the default size, below an extra panel too,
// and the list takes what the dialog grows by.
TEST_F(ChooserKeys, TheListShowsManyRowsAndGrowsWithTheDialog) {
    // Thirty files give more rows than any default height can show.
    for (int i = 0; i < 30; ++i) {
        folder_.write("sheet_" + std::to_string(i) + ".tif", "x");
    }
    FileDialogRequest request = openMany();
    request.panel =
        ChoicePanel{7, "Catalog Entry Style", {{11, "One"}, {12, "Two"}, {13, "Three"}}, 2};
    auto dialog = shown(request);
    QAbstractItemView* list = dialog->entryList();
    const int rowHeight = list->visualRect(indexOf(*dialog, "sheet_0.tif")).height();
    ASSERT_GT(rowHeight, 0);
    // At least ten rows must fit even with the extra panel taking room.
    EXPECT_GE(list->viewport()->height() / rowHeight, 10);
    const int before = list->height();
    dialog->resize(dialog->width(), dialog->height() + 200);
    QCoreApplication::processEvents();
    // The list must grow by nearly all of the 200 extra pixels, allowing 10 pixels of slack.
    EXPECT_GE(list->height(), before + 190);
}

// The panel's radio group is one Tab stop, its chosen button, so that
// Space there changes nothing unasked; arrows move the choice.
TEST_F(ChooserKeys, TabIntoThePanelFocusesTheChosenStyle) {
    FileDialogRequest request = openMany();
    // The last field starts the choice at index 2, the button "Filename Only ", whose trailing
    // space is part of its text.
    request.panel = ChoicePanel{
        7, "Style", {{11, "Full File Path"}, {12, "Relative"}, {13, "Filename Only "}}, 2};
    auto dialog = shown(request);
    // Focus starts on the hidden-files check box, and Tab moves on from there to the panel.
    dialog->findChild<QCheckBox*>(QStringLiteral("hiddenFilesCheck"))->setFocus();
    // Tab through the dialog's own controls to the panel.
    for (int tab = 0; tab < 10 && !qobject_cast<QRadioButton*>(QApplication::focusWidget());
         ++tab) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    auto* radio = qobject_cast<QRadioButton*>(QApplication::focusWidget());
    ASSERT_NE(radio, nullptr);
    EXPECT_EQ(radio->text().toStdString(), "Filename Only ");
    // Space on the already-chosen button leaves the choice at 2.
    QTest::keyClick(radio, Qt::Key_Space);
    EXPECT_EQ(panelChoice(*dialog), 2);
    // Up moves the choice to index 1, "Relative", along with the focus.
    QTest::keyClick(radio, Qt::Key_Up);
    EXPECT_EQ(panelChoice(*dialog), 1);
    // One Tab leaves the whole group, since the group is a single Tab stop.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(qobject_cast<QRadioButton*>(QApplication::focusWidget()), nullptr)
        << "Tab stays in the group";
    // Backtab comes back into the group at its checked button, now "Relative".
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    radio = qobject_cast<QRadioButton*>(QApplication::focusWidget());
    ASSERT_NE(radio, nullptr);
    EXPECT_EQ(radio->text().toStdString(), "Relative");
}

TEST_F(ChooserKeys, DialogsWithoutATitleShowTheirStandardOne) {
    FileDialogRequest save = saveCatalogue();
    // The dialogs are made but never shown, which is enough to read their titles.
    EXPECT_EQ(makeFileDialog(openMany(), messages_)->windowTitle(), "Open");
    EXPECT_EQ(makeFileDialog(save, messages_)->windowTitle(), "Save As");
    save.title = "Create SDL File";
    EXPECT_EQ(makeFileDialog(save, messages_)->windowTitle(), "Create SDL File");
}

} // namespace
} // namespace pw::ui
