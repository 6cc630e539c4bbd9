/*
 * Tests the shell's small dialogs. The file-exists question is checked for its seven answers, its
 * default and cancel keys, and its three wordings. The window-modal file progress only flags
 * Cancel. The add-reference request comes with its entry-style panel, then the folder chooser, and
 * the About box with its version line and notice. Scripted message boxes, file dialogs and folder
 * pickers answer in the user's place, so no dialog waits for input.
 */
#include "about_dialog.h"
#include "add_ref_dialog.h"
#include "directory_dialog.h"
#include "file_exists_dialog.h"
#include "file_progress_dialog.h"

#include "scripted_dialogs.h"
#include "scripted_message_boxes.h"
#include "string_table.h"
#include "temp_folder.h"
#include "text_fill.h"
#include "version_info.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace raster {
namespace {

using pw::ui::testing::ScriptedMessageBoxes;

// Runs the question modelessly and gives its end code after act.
template <class Act> int answerOf(Act act) {
    // Builds the question for "/out/a.tif" with an empty second path and watches finished; -1
    // means it did not end exactly once.
    ScriptedMessageBoxes messages;
    CFileExistsDlg question({"/out/a.tif", ""}, nullptr, messages);
    question.createModeless();
    QSignalSpy finished(&question, &QDialog::finished);
    act(question);
    return finished.count() == 1 ? finished.at(0).at(0).toInt() : -1;
}

// Each button id has its own label and ends the question with its own FileExistsQuestion code. A
// fresh question is built for each button.
TEST(FileExistsQuestion, EachButtonGivesItsAnswer) {
    const struct {
        int button;
        const char* text;
        int answer;
    } buttons[] = {{1004, "&Yes", FileExistsQuestion::Yes},
                   {1003, "&No", FileExistsQuestion::No},
                   {1094, "Yes &To All", FileExistsQuestion::YesToAll},
                   {1095, "No To &All", FileExistsQuestion::NoToAll},
                   {1096, "&Cancel", FileExistsQuestion::Cancel},
                   {1001, "&Rename", FileExistsQuestion::Rename},
                   {1272, "Rena&me All", FileExistsQuestion::RenameAll}};
    for (const auto& b : buttons) {
        const int answer = answerOf([&](CFileExistsDlg& question) {
            EXPECT_EQ(question.itemText(b.button), b.text);
            QTest::mouseClick(question.item(b.button), Qt::LeftButton);
        });
        EXPECT_EQ(answer, b.answer) << b.text;
    }
}

// Return on the focused widget or Enter on the dialog picks Rename. Escape and closing the window
// both give Cancel.
TEST(FileExistsQuestion, EnterRenamesAndEscapeOrClosingCancels) {
    EXPECT_EQ(answerOf([](CFileExistsDlg& q) { QTest::keyClick(q.focusWidget(), Qt::Key_Return); }),
              FileExistsQuestion::Rename);
    EXPECT_EQ(answerOf([](CFileExistsDlg& q) { QTest::keyClick(&q, Qt::Key_Enter); }),
              FileExistsQuestion::Rename);
    EXPECT_EQ(answerOf([](CFileExistsDlg& q) { QTest::keyClick(&q, Qt::Key_Escape); }),
              FileExistsQuestion::Cancel);
    EXPECT_EQ(answerOf([](CFileExistsDlg& q) { q.close(); }), FileExistsQuestion::Cancel);
}

// The file Yes replaces; for a world file another image reads, the world
// file (there or to be written) and that image. Paths are filled in once.
TEST(FileExistsQuestion, AsksWithThePathsFilledInOnce) {
    const TempFolder folder("pw_question");
    const std::string world = folder.write("a.tfw", "world");
    // With an empty second path, the question asks to overwrite the file. When the world file
    // exists, it names the image it places. When it is absent from disk, the question speaks of
    // the existing image it would place. The %1 and %2 must stay literal, so placeholders inside
    // inserted paths are never expanded again.
    const struct {
        ExistingOutput existing;
        std::string text;
    } cases[] = {
        {{"/out/%1/a.tif", ""}, "The file /out/%1/a.tif already exists. Overwrite?"},
        {{world, "/out/%2.tiff"},
         "The file " + world + " already exists and places the image /out/%2.tiff. Overwrite?"},
        {{"/out/no/a.tfw", "/out/no/a.tiff"},
         "The file /out/no/a.tfw would place the existing image /out/no/a.tiff. Write it?"},
    };
    for (const auto& c : cases) {
        ScriptedMessageBoxes messages;
        CFileExistsDlg question(c.existing, nullptr, messages);
        question.createModeless();
        EXPECT_EQ(question.itemText(1097).toStdString(), c.text);
        EXPECT_EQ(question.windowTitle(), "File Already Exists");
    }
}

TEST(FileProgress, StartsEmptyShowsProgressAndOnlyFlagsCancel) {
    ScriptedMessageBoxes messages;
    QWidget owner;
    owner.show();
    // The progress window shows as soon as it is built, is modal only to its owner, and starts
    // with empty file fields.
    CFileProgressDlg progress("Sub-Sampling Progress...", &owner, messages);
    EXPECT_TRUE(progress.isVisible());
    EXPECT_EQ(progress.windowModality(), Qt::WindowModal);
    EXPECT_EQ(progress.windowTitle(), "Sub-Sampling Progress...");
    EXPECT_EQ(progress.itemText(1085), "");
    EXPECT_EQ(progress.itemText(1086), "");

    progress.SetInputText("/in/a.tif");
    progress.SetOutputText("/out/a.tif");
    // 70000 exceeds the 65535 of a 16-bit range, yet the bar must keep both maximum and position
    // exact.
    progress.SetRange(70000); // more files than a 16-bit range holds
    progress.SetPos(35000);
    EXPECT_EQ(progress.itemText(1085), "/in/a.tif");
    EXPECT_EQ(progress.itemText(1086), "/out/a.tif");
    auto* bar = progress.itemAs<QProgressBar>(1084);
    EXPECT_EQ(bar->maximum(), 70000);
    EXPECT_EQ(bar->value(), 35000);

    // PumpMessages reports false until button 1001 is clicked and true afterwards. The window
    // stays open, so the caller decides when to stop.
    EXPECT_FALSE(progress.PumpMessages());
    QTest::mouseClick(progress.item(1001), Qt::LeftButton);
    EXPECT_TRUE(progress.PumpMessages());
    EXPECT_TRUE(progress.isVisible()); // the batch decides when it ends

    // Escape on a second progress window also sets cancelled without hiding it.
    CFileProgressDlg escaped("t", &owner, messages);
    QTest::keyClick(&escaped, Qt::Key_Escape);
    EXPECT_TRUE(escaped.cancelled());
    EXPECT_TRUE(escaped.isVisible());
}

// The scripted dialog answers with two images and panel choice 1. The recorded request shows a
// multi-select open with the given filter, no default suffix or initial name, and a three-choice
// entry-style panel that starts at index 2 for style 5.
TEST(AddReferences, AsksForImagesWithTheEntryStylePanel) {
    pw::ui::testing::ScriptedFileDialogs dialogs;
    pw::ui::FileDialogResult picked;
    picked.accepted = true;
    picked.paths = {"/img/a.tif", "/img/b.tif"};
    picked.panelChoice = 1;
    dialogs.answer(picked);

    const std::string filter(pw::ui::loadString(223));
    CAddRefDialog add(true, filter, 5, nullptr, dialogs);
    EXPECT_EQ(add.DoModal(), pw::ui::kIdOk);
    EXPECT_EQ(add.GetPathNames(), picked.paths);
    EXPECT_EQ(add.entryStyle(), 1);

    const pw::ui::FileDialogRequest& request = dialogs.requests().at(0);
    EXPECT_TRUE(request.open);
    EXPECT_TRUE(request.multiSelect);
    EXPECT_EQ(request.filter, filter);
    EXPECT_EQ(request.title, "Add Image Reference to Catalog");
    EXPECT_TRUE(request.defaultSuffix.empty());
    EXPECT_TRUE(request.initialName.empty());
    ASSERT_TRUE(request.panel.has_value());
    EXPECT_EQ(request.panel->title, "Catalog Entry Style");
    EXPECT_EQ(request.panel->selected, 2); // a style of 5 shows as "Filename Only "
    ASSERT_EQ(request.panel->choices.size(), 3u);
    EXPECT_EQ(request.panel->choices[2].id, 1258);
    EXPECT_EQ(request.panel->choices[2].text, "Filename Only ");
}

// After a cancel there are no paths and the result is Cancel, yet the entry style takes the
// panel's choice 0 rather than keeping the 1 it started with.
TEST(AddReferences, CancelReturnsNoPathsButKeepsThePanelsChoice) {
    pw::ui::testing::ScriptedFileDialogs dialogs;
    pw::ui::FileDialogResult cancelled;
    cancelled.panelChoice = 0;
    dialogs.answer(cancelled);
    CAddRefDialog add(true, "A|*.a||", 1, nullptr, dialogs);
    EXPECT_EQ(add.DoModal(), pw::ui::kIdCancel);
    EXPECT_TRUE(add.GetPathNames().empty());
    EXPECT_EQ(add.entryStyle(), 0);
}

TEST(DirectoryDialog, GivesTheAcceptedFolder) {
    pw::ui::testing::ScriptedFolderPicker picker;
    // Answers are used in order: the first chooser gets "/data/out", and the second gets a cancel
    // that leaves its directory empty.
    picker.answer("/data/out").answer(std::nullopt);
    CDirectoryDialog chooser("Select Destination Directory", false, picker);
    EXPECT_EQ(chooser.DoModal(), pw::ui::kIdOk);
    EXPECT_EQ(chooser.GetDirectory(), "/data/out");
    EXPECT_EQ(picker.requests().at(0).title, "Select Destination Directory");
    EXPECT_FALSE(picker.requests().at(0).allowReadOnly);

    CDirectoryDialog again("t", true, picker);
    EXPECT_EQ(again.DoModal(), pw::ui::kIdCancel);
    EXPECT_EQ(again.GetDirectory(), "");
}

// The version line sits at a fixed place on the picture. A one-line notice goes to control 1015,
// while the scrolling edit 1012 stays hidden and takes no focus.
TEST(AboutBox, ShowsTheVersionOverItsOwnPicture) {
    ScriptedMessageBoxes messages;
    CAboutDlg about(nullptr, messages);
    about.SetVersion("1. 2. 3. 4");
    about.createModeless();
    EXPECT_EQ(about.itemText(1014), " (Version 1. 2. 3. 4)\n");
    EXPECT_EQ(about.windowTitle(), "About Plattwerk");
    EXPECT_EQ(about.item(1014)->geometry(), QRect(290, 230, 240, 30));
    // One line of notice: the static shows it; the edit is hidden.
    EXPECT_TRUE(about.item(1015)->isVisible());
    EXPECT_FALSE(about.item(1012)->isVisible());
    EXPECT_EQ(about.item(1015)->geometry(), QRect(50, 270, 480, 110));
    // The notice ends with the year the program was built.
    const std::string notice = about.itemText(1015).toStdString();
    // The notice is string 20109 with its placeholder filled by noticeYear(). No '%' may remain,
    // and the year range must read "2004–" followed by that year and a space.
    EXPECT_EQ(notice, pw::ui::fillSequential(pw::ui::loadString(20109), {noticeYear()}));
    EXPECT_NE(notice.find(std::string("2004\u2013") + noticeYear() + " "), std::string::npos);
    EXPECT_EQ(notice.find('%'), std::string::npos);
    EXPECT_EQ(about.item(1012)->focusPolicy(), Qt::NoFocus);

    QSignalSpy finished(&about, &QDialog::finished);
    // Return ends the About box exactly once.
    QTest::keyClick(&about, Qt::Key_Return);
    EXPECT_EQ(finished.count(), 1);
}

// noticeFitsStatic decides whether the notice uses the static or the edit. One short line fits,
// but forty lines do not, so a tall notice scrolls in the edit.
TEST(AboutBox, TallNoticesScrollInTheEdit) {
    const QFont font;
    EXPECT_TRUE(noticeFitsStatic(font, "One line of notice."));
    QString tall;
    for (int line = 0; line < 40; ++line) {
        tall += "A line of a long notice.\n";
    }
    EXPECT_FALSE(noticeFitsStatic(font, tall));
}

} // namespace
} // namespace raster
