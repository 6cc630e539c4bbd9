/*
 * Tests the shell's list controls. The history combo box sorts its items and keeps its horizontal
 * extent at the widest text plus six. It also trims multi-file lines on drop-down and makes rows
 * taller while a narrow short list is dropped. The reference list box passes right clicks to an
 * editor page's context menu and keeps its extent and scroll range in step with its rows.
 */
#include "catalogue_documents.h"
#include "catalogue_editor_page.h"
#include "history_combo_box.h"
#include "recent_catalogues.h"
#include "reference_list_box.h"

#include "shell_fakes.h"

#include "scripted_dialogs.h"
#include "scripted_message_boxes.h"

#include <QFontMetrics>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace raster {
namespace {

class HistoryCombo : public ::testing::Test {
protected:
    // Expected extent for an item: its text advance in the control's font plus six pixels.
    int width(const QString& text) const {
        return QFontMetrics(combo_.font()).horizontalAdvance(text) + 6;
    }
    CHistoryComboBox combo_{nullptr};
};

// Items sort by text, so wide ("/a...") is first and middle ("/b...") second. Deleting a narrow
// item keeps the extent, and deleting the widest falls back to the next widest. An out-of-range
// index gives -1 and changes nothing, and resetContent gives 0.
TEST_F(HistoryCombo, SortsItsItemsAndKeepsTheExtentAtTheWidestPlusSix) {
    const QString wide = "/a/very/long/folder/name/catalogue.ric";
    const QString middle = "/b/medium/cat.ric";
    combo_.addString(middle);
    combo_.addString(wide);
    combo_.addString("/c.ric");
    EXPECT_EQ(combo_.getLBText(0), wide);
    EXPECT_EQ(combo_.getLBText(1), middle);
    EXPECT_EQ(combo_.horizontalExtent(), width(wide));

    combo_.deleteString(2); // a narrow one: unchanged
    EXPECT_EQ(combo_.horizontalExtent(), width(wide));
    combo_.deleteString(0); // the widest: the next widest
    EXPECT_EQ(combo_.horizontalExtent(), width(middle));
    EXPECT_EQ(combo_.deleteString(5), -1);
    EXPECT_EQ(combo_.horizontalExtent(), width(middle));
    combo_.resetContent();
    EXPECT_EQ(combo_.horizontalExtent(), 0);
}

// Item value 1 marks a line of several quoted files. After the popup opens and closes, only the
// selected such line stays. The a/b line is gone, three items remain with index 0 selected, and
// the extent follows the widest remaining item.
TEST_F(HistoryCombo, DropDownKeepsSeveralFilesLinesOnlyWhileSelected) {
    for (const char* line : {"\"a.tif\" \"b.tif\" ", "c.tif", "\"d.tif\" \"e.tif\" ", "f.tif"}) {
        const int index = combo_.addString(line);
        combo_.setItemValue(index, line[0] == '"' ? 1 : 0);
    }
    combo_.setCurSel(combo_.findStringExact(-1, "\"d.tif\" \"e.tif\" "));
    int notified = 0;
    // These handlers would count any dropDown or closeUp notification that gets out of the
    // control.
    QObject::connect(&combo_, &pw::ui::ComboBox::dropDown, [&] { ++notified; });
    QObject::connect(&combo_, &pw::ui::ComboBox::closeUp, [&] { ++notified; });
    combo_.show();
    combo_.showPopup();
    combo_.hidePopup();

    ASSERT_EQ(combo_.getCount(), 3);
    EXPECT_EQ(combo_.getLBText(0), "\"d.tif\" \"e.tif\" ");
    EXPECT_EQ(combo_.getLBText(1), "c.tif");
    EXPECT_EQ(combo_.getCurSel(), 0);
    EXPECT_EQ(combo_.horizontalExtent(), width("\"d.tif\" \"e.tif\" "));
    EXPECT_EQ(notified, 0); // the control keeps both notifications
}

// A 60-pixel-wide combo whose only item is wider than the list shows rows 15 pixels taller, but
// only while dropped. With three items the row height is left alone.
TEST_F(HistoryCombo, ShortListTooNarrowForItsItemsGetsTallerWhileDropped) {
    combo_.resize(60, combo_.sizeHint().height());
    combo_.addString("/a/path/much/wider/than/the/list/is.ric");
    combo_.show();
    const int normal = combo_.listItemHeight();
    combo_.showPopup();
    EXPECT_EQ(combo_.listItemHeight(), normal + 15);
    combo_.hidePopup();
    EXPECT_EQ(combo_.listItemHeight(), normal);

    for (const char* more : {"/b.ric", "/c.ric"}) {
        combo_.addString(more); // three items: the height stays
    }
    combo_.showPopup();
    EXPECT_EQ(combo_.listItemHeight(), normal);
    combo_.hidePopup();
}

// An editor page that records where its context menu was asked for.
class RecordingEditor : public CRasterCatalogueEditorDlg {
public:
    using CRasterCatalogueEditorDlg::CRasterCatalogueEditorDlg;
    // Records the requested point instead of showing a menu, so tests can check where the menu was
    // asked for.
    void ShowContextMenu(int x, int y) override { menus.emplace_back(x, y); }
    std::vector<QPoint> menus;
};

class ReferenceList : public ::testing::Test {
protected:
    void SetUp() override {
        // Three rows in a 300 by 200 list, the second being the widest.
        list_.resize(300, 200);
        for (const char* row : {"/maps/a.tif", "/maps/sub/much/longer/b.tif", "c.tif"}) {
            list_.addString(row);
        }
        list_.show();
    }
    int width(const QString& text) const {
        return QFontMetrics(list_.font()).horizontalAdvance(text) + 6;
    }
    // Row centre in viewport coordinates, which is where mouse clicks land and where the editor is
    // expected to receive them.
    QPoint centreOfRow(int row) { return list_.visualItemRect(list_.item(row)).center(); }

    pw::ui::testing::ScriptedMessageBoxes messages_;
    RecentCatalogues recent_;
    pw::ui::testing::ScriptedFileDialogs files_;
    pw::ui::testing::ScriptedFolderPicker folders_;
    testing::RecordingTools tools_;
    CatalogueDocuments documents_{recent_, messages_, files_};
    RecordingEditor editor_{messages_, EditorServices{documents_, files_, folders_, tools_, {}}};
    CReferenceListBox list_{nullptr};
};

// A right click on unselected row 1 asks the editor for a menu at the click point and leaves the
// selection of rows 0 and 2 as it was.
TEST_F(ReferenceList, RightClickShowsTheEditorsMenuAndKeepsTheSelection) {
    list_.SetEditor(&editor_);
    list_.setSel(0, true);
    list_.setSel(2, true);
    QTest::mouseClick(list_.viewport(), Qt::RightButton, {}, centreOfRow(1));
    ASSERT_EQ(editor_.menus.size(), 1u);
    EXPECT_EQ(editor_.menus[0], centreOfRow(1));
    EXPECT_EQ(list_.getSelItems(), (std::vector<int>{0, 2}));
}

// With a plain QObject as the editor, no menu is asked for, and the right click leaves the
// selection unchanged.
TEST_F(ReferenceList, OnlyAnEditorPageReceivesTheRightClicks) {
    QObject other;
    list_.SetEditor(&other);
    list_.setSel(0, true);
    QTest::mouseClick(list_.viewport(), Qt::RightButton, {}, centreOfRow(2));
    EXPECT_EQ(list_.getSelItems(), std::vector<int>{0});
    EXPECT_TRUE(editor_.menus.empty());
}

// The extent is recomputed on delete and insert, drops to 0 when the last row goes, and
// resetContent also gives 0.
TEST_F(ReferenceList, ExtentFollowsTheWidestRowDownToZero) {
    EXPECT_EQ(list_.horizontalExtent(), width("/maps/sub/much/longer/b.tif"));
    list_.deleteString(1);
    EXPECT_EQ(list_.horizontalExtent(), width("/maps/a.tif"));
    list_.insertString(0, "/x/y/z/the/widest/row/of/them/all.tif");
    EXPECT_EQ(list_.horizontalExtent(), width("/x/y/z/the/widest/row/of/them/all.tif"));
    while (list_.getCount() > 0) {
        list_.deleteString(0);
    }
    EXPECT_EQ(list_.horizontalExtent(), 0);
    list_.addString("again.tif");
    list_.resetContent();
    EXPECT_EQ(list_.horizontalExtent(), 0);
}

// The scroll bar reaches the end of the widest row wherever it stands, and
// the row is drawn that far; a list narrower than the view does not scroll.
TEST_F(ReferenceList, ScrollsToTheEndOfTheWidestRow) {
    const QString wide = "/archive/" + QString(60, 'x') + "/the/end/of/a/long/path.tif";
    const QScrollBar* bar = list_.horizontalScrollBar();
    // The wide row is inserted first, in the middle and last among three short rows. processEvents
    // lets the view update its scroll range before each check.
    for (int at : {0, 1, 3}) {
        list_.resetContent();
        for (const char* row : {"a.tif", "b.tif", "c.tif"})
            list_.addString(row);
        QCoreApplication::processEvents();
        EXPECT_EQ(bar->maximum(), 0);
        list_.insertString(at, wide);
        QCoreApplication::processEvents();
        const int view = list_.viewport()->width();
        ASSERT_GT(width(wide), view);
        // For example, with the wide row at 700 pixels including its margin of six and a 300-pixel
        // viewport, the maximum is 400. At that value the row's left edge is at -400.
        EXPECT_EQ(bar->maximum(), width(wide) - view) << "wide row at " << at;
        list_.horizontalScrollBar()->setValue(bar->maximum());
        QCoreApplication::processEvents();
        const QRect row = list_.visualItemRect(list_.item(at));
        EXPECT_GE(row.right() + 1, view) << "drawn to the end";
        EXPECT_EQ(row.left(), -bar->maximum());
    }
    // Index 3 is where the last round put the wide row, so removing it leaves only short rows and
    // no scroll range.
    list_.deleteString(3);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->maximum(), 0);
}

} // namespace
} // namespace raster
