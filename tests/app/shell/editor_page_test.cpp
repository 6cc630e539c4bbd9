// The catalogue editor page driven through its controls.
#include "editor_page_fixture.h"

#include "arrow_cursor_messages.h"
#include "history_combo_box.h"
#include "message_progress_dialog.h"
#include "properties_dialogs.h"
#include "raster_property_sheet.h"
#include "slow_work_progress.h"
#include "window_system_events.h"

#include "file_bytes.h"
#include "qt_text.h"

#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>

namespace raster::testing {
namespace {

using namespace editor;
using pw::ui::Answer;

// Controls that need a catalogue; with none open every one is off, as the first test and the
// missing-catalogue test check. Move Up and Move Down are not in the list.
constexpr int kCatalogueControls[] = {kAddToEnd,      kClearAll,      kInsert,     kRemove,
                                      kRefProperties, kImgProperties, kReferences, kRicProperties,
                                      kSubSample,     kMerge,         kCreateSdl,  kSaveRic};

TEST_F(EditorPage, WithoutACatalogueOnlyTheCatalogueChoicesWork) {
    show();
    for (int id : kCatalogueControls) {
        EXPECT_FALSE(enabled(id)) << id;
    }
    for (int id : {kBrowse, kNew, kHistory, kSearchPath, kSearchBrowse, kOffline, kOnline}) {
        EXPECT_TRUE(enabled(id)) << id;
    }
    EXPECT_TRUE(page().isOnline());
    EXPECT_TRUE(button(kOnline)->isChecked());
}

// One row of the enabling table: count images are added and selected are chosen; removeInsert
// covers Remove and Insert, refProperties covers both properties buttons, and label is the
// expected selection text.
struct EnablingCase {
    const char* name;
    int count;
    std::vector<int> selected;
    bool up, down, removeInsert, refProperties;
    const char* label;
};

class EnablingTable : public EditorPage, public ::testing::WithParamInterface<EnablingCase> {};

// Builds a catalogue of count images, selects the rows, and compares every button with the case,
// first online and then offline.
TEST_P(EnablingTable, ButtonsFollowTheSelection) {
    const EnablingCase& c = GetParam();
    show();
    newCatalogueWith(c.count);
    select(c.selected);
    EXPECT_EQ(enabled(kMoveUp), c.up);
    EXPECT_EQ(enabled(kMoveDown), c.down);
    EXPECT_EQ(enabled(kRemove), c.removeInsert);
    EXPECT_EQ(enabled(kInsert), c.removeInsert);
    EXPECT_EQ(enabled(kRefProperties), c.refProperties);
    // Added images have their full path; online, their properties open.
    EXPECT_EQ(enabled(kImgProperties), c.refProperties);
    for (int id : {kSubSample, kMerge, kCreateSdl, kSaveRic}) {
        EXPECT_EQ(enabled(id), c.count > 0) << id;
    }
    EXPECT_TRUE(enabled(kAddToEnd));
    EXPECT_TRUE(enabled(kRicProperties));
    EXPECT_EQ(pw::ui::toUtf8(page().itemText(kSelection)), c.label);

    // Offline, the image tools wait.
    click(kOffline);
    EXPECT_FALSE(enabled(kSubSample));
    EXPECT_FALSE(enabled(kMerge));
    EXPECT_FALSE(enabled(kImgProperties));
    // Create SDL needs only entries, so going offline leaves it as it was.
    EXPECT_EQ(enabled(kCreateSdl), c.count > 0);
}

// Move Up needs a contiguous block that does not touch row 0, Move Down one that does not touch
// the last row: the gap 1, 2, 4 gets neither, and everything touches both ends. Properties need
// exactly one selected row.
const EnablingCase kEnablingCases[] = {
    {"empty", 0, {}, false, false, false, false, "Selected entries: 0 of 0"},
    {"one row unselected", 1, {}, false, false, false, false, "Selected entries: 0 of 1"},
    {"one row selected", 1, {0}, false, false, true, true, "Selected entries: 1 of 1"},
    {"middle block", 5, {1, 2}, true, true, true, false, "Selected entries: 2 of 5"},
    {"block at the top", 5, {0, 1}, false, true, true, false, "Selected entries: 2 of 5"},
    {"block at the end", 5, {3, 4}, true, false, true, false, "Selected entries: 2 of 5"},
    {"gap", 5, {1, 2, 4}, false, false, true, false, "Selected entries: 3 of 5"},
    {"everything", 3, {0, 1, 2}, false, false, true, false, "Selected entries: 3 of 3"},
    {"last row", 4, {3}, true, false, true, true, "Selected entries: 1 of 4"},
};

// Test names may hold only letters, digits and underscores, so spaces in the case names become
// underscores, as in one_row_selected.
INSTANTIATE_TEST_SUITE_P(Cases, EnablingTable, ::testing::ValuesIn(kEnablingCases),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// Trace: rows 0-4 with 1 and 2 selected; Move Down lifts image3 above the block and the selection
// follows to 2, 3; again to 3, 4, where Move Down goes off. Three Move Ups bring the block back
// past image0 to rows 0, 1.
TEST_F(EditorPage, MovesKeepTheSelectedBlockTogether) {
    show();
    newCatalogueWith(5);
    // Adding images marks the catalogue modified, so the flag is cleared to show that the move
    // alone sets it.
    documents_.Current()->SetModified(false);
    select({1, 2});
    click(kMoveDown);
    EXPECT_EQ(rows(), (std::vector<std::string>{"image0.tif", "image3.tif", "image1.tif",
                                                "image2.tif", "image4.tif"}));
    // Stored paths are bare names too, so this shows that the catalogue's order follows the
    // list's.
    EXPECT_EQ(storedPaths(), rows());
    EXPECT_EQ(selectedRows(), (std::vector<int>{2, 3}));
    EXPECT_TRUE(documents_.Current()->IsModified());
    click(kMoveDown);
    EXPECT_EQ(selectedRows(), (std::vector<int>{3, 4}));
    EXPECT_FALSE(enabled(kMoveDown));

    for (int i = 0; i < 3; ++i) {
        click(kMoveUp);
    }
    EXPECT_EQ(rows(), (std::vector<std::string>{"image1.tif", "image2.tif", "image0.tif",
                                                "image3.tif", "image4.tif"}));
    EXPECT_EQ(storedPaths(), rows());
    EXPECT_EQ(selectedRows(), (std::vector<int>{0, 1}));
    EXPECT_FALSE(enabled(kMoveUp));
}

// One row asks question 125, and No leaves all four; several rows ask 126 with their count in the
// text.
TEST_F(EditorPage, RemoveAsksOnceForOneRowOrForAllOfThem) {
    show();
    newCatalogueWith(4);
    select({1});
    messages_.expect(125, Answer::No);
    click(kRemove);
    EXPECT_EQ(rows().size(), 4u);

    select({0, 2, 3});
    messages_.expect(126, Answer::Yes);
    click(kRemove);
    EXPECT_EQ(messages_.shown().back().text, "Are you sure you want to remove these 3 items?");
    EXPECT_EQ(rows(), std::vector<std::string>{"image1.tif"});
    EXPECT_EQ(storedPaths(), rows());
    EXPECT_EQ(pw::ui::toUtf8(page().itemText(kSelection)), "Selected entries: 0 of 1");
}

TEST_F(EditorPage, EveryEditMarksTheCatalogueModifiedAndNothingElseDoes) {
    show();
    // Each on a new catalogue of four images with rows 1 and 2 selected.
    const auto answering = [&](int message, Answer answer, int id) {
        return [this, message, answer, id] {
            messages_.expect(message, answer);
            click(id);
        };
    };
    // Each case's edit and whether it must leave the catalogue modified; refused or cancelled
    // actions must not.
    const struct {
        const char* what;
        std::function<void()> edit;
        bool modifies;
    } cases[] = {
        {"remove", answering(126, Answer::Yes, kRemove), true},
        {"remove refused", answering(126, Answer::No, kRemove), false},
        {"move up", [&] { click(kMoveUp); }, true},
        {"move down", [&] { click(kMoveDown); }, true},
        {"clear all", answering(123, Answer::Yes, kClearAll), true},
        {"clear all refused", answering(123, Answer::No, kClearAll), false},
        {"add", [&] { addThroughPage({image("added.tif", 400, 0)}); }, true},
        {"insert", [&] { addThroughPage({image("inserted.tif", 400, 0)}, true); }, true},
        {"add cancelled",
         [&] {
             files_.answer({});
             click(kAddToEnd);
         },
         false},
        {"add refused",
         [&] {
             // image0.tif is already in the new catalogue, so adding it again is refused with 188,
             // then 191 answered Ok.
             messages_.expect(188).expect(191, Answer::Ok);
             addThroughPage({dir_.path("image0.tif")});
         },
         false},
    };
    // Clearing the flag before newCatalogueWith keeps New from asking about saving the previous
    // catalogue; clearing it afterwards drops the mark that the adds left.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (documents_.Current()) {
            documents_.Current()->SetModified(false);
        }
        newCatalogueWith(4);
        documents_.Current()->SetModified(false);
        select({1, 2});
        c.edit();
        EXPECT_EQ(documents_.Current()->IsModified(), c.modifies);
    }
}

TEST_F(EditorPage, ClearAllAsksFirst) {
    show();
    newCatalogueWith(3);
    messages_.expect(123, Answer::No);
    click(kClearAll);
    EXPECT_EQ(rows().size(), 3u);
    documents_.Current()->SetModified(false);
    messages_.expect(123, Answer::Yes);
    click(kClearAll);
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(documents_.Current()->GetCount(), 0);
    EXPECT_TRUE(documents_.Current()->IsModified());
    // With no entries left, saving is offered no more.
    EXPECT_FALSE(enabled(kSaveRic));
}

TEST_F(EditorPage, NewKeepsTheCatalogueObjectAndShowsThePlaceholder) {
    show();
    newCatalogueWith(2);
    const CRasterCatalogue* before = documents_.Current();
    // Unsaved changes: Cancel keeps everything.
    messages_.expect(119, Answer::Cancel);
    click(kNew);
    EXPECT_EQ(rows().size(), 2u);

    documents_.Current()->SetModified(false);
    // The typed text shows that New also empties the search path.
    page().itemAs<QLineEdit>(kSearchPath)->setText("/somewhere");
    click(kNew);
    // The same catalogue object is emptied, not replaced.
    EXPECT_EQ(documents_.Current(), before);
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(page().history().getCount(), 1);
    EXPECT_EQ(page().history().currentText(), "New Raster Image Catalog File");
    EXPECT_EQ(page().itemText(kSearchPath), "");
    EXPECT_FALSE(documents_.Current()->IsModified());
}

TEST_F(EditorPage, InsertPutsTheChosenFilesBeforeTheFirstSelectedRow) {
    show();
    newCatalogueWith(5);
    select({3, 4});
    // The two files go in before row 3 and end up in reverse order, n2 then n1.
    addThroughPage({image("n1.tif"), image("n2.tif")}, true);
    EXPECT_EQ(rows(), (std::vector<std::string>{"image0.tif", "image1.tif", "image2.tif", "n2.tif",
                                                "n1.tif", "image3.tif", "image4.tif"}));
    EXPECT_TRUE(selectedRows().empty());
    // Without a selection Insert is not offered; Add to End appends.
    EXPECT_FALSE(enabled(kInsert));
    addThroughPage({image("n3.tif")});
    EXPECT_EQ(rows().back(), "n3.tif");
    EXPECT_EQ(storedPaths(), rows());
}

TEST_F(EditorPage, ADuplicateIsRefusedWithItsReason) {
    show();
    newCatalogueWith(1);
    // Adding the first entry's full path again is a duplicate; the same dialog also brings
    // other.tif.
    const std::string again = documents_.Current()->GetAt(0)->GetFullPath();
    messages_.expect(188).expect(191, Answer::Ok);
    addThroughPage({again, image("other.tif")});
    EXPECT_EQ(rows(), (std::vector<std::string>{"image0.tif", "other.tif"}));
    const pw::ui::MessageRequest& refusal = messages_.shown().back();
    EXPECT_EQ(refusal.owner, &page());
    // The refusal belongs to the page and offers Ok and Cancel; answered Ok, the remaining files
    // are still added, as other.tif shows.
    EXPECT_EQ(refusal.buttons, pw::ui::Buttons::OkCancel);
}

TEST_F(EditorPage, TheEntryStyleChosenInTheDialogIsOfferedNextTime) {
    show();
    // The style offered in the add dialog is the last one accepted, starting at 2.
    EXPECT_EQ(page().entryStyle(), 2);
    const std::string folder = dir_.path("cat");
    std::filesystem::create_directories(folder);
    // An empty file opens as an empty catalogue whose folder, cat, is the base for relative
    // entries.
    writeFileBytes(folder + "/here.ric", "");
    page().OpenAndShow(folder + "/here.ric");

    // Choice 1 stores the path relative to the catalogue's folder, ../img/a.tif; choice 0 below
    // stores b.tif's full path.
    addThroughPage({image("img/a.tif")}, false, 1);
    EXPECT_EQ(files_.requests().back().panel->selected, 2);
    EXPECT_EQ(page().entryStyle(), 1);
    addThroughPage({image("b.tif")}, false, 0);
    EXPECT_EQ(files_.requests().back().panel->selected, 1);
    EXPECT_EQ(storedPaths(), (std::vector<std::string>{"../img/a.tif", dir_.path("b.tif")}));
    EXPECT_TRUE(documents_.Current()->GetAt(0)->relative);
    EXPECT_FALSE(documents_.Current()->GetAt(1)->relative);
    EXPECT_EQ(files_.requests().back().title, "Add Image Reference to Catalog");
    // Only formats that open are offered.
    const std::string& filter = files_.requests().back().filter;
    // rfind from position 0 tests that the filter starts with this text.
    EXPECT_EQ(filter.rfind("All Supported Formats|*.TIF; *.TIFF;", 0), 0u) << filter;
    for (const char* unreadable : {"CALS", "TGA", "BIL"})
        EXPECT_EQ(filter.find(unreadable), std::string::npos) << filter;

    // A cancelled dialog changes nothing, not even the style chosen in it.
    pw::ui::FileDialogResult cancelled;
    cancelled.panelChoice = 2;
    files_.answer(cancelled);
    click(kAddToEnd);
    EXPECT_EQ(rows().size(), 2u);
    // The last accepted choice was 0; the cancelled dialog's 2 is not kept.
    EXPECT_EQ(page().entryStyle(), 0);
}

TEST_F(EditorPage, SearchPathBrowseAppendsFoldersWithOneSeparator) {
    show();
    QLineEdit* edit = page().itemAs<QLineEdit>(kSearchPath);
    // Each picked folder is appended after one ';': trailing spaces of the typed text are dropped,
    // and a text already ending in ';' gets no second one.
    folders_.answer(std::string("/maps/a"));
    click(kSearchBrowse);
    EXPECT_EQ(edit->text(), "/maps/a");
    edit->setText("/maps/a;/typed   ");
    folders_.answer(std::string("/maps/b"));
    click(kSearchBrowse);
    EXPECT_EQ(edit->text(), "/maps/a;/typed;/maps/b");
    edit->setText("/x;");
    folders_.answer(std::string("/maps/c"));
    click(kSearchBrowse);
    EXPECT_EQ(edit->text(), "/x;/maps/c");
    EXPECT_EQ(folders_.requests().back().title, "Add Folder To Search Path");

    // A ';' in a folder name cannot be stored: a warning, nothing added.
    folders_.answer(std::string("/maps/odd;name"));
    messages_.expect(0);
    click(kSearchBrowse);
    // The warning's text is the page's SemicolonFolderText for that folder.
    EXPECT_EQ(messages_.shown().back().text,
              CRasterCatalogueEditorDlg::SemicolonFolderText("/maps/odd;name"));
    EXPECT_EQ(edit->text(), "/x;/maps/c");

    // nullopt stands for a cancelled pick.
    folders_.answer(std::nullopt);
    click(kSearchBrowse);
    EXPECT_EQ(edit->text(), "/x;/maps/c");
}

TEST_F(EditorPage, TypedSearchPathSurvivesClicksInTheList) {
    show();
    newCatalogueWith(2);
    page().itemAs<QLineEdit>(kSearchPath)->setText("/typed/folder");
    select({1});
    EXPECT_EQ(page().itemText(kSearchPath), "/typed/folder");
    // searchPath() returns the typed text as well.
    EXPECT_EQ(page().searchPath(), "/typed/folder");
}

struct SdlNameCase {
    const char* catalogue;
    const char* proposed;
};

TEST_F(EditorPage, CreateSdlProposesTheCatalogueNameWithItsOwnExtension) {
    // Only the file name's last extension is swapped: a dot in a folder name is not one, cat.v2
    // keeps its .v2, a name that is only .ric becomes .sdl, the placeholder name just gains .sdl,
    // and a long path is not cut.
    const SdlNameCase cases[] = {
        {"/maps/cat.ric", "/maps/cat.sdl"},
        {"/maps.old/cat", "/maps.old/cat.sdl"},
        {"/maps/cat.v2.ric", "/maps/cat.v2.sdl"},
        {"/maps/.ric", "/maps/.sdl"},
        {"New Raster Image Catalog File", "New Raster Image Catalog File.sdl"},
        {"/a/very/long/folder/name/that/goes/on/and/on/and/on/and/on/and/on/and/on/and/on/and/"
         "on/and/on/and/on/and/on/and/on/and/on/and/on/and/on/and/on/and/on/and/on/and/on/and/"
         "on/and/on/and/on/and/on/and/on/and/on/and/on/and/on/and/on/and/on/and/on/cat.ric",
         "/a/very/long/folder/name/that/goes/on/and/on/and/on/and/on/and/on/and/on/and/on/and/"
         "on/and/on/and/on/and/on/and/on/and/on/and/on/and/on/and/on/and/on/and/on/and/on/and/"
         "on/and/on/and/on/and/on/and/on/and/on/and/on/and/on/and/on/and/on/and/on/cat.sdl"},
    };
    show();
    newCatalogueWith(1);
    for (const SdlNameCase& c : cases) {
        documents_.Current()->SetPath(c.catalogue);
        // An empty answer cancels each dialog, so nothing is written and only the proposed name is
        // checked.
        files_.answer({});
        click(kCreateSdl);
        EXPECT_EQ(files_.requests().back().initialName, c.proposed) << c.catalogue;
    }
    const pw::ui::FileDialogRequest& request = files_.requests().back();
    EXPECT_FALSE(request.open);
    EXPECT_EQ(request.title, "Create SDL File");
    EXPECT_EQ(request.defaultSuffix, "*.sdl");
}

TEST_F(EditorPage, CreateSdlAsksBeforeReplacingAFile) {
    show();
    newCatalogueWith(1);
    // An existing file raises 142; No leaves its bytes as they were.
    const std::string sdl = dir_.write("out.sdl", "old");
    files_.answer(chose({sdl}));
    messages_.expect(142, Answer::No);
    click(kCreateSdl);
    EXPECT_EQ(readFileBytes(sdl), "old");

    files_.answer(chose({sdl}));
    // Yes replaces the file, and 143, an information box, follows the write.
    messages_.expect(142, Answer::Yes).expect(143);
    click(kCreateSdl);
    EXPECT_EQ(messages_.shown().back().icon, pw::ui::Icon::Information);
    // 26 characters cover the P and both names, up to but not including the last quote.
    EXPECT_EQ(readFileBytes(sdl).substr(0, 26), "P,\"image0.tif\",\"image0.tif");

    // A folder that does not exist makes the save fail with 202, which names the path.
    files_.answer(chose({dir_.path("no/folder/x.sdl")}));
    messages_.expect(202);
    click(kCreateSdl);
    EXPECT_EQ(messages_.shown().back().text,
              "Unable to save SDL file: " + dir_.path("no/folder/x.sdl"));
}

TEST_F(EditorPage, OnlineNeedsEveryImageFound) {
    show();
    image("img/a.tif");
    // a.tif lies in img, not beside cat.ric, and lost.tif exists nowhere, so neither entry
    // resolves.
    const std::string path =
        dir_.write("cat.ric", "\"a.tif\",0,0,40,30\r\n\"lost.tif\",40,0,80,30\r\n");
    // Opening while online verifies: a missing image falls back to offline.
    messages_.expect(122).expect(186);
    page().OpenAndShow(path);
    EXPECT_FALSE(page().isOnline());
    EXPECT_TRUE(button(kOffline)->isChecked());
    EXPECT_EQ(rows().size(), 2u);
    EXPECT_FALSE(enabled(kSubSample));

    // Going online by hand checks again and fails too, ending with 185 rather than 186.
    messages_.expect(122).expect(185);
    click(kOnline);
    EXPECT_FALSE(page().isOnline());

    // With the image's folder on the search path, the remaining entry is
    // removed and online mode holds.
    page().itemAs<QLineEdit>(kSearchPath)->setText(pw::ui::toQString(dir_.path("img")));
    select({1});
    messages_.expect(125, Answer::Yes);
    click(kRemove);
    click(kOnline);
    EXPECT_TRUE(page().isOnline());
    // The entry's full path now comes from the search path folder.
    EXPECT_EQ(documents_.Current()->GetAt(0)->GetFullPath(), dir_.path("img/a.tif"));
    EXPECT_TRUE(enabled(kSubSample));
}

// Runs note as each box is asked, then asks the inner boxes.
class NotingMessages final : public pw::ui::MessageBoxes {
public:
    using Note = std::function<void(const pw::ui::MessageRequest&)>;
    NotingMessages(pw::ui::MessageBoxes& inner, Note note)
        : inner_(inner), note_(std::move(note)) {}
    // The note runs before the inner box is asked, so it sees the page as it stands when the box
    // appears.
    Answer show(const pw::ui::MessageRequest& request) override {
        note_(request);
        return inner_.show(request);
    }

private:
    // Not owned: the inner boxes must outlive this object.
    pw::ui::MessageBoxes& inner_;
    Note note_;
};

TEST_F(EditorPage, GoingOnlineChecksTheCatalogueUnderTheWaitCursor) {
    // Whether the wait cursor shows while each box is asked.
    std::vector<bool> waiting;
    // Records only whether a wait cursor overrides when each box is asked.
    NotingMessages noting(messages_, [&](const pw::ui::MessageRequest&) {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        waiting.push_back(cursor && cursor->shape() == Qt::WaitCursor);
    });
    // A documents object of its own, built on the noting boxes, so boxes raised while the
    // catalogue is read are noted too.
    CatalogueDocuments documents(recent_, noting, files_);
    page_ = std::make_unique<CRasterCatalogueEditorDlg>(
        noting, EditorServices{documents, files_, folders_, tools_, {}});
    page_->show();
    // Offline, opening skips the check, so the only check is the one Online starts.
    click(kOffline);
    page().OpenAndShow(dir_.write("cat.ric", "\"lost.tif\",0,0,40,30\r\n"));
    messages_.expect(122).expect(185);
    click(kOnline);
    ASSERT_EQ(waiting.size(), 2u);
    EXPECT_TRUE(waiting[0]) << "122 comes from the check";
    // The override is gone once the check ends.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // The page refers to the local noting and documents, which end before TearDown would reset it.
    page_.reset();
}

// Reopening a catalogue from the history: while the old catalogue's
// entries show (the question to save it first) the box names it; once they
// have gone, while the new one is checked, the list is empty and its
// controls are off; then the new one's entries show under its name.
TEST_F(EditorPage, ReopeningNeverNamesOneCatalogueOverAnothersEntries) {
    // One shown box: its id, the history's current line, the rows and whether Clear All was on at
    // that moment.
    struct Seen {
        int stringId;
        std::string named;
        std::vector<std::string> rows;
        bool clearAll;
    };
    std::vector<Seen> seen;
    NotingMessages noting(messages_, [&](const pw::ui::MessageRequest& request) {
        seen.push_back({request.stringId, pw::ui::toUtf8(page().history().currentText()), rows(),
                        enabled(kClearAll)});
    });
    CatalogueDocuments documents(recent_, noting, files_);
    page_ = std::make_unique<CRasterCatalogueEditorDlg>(
        noting, EditorServices{documents, files_, folders_, tools_, {}});
    page_->show();
    image("a.tif");
    const std::string first = dir_.write("first.ric", "\"a.tif\",0,0,40,30\r\n");
    const std::string second =
        dir_.write("second.ric", "\"a.tif\",0,0,40,30\r\n\"lost.tif\",40,0,80,30\r\n");
    // Opened offline, lost.tif cannot fail the open; first.ric's a.tif is found, so going online
    // holds.
    click(kOffline);
    page().OpenAndShow(second);
    page().OpenAndShow(first);
    click(kOnline);
    ASSERT_TRUE(page().isOnline());
    // Marked modified so that switching catalogues asks 119 first.
    documents.Current()->SetModified(true);

    // No discards the changes; the check of the second catalogue then shows 122 and, with lost.tif
    // missing, 186.
    messages_.expect(119, Answer::No).expect(122).expect(186);
    CHistoryComboBox& history = page().history();
    history.setCurrentIndex(history.findStringExact(-1, pw::ui::toQString(second)));
    // Emitting activated by hand plays the user's pick of the line.
    emit history.activated(history.currentIndex());

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].stringId, 119);
    EXPECT_EQ(seen[0].named, first);
    EXPECT_EQ(seen[0].rows, std::vector<std::string>{"a.tif"});
    for (const Seen& checking : {seen[1], seen[2]}) {
        SCOPED_TRACE(checking.stringId);
        EXPECT_EQ(checking.named, second);
        EXPECT_TRUE(checking.rows.empty());
        EXPECT_FALSE(checking.clearAll);
    }
    EXPECT_EQ(history.currentText(), pw::ui::toQString(second));
    EXPECT_EQ(rows(), (std::vector<std::string>{"a.tif", "lost.tif"}));
    EXPECT_TRUE(enabled(kClearAll));
    page_.reset();
}

TEST_F(EditorPage, TheFirstRicArgumentOpensAtStart) {
    image("a.tif");
    const std::string path = dir_.write("start.ric", "\"a.tif\",0,0,40,30\r\n");
    dir_.write("other.ric", "");
    // The first argument is a switch and capital.RIC does not exist; start.ric, not other.ric
    // after it, is the one expected to be open.
    show({"-v", dir_.path("capital.RIC"), path, dir_.path("other.ric")});
    ASSERT_NE(documents_.Current(), nullptr);
    EXPECT_EQ(documents_.Current()->GetPath(), path);
    EXPECT_EQ(rows(), std::vector<std::string>{"a.tif"});
    EXPECT_EQ(page().history().currentText(), pw::ui::toQString(path));
    EXPECT_TRUE(enabled(kSaveRic));
}

TEST_F(EditorPage, ACatalogueNamedRelativeOnTheCommandLineStaysUsableAfterAFolderPick) {
    image("maps/a.tif");
    const std::string path = dir_.write("maps/cat.ric", "\"a.tif\",0,0,40,30\r\n");
    std::filesystem::create_directories(dir_.path("search"));
    const editor_test::WorkingFolder start(dir_.path());
    editor_test::AcceptingFolderPicker picker;
    page_ = std::make_unique<CRasterCatalogueEditorDlg>(
        messages_, EditorServices{documents_, files_, picker, tools_, {"maps/cat.ric"}});
    page_->show();
    ASSERT_TRUE(page().isOnline());
    EXPECT_EQ(page().history().currentText(), pw::ui::toQString(path));

    // The picker hands back dir/search for the next browse.
    picker.folders.push_back(dir_.path("search"));
    click(kSearchBrowse);
    click(kOffline);
    click(kOnline);
    EXPECT_TRUE(page().isOnline()) << "the image beside the catalogue is found";
    addThroughPage({image("maps/b.tif", 40, 0)});
    files_.answer(chose({path}));
    click(kSaveRic);
    // Save proposes the catalogue's full path, and saving there keeps one history line.
    EXPECT_EQ(files_.requests().back().initialName, path);
    EXPECT_NE(readFileBytes(path).find("b.tif"), std::string::npos);
    EXPECT_EQ(page().history().getCount(), 1);
}

TEST_F(EditorPage, AMissingCatalogueOnTheCommandLineStartsWithNone) {
    // Opening a missing file shows 120, naming the path.
    messages_.expect(120);
    show({dir_.path("missing.ric")});
    EXPECT_EQ(messages_.shown().back().text, "Unable to open file: " + dir_.path("missing.ric"));
    EXPECT_EQ(documents_.Current(), nullptr);
    for (int id : kCatalogueControls) {
        EXPECT_FALSE(enabled(id)) << id;
    }
    EXPECT_EQ(page().history().getCount(), 0);
}

// Two files whose names differ only in case are two lines too, on a file
// system that tells them apart, each current while it is open.
TEST_F(EditorPage, HistoryReopensAnotherCatalogueButNotTheCurrentOne) {
    image("a.tif");
    show();
    const struct {
        const char* first;
        const char* second;
    } cases[] = {{"first.ric", "second.ric"}, {"Cat.ric", "cat.ric"}};
    int lines = 0;
    for (const auto& c : cases) {
        const std::string first = dir_.write(c.first, "\"a.tif\",0,0,40,30\r\n");
        const std::string second = dir_.write(c.second, "");
        page().OpenAndShow(first);
        page().OpenAndShow(second);
        CHistoryComboBox& history = page().history();
        // Each case adds two lines, and the first case's lines stay.
        lines += 2;
        ASSERT_EQ(history.getCount(), lines) << c.second;
        EXPECT_EQ(history.currentText(), pw::ui::toQString(second));

        history.setCurrentIndex(history.findStringExact(-1, pw::ui::toQString(first)));
        emit history.activated(history.currentIndex());
        EXPECT_EQ(documents_.Current()->GetPath(), first);
        EXPECT_EQ(rows().size(), 1u);
        EXPECT_EQ(history.currentText(), pw::ui::toQString(first));
    }
}

// Catalogues and images with names from older systems (Latin-1 bytes, not
// UTF-8) open from the command line, stand in the history as the same
// bytes, reopen from it and are found online.
TEST_F(EditorPage, NamesThatAreNotUtf8OpenFromTheCommandLineAndTheHistory) {
    // The literals are split after each \x escape because a hex escape takes every following hex
    // digit: unsplit, it would swallow the e of e.tif and the b of ber.
    const std::string imageName = "Stra\xDF"
                                  "e.tif";
    image(imageName);
    const std::string latin1 = dir_.write("Karte_\xDC"
                                          "ber.ric",
                                          "\"" + imageName + "\",0,0,40,30\r\n");
    const std::string other = dir_.write("other.ric", "");
    show({latin1});
    ASSERT_NE(documents_.Current(), nullptr);
    CHistoryComboBox& history = page().history();
    ASSERT_EQ(history.getCount(), 1);
    EXPECT_EQ(history.getCurSel(), 0);
    // The history line converts back to exactly the file's bytes.
    EXPECT_EQ(pw::ui::toUtf8(history.currentText()), latin1);

    // Opening another catalogue first makes picking the old line a real reopen.
    page().OpenAndShow(other);
    const int item = history.findStringExact(-1, pw::ui::toQString(latin1));
    ASSERT_GE(item, 0);
    history.setCurrentIndex(item);
    emit history.activated(item);
    ASSERT_NE(documents_.Current(), nullptr);
    EXPECT_EQ(documents_.Current()->GetPath(), latin1);
    EXPECT_EQ(rows(), std::vector<std::string>{imageName});

    click(kOnline);
    EXPECT_TRUE(page().isOnline());
    // Online finds the image under its non-UTF-8 name beside the catalogue.
    EXPECT_EQ(documents_.Current()->GetAt(0)->GetFullPath(), dir_.path(imageName));
}

// The placeholder of a new catalogue names no file: chosen from the
// history it opens like any other line, after the question about unsaved
// changes, fails with 120 and leaves no catalogue and no placeholder line.
TEST_F(EditorPage, ThePlaceholderInTheHistoryOpensLikeAnyOtherLine) {
    show();
    click(kNew);
    image("a.tif");
    const std::string path = dir_.write("cat.ric", "\"a.tif\",0,0,40,30\r\n");
    // A failed open keeps the placeholder in the list; then a good one.
    messages_.expect(120);
    page().OpenAndShow(dir_.path("bad.ric"));
    page().OpenAndShow(path);
    // Modified, so leaving this catalogue asks 119.
    documents_.Current()->SetModified(true);
    CHistoryComboBox& history = page().history();
    const auto choosePlaceholder = [&] {
        const int placeholder = history.findStringExact(-1, "New Raster Image Catalog File");
        ASSERT_GE(placeholder, 0);
        history.setCurrentIndex(placeholder);
        emit history.activated(placeholder);
    };

    // Cancel keeps the open catalogue and makes its line current again.
    messages_.expect(119, Answer::Cancel);
    choosePlaceholder();
    ASSERT_NE(documents_.Current(), nullptr);
    EXPECT_EQ(documents_.Current()->GetPath(), path);
    EXPECT_EQ(rows().size(), 1u);
    EXPECT_EQ(history.currentText(), pw::ui::toQString(path));

    // No discards the changes; the placeholder names no file, so opening it fails with 120,
    // leaving no catalogue and only cat.ric in the history.
    messages_.expect(119, Answer::No).expect(120);
    choosePlaceholder();
    EXPECT_EQ(documents_.Current(), nullptr);
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(history.findStringExact(-1, "New Raster Image Catalog File"), -1);
    EXPECT_EQ(history.getCount(), 1);
}

TEST_F(EditorPage, TheToolButtonsCallTheirTools) {
    show();
    newCatalogueWith(1);
    page().itemAs<QLineEdit>(kSearchPath)->setText("/search");
    click(kSubSample);
    click(kMerge);
    select({0});
    click(kImgProperties);
    // The fake records each call with its argument; image properties open on the entry's full path
    // with read-only.
    EXPECT_EQ(tools_.calls, (std::vector<std::string>{"SubSample /search", "BitonalMerge /search",
                                                      "ImageProperties " + dir_.path("image0.tif") +
                                                          " read-only"}));
}

TEST_F(EditorPage, ToolsNotBuiltYetSayWhatIsMissing) {
    // Boxes of its own, since these tools are built without the page.
    pw::ui::testing::ScriptedMessageBoxes messages;
    UnavailableCatalogueTools tools(messages);
    messages.expect(0);
    // No owner window and an empty search path are enough to raise the message.
    tools.SubSample(nullptr, documents_, "");
    EXPECT_EQ(messages.shown().back().text,
              "The sub-sampler is not available in this version of Plattwerk.");
    EXPECT_EQ(messages.shown().back().icon, pw::ui::Icon::Information);
}

// Runs check on the modal dialog that opens next, then closes it.
template <class Dialog, class Check> void onNextModal(Check check) {
    // A zero timer runs when events are next processed, which is inside the dialog's modal loop
    // after the click opens it; closing with Ok then lets the click return.
    QTimer::singleShot(0, [check] {
        auto* dialog = dynamic_cast<Dialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        check(*dialog);
        dialog->sendCommand(pw::ui::kIdOk);
    });
}

TEST_F(EditorPage, EntryPropertiesShowTheEntryAndChangeNothing) {
    show();
    newCatalogueWith(2);
    select({1});
    // image1 was placed at x 40, so its box reads 40, 0, 80, 30 in six decimals, and the path
    // field holds its full path.
    onNextModal<CEntryPropertiesDlg>([this](CEntryPropertiesDlg& dialog) {
        EXPECT_EQ(dialog.itemText(1000), "image1.tif");
        EXPECT_EQ(dialog.itemText(1166), "40.000000");
        EXPECT_EQ(dialog.itemText(1167), "0.000000");
        EXPECT_EQ(dialog.itemText(1168), "80.000000");
        EXPECT_EQ(dialog.itemText(1169), "30.000000");
        EXPECT_EQ(dialog.itemText(1093), pw::ui::toQString(dir_.path("image1.tif")));
        EXPECT_TRUE(dialog.item(1001)->isEnabled());
        EXPECT_TRUE(dialog.itemAs<QLineEdit>(1000)->isReadOnly());
    });
    // Cleared so that only the dialog could set it.
    documents_.Current()->SetModified(false);
    click(kRefProperties);
    EXPECT_FALSE(documents_.Current()->IsModified());
}

TEST_F(EditorPage, AnUnresolvedEntryShowsUnknownWithoutImageProperties) {
    show();
    messages_.expect(122).expect(186);
    // far/away.tif is not found, so the open falls back offline with 122 and 186.
    page().OpenAndShow(dir_.write("cat.ric", "\"far/away.tif\",1,2,3,4\r\n"));
    select({0});
    onNextModal<CEntryPropertiesDlg>([](CEntryPropertiesDlg& dialog) {
        EXPECT_EQ(dialog.itemText(1093), "Unknown");
        EXPECT_FALSE(dialog.item(1001)->isEnabled());
    });
    click(kRefProperties);
}

TEST_F(EditorPage, CataloguePropertiesShowTheBoxOfAllImages) {
    show();
    click(kNew);
    CRasterCatalogue& catalogue = *documents_.Current();
    // Entries go straight into the catalogue, so RefillList is needed for the page to show them.
    catalogue.Add(std::make_unique<CRasterCatalogueEntry>("a", CBoundingBox(0, 0, 10, 10)));
    catalogue.Add(std::make_unique<CRasterCatalogueEntry>("b", CBoundingBox(5, -5, 20, 8)));
    page().RefillList();
    // The shown box is the union of the two, x 0 to 20 and y -5 to 10, over 2 entries, written as
    // plain integers.
    onNextModal<CCataloguePropertiesDlg>([](CCataloguePropertiesDlg& dialog) {
        EXPECT_EQ(dialog.itemText(1248), "0");
        EXPECT_EQ(dialog.itemText(1249), "-5");
        EXPECT_EQ(dialog.itemText(1250), "20");
        EXPECT_EQ(dialog.itemText(1251), "10");
        EXPECT_EQ(dialog.itemText(1253), "2");
    });
    click(kRicProperties);
    EXPECT_FALSE(catalogue.IsModified());

    // An empty catalogue shows a count of 0 and a zero box.
    catalogue.Clear();
    page().RefillList();
    onNextModal<CCataloguePropertiesDlg>([](CCataloguePropertiesDlg& dialog) {
        EXPECT_EQ(dialog.itemText(1253), "0");
        EXPECT_EQ(dialog.itemText(1250), "0");
    });
    click(kRicProperties);
}

// The context menu answers with a scripted command.
class ScriptedMenuPage : public CRasterCatalogueEditorDlg {
public:
    using CRasterCatalogueEditorDlg::CRasterCatalogueEditorDlg;
    // The command TrackMenu returns; 0 while none is scripted.
    int command = 0;
    std::vector<std::pair<std::string, bool>> items;

protected:
    // Records each non-separator item's text and enabled state in place of showing the menu.
    int TrackMenu(QMenu& menu, const QPoint&) override {
        items.clear();
        for (const QAction* action : menu.actions()) {
            if (!action->isSeparator()) {
                items.emplace_back(pw::ui::toUtf8(action->text()), action->isEnabled());
            }
        }
        return command;
    }
};

TEST_F(EditorPage, TheContextMenuOffersWhatTheSelectionAllows) {
    page_ = std::make_unique<ScriptedMenuPage>(
        messages_, EditorServices{documents_, files_, folders_, tools_, {}});
    page_->show();
    // page_ holds a ScriptedMenuPage, so the downcast is valid.
    auto& menuPage = static_cast<ScriptedMenuPage&>(*page_);
    newCatalogueWith(4);
    menuPage.ShowContextMenu(1, 1); // nothing selected: no menu
    EXPECT_TRUE(menuPage.items.empty());

    // Rows 0 and 2 leave a gap, so there are no moves, and Properties need exactly one row.
    select({0, 2});
    menuPage.ShowContextMenu(1, 1);
    EXPECT_EQ(menuPage.items, (std::vector<std::pair<std::string, bool>>{{"Move &Up", false},
                                                                         {"Move &Down", false},
                                                                         {"&Remove", true},
                                                                         {"&Properties", false}}));

    select({1, 2});
    menuPage.command = kMenuMoveDown;
    // Move Down on rows 1 and 2 puts image3 above them, and the selection follows to rows 2 and 3,
    // which Remove then takes away.
    menuPage.ShowContextMenu(1, 1);
    EXPECT_EQ(rows(),
              (std::vector<std::string>{"image0.tif", "image3.tif", "image1.tif", "image2.tif"}));
    menuPage.command = kMenuRemove;
    messages_.expect(126, Answer::Yes);
    menuPage.ShowContextMenu(1, 1);
    EXPECT_EQ(rows(), (std::vector<std::string>{"image0.tif", "image3.tif"}));
}

TEST_F(EditorPage, LeavingTheProgramKnowsOfUnsavedChangesAndSavesThem) {
    show();
    // With no catalogue open there is nothing to save.
    EXPECT_FALSE(page().isCatalogueModified());
    newCatalogueWith(1);
    EXPECT_TRUE(page().isCatalogueModified());
    files_.answer({});
    // A cancelled save dialog reports failure and keeps the changes.
    EXPECT_FALSE(page().saveCatalogueAs());
    const std::string path = dir_.path("kept.ric");
    files_.answer(chose({path}));
    EXPECT_TRUE(page().saveCatalogueAs());
    EXPECT_FALSE(page().isCatalogueModified());
    EXPECT_EQ(page().history().currentText(), pw::ui::toQString(path));
    EXPECT_EQ(page().history().getCount(), 1); // the placeholder went
}

TEST(ArrowCursor, AMessageInALongStepShowsThePointer) {
    // Records whether any override cursor is set while the box shows; it starts true, so a box
    // never shown fails the check.
    struct CursorWatch : pw::ui::MessageBoxes {
        pw::ui::Answer show(const pw::ui::MessageRequest&) override {
            overridden = QGuiApplication::overrideCursor() != nullptr;
            return pw::ui::Answer::Yes;
        }
        bool overridden = true;
    } watch;
    ArrowCursorMessages messages(watch);
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    // While the box shows the wait cursor is lifted; afterwards the wait cursor is back, so the
    // caller's own restore leaves none.
    EXPECT_EQ(messages.ask(nullptr, 125, pw::ui::Buttons::YesNo), pw::ui::Answer::Yes);
    EXPECT_FALSE(watch.overridden);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QGuiApplication::restoreOverrideCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The user clicks Clear All while the add runs: neither at once nor once the
// add is over is the click acted on (no question, every row stays).
TEST_F(EditorPage, AClickDuringAnAddIsDropped) {
    // Two ways to deliver the click: through the window system's queue, or as an immediate mouse
    // click.
    const struct {
        const char* how;
        std::function<void(QWidget&)> click;
    } cases[] = {
        {"queued by the window system", [](QWidget& w) { clickAsWindowSystem(w); }},
        {"delivered at once", [](QWidget& w) { QTest::mouseClick(&w, Qt::LeftButton); }},
    };
    show();
    newCatalogueWith(1);
    // images keeps file names and places unique across both cases: busy0 to busy5, 40 units apart.
    int images = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        std::vector<std::string> paths;
        for (int i = 0; i < 3; ++i, ++images)
            paths.push_back(image("busy" + std::to_string(images) + ".tif", 40.0 * images, 0));
        const size_t before = rows().size();
        const size_t asked = messages_.shown().size();
        // The first redraw of the progress window comes before any image.
        QTimer::singleShot(0, [&] { c.click(*button(kClearAll)); });
        addThroughPage(paths);
        // Delivers anything still queued, so a click held until the add ends would act here.
        QCoreApplication::processEvents();
        // No question was asked and all three images were added.
        EXPECT_EQ(messages_.shown().size(), asked);
        EXPECT_EQ(rows().size(), before + paths.size());
    }
}

// The window manager's close, sent while a catalogue is reopened from the
// history, ends the program only once the new catalogue shows.
TEST_F(EditorPage, AWindowCloseDuringAReopenEndsTheProgramAfterIt) {
    image("a.tif");
    const std::string first = dir_.write("first.ric", "\"a.tif\",0,0,40,30\r\n");
    const std::string second = dir_.write("second.ric", "\"a.tif\",0,0,40,30\r\n");
    CRasterCatalogueEditorDlg& editor = show();
    NoHelp help;
    // The editor page sits in a modeless property sheet, whose close is what ends the program.
    CRasterPropertySheet sheet(messages_, help, editor);
    sheet.addPage(&editor);
    sheet.createModeless();
    editor.OpenAndShow(second);
    editor.OpenAndShow(first);
    std::vector<std::string> shownAtTheEnd;
    // Records the rows shown when the sheet finishes.
    QObject::connect(&sheet, &QDialog::finished, [&] { shownAtTheEnd = rows(); });

    // The close is sent before the reopen starts.
    closeAsWindowManager(sheet);
    CHistoryComboBox& history = editor.history();
    history.setCurrentIndex(history.findStringExact(-1, pw::ui::toQString(second)));
    emit history.activated(history.currentIndex());
    EXPECT_EQ(documents_.Current()->GetPath(), second);
    // During a reopen the list is empty, so seeing a.tif means the sheet finished after the new
    // catalogue showed.
    EXPECT_EQ(shownAtTheEnd, std::vector<std::string>{"a.tif"}) << "ended once it showed";
    sheet.hide();
}

TEST(SlowWorkProgressTest, ShowsItsWindowOnlyPastTheDelay) {
    // With a delay of 0 the window shows at the first position; a delay of 60000 has not passed
    // yet, so there is no window.
    for (const auto& [delay, shown] : {std::pair{0, true}, {60000, false}}) {
        pw::ui::testing::ScriptedMessageBoxes messages;
        SlowWorkProgress progress(10, "Checking", nullptr, messages, delay);
        progress.SetPos(3);
        ASSERT_EQ(progress.window() != nullptr, shown) << delay;
        if (shown) {
            EXPECT_EQ(progress.window()->position(), 3);
            // The window's text is the one passed in.
            EXPECT_EQ(progress.window()->itemText(1171), "Checking");
        }
    }
}

// 70000 is beyond 65535, so a range kept in 16 bits would be cut.
TEST(MessageProgress, RangeIsNotCutToSixteenBits) {
    pw::ui::testing::ScriptedMessageBoxes messages;
    CMessageProgressDlg progress(0, 70000, "Plattwerk", "Adding file references...", nullptr,
                                 messages);
    progress.SetPos(69999);
    EXPECT_EQ(progress.maximum(), 70000);
    EXPECT_EQ(progress.position(), 69999);
    EXPECT_EQ(progress.windowTitle(), "Plattwerk");
    EXPECT_EQ(progress.itemText(1171), "Adding file references...");
    progress.SetMessage("Another step");
    EXPECT_EQ(progress.itemText(1171), "Another step");
}

} // namespace
} // namespace raster::testing
