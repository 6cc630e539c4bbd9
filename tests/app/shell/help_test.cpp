/*
 * Checks the help library. It maps a help name to an HTML guide in a given folder and shows that
 * guide in a text browser parented to the caller's widget. If the guide is missing, it reports
 * this through the scripted message boxes and makes no window. bindHelpFile comes before
 * showContents.
 */
#include "help_library.h"

#include "scripted_message_boxes.h"
#include "string_table.h"

#include <QTest>
#include <QTextBrowser>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(Help, TheHelpFileIsTheGuideShippedBesideTheProgram) {
    // The help name keeps its stem and only its extension changes.
    EXPECT_EQ(pw::help::helpDocumentName("raster.hlp"), "raster.html");
    pw::ui::testing::ScriptedMessageBoxes messages;
    pw::help::HelpLibrary help(PW_RUNTIME_DIR, messages);
    // bindHelpFile gives 1 when the guide exists in the runtime folder, and document() then holds
    // the guide's full path there.
    ASSERT_EQ(help.bindHelpFile("raster.hlp", 1), 1);
    EXPECT_EQ(std::filesystem::path(help.document()),
              std::filesystem::path(PW_RUNTIME_DIR) / "raster.html");

    QWidget owner;
    help.showContents(&owner);
    ASSERT_NE(help.window(), nullptr);
    EXPECT_TRUE(help.window()->isVisible());
    EXPECT_TRUE(help.window()->toPlainText().contains("Plattwerk user guide"));
    EXPECT_EQ(help.window()->parentWidget(), &owner); // not blocked by a modal owner

    // Escape only hides the help window, and a later showContents makes it visible again.
    QTest::keyClick(help.window(), Qt::Key_Escape);
    EXPECT_FALSE(help.window()->isVisible()) << "Escape closes the help window";
    help.showContents(&owner);
    EXPECT_TRUE(help.window()->isVisible());
}

TEST(Help, AMissingGuideIsReportedNotShown) {
    pw::ui::testing::ScriptedMessageBoxes messages;
    pw::help::HelpLibrary help("/nonexistent-folder", messages);
    // With no guide in the folder, binding gives 0. showContents still runs, but it reports the
    // missing file with its full path instead of making a window.
    EXPECT_EQ(help.bindHelpFile("raster.hlp", 1), 0);
    messages.expect(pw::ui::kHelpMissingString);
    help.showContents(nullptr);
    EXPECT_EQ(help.window(), nullptr);
    EXPECT_EQ(messages.shown().at(0).text,
              "Unable to open the help file: /nonexistent-folder/raster.html");
}

} // namespace
