// The TIFF creator page through its controls, over scripted dialogs and
// message boxes, with real images placed by the georeferencing module.

#include "editor_test_support.h"
#include "file_bytes.h"
#include "file_progress_dialog.h"
#include "history_combo_box.h"
#include "raster_property_sheet.h"
#include "shell_fakes.h"
#include "tiff_converter_page.h"
#include "window_system_events.h"

#include "qt_text.h"
#include "scripted_dialogs.h"
#include "scripted_message_boxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

namespace raster::testing {
namespace {

using namespace tiffpage;
using pw::ui::FileDialogResult;

// Registering at static initialisation makes gtest set up the georeferencing module before any
// test here runs. The pointer is kept only to force the registration.
const ::testing::Environment* const kGeoModule =
    ::testing::AddGlobalTestEnvironment(new editor_test::GeoModuleEnvironment);

// Message ids given to messages_.expect, in the order the page is scripted to show them.
constexpr int kCannotOpen = 120;
constexpr int kSaveComplete = 143;
constexpr int kSaveBeforeQuit = 136;

// A scripted answer, as if the user accepted the file dialog with these paths.
FileDialogResult chose(std::vector<std::string> paths) {
    FileDialogResult result;
    result.accepted = true;
    result.paths = std::move(paths);
    return result;
}

// The fixture's page gets this from its progress factory, so its batches run without a progress
// window.
class NoProgress final : public TiffBatchProgress {
public:
    void SetInputText(const std::string&) override {}
    void SetOutputText(const std::string&) override {}
    void SetRange(int) override {}
    void SetPos(int) override {}
    bool PumpMessages() override { return false; }
};

class NeverAsked final : public FileExistsQuestion {
public:
    // Any question about an existing output fails the test, since every output here goes to a new
    // name. Cancel is returned only so the page can go on.
    int Ask(const ExistingOutput& existing) override {
        ADD_FAILURE() << "asked about " << existing.path;
        return Cancel;
    }
};

class TiffPage : public ::testing::Test {
protected:
    // The page is shown before any test acts on it, and out is created for the outputs the tests
    // write.
    TiffPage() {
        page_.show();
        std::filesystem::create_directory(dir_.path("out"));
    }

    // A missing control reads as disabled instead of being dereferenced.
    bool enabled(int id) { return page_.item(id) && page_.item(id)->isEnabled(); }
    void click(int id) {
        auto* control = page_.itemAs<QAbstractButton>(id);
        // An ASSERT in a void helper returns only from the helper, so the calling test goes on
        // after a missing control.
        ASSERT_NE(control, nullptr) << id;
        control->click();
    }
    void pick(std::vector<std::string> paths) {
        // The answer is queued before the click, because clicking Browse asks the scripted file
        // dialog for its answer.
        files_.answer(chose(std::move(paths)));
        click(kBrowse);
    }
    std::vector<std::string> lines() {
        std::vector<std::string> texts;
        for (int i = 0; i < page_.history()->getCount(); ++i)
            texts.push_back(pw::ui::toUtf8(page_.history()->getLBText(i)));
        return texts;
    }
    std::string selectedLine() {
        const int index = page_.history()->getCurSel();
        return index < 0 ? "" : pw::ui::toUtf8(page_.history()->getLBText(index));
    }
    // The item value of the selected line. The tests expect 0 for a single-file line and 1 for a
    // multi-file line.
    quintptr selectedData() { return page_.history()->itemValue(page_.history()->getCurSel()); }
    std::string count() { return pw::ui::toUtf8(page_.itemText(kCount)); }
    // Selects a line as the user does.
    void selectLine(const std::string& line) {
        const int index = page_.history()->findStringExact(-1, pw::ui::toQString(line));
        ASSERT_GE(index, 0) << line;
        page_.history()->setCurSel(index);
        // Setting the selection alone does not emit activated. It is emitted by hand to run the
        // page's reopen handler, as a user's choice would.
        emit page_.history()->activated(index);
    }
    std::string image(const std::string& name) {
        // A real placed TIFF in the temp folder, so opening and converting go through the
        // georeferencing module.
        return editor_test::placedTiff(dir_, name, 100, 200, 2.0);
    }

    TempFolder dir_;
    pw::ui::testing::ScriptedMessageBoxes messages_;
    pw::ui::testing::ScriptedFileDialogs files_;
    pw::ui::testing::ScriptedFolderPicker folders_;
    RecordingTools tools_;
    NeverAsked question_;
    // Members are built in declaration order, so every service the page holds exists before it.
    // The factory gives each batch a silent progress.
    CRasterTiffConverterDlg page_{messages_,
                                  TiffPageServices{files_, folders_, tools_, &question_,
                                                   [] { return std::make_unique<NoProgress>(); }}};
};

TEST_F(TiffPage, StartsWithNothingToConvert) {
    EXPECT_FALSE(enabled(kProperties));
    EXPECT_FALSE(enabled(kCreate));
    EXPECT_EQ(count(), "0");
    // The defaults are the tiled layout without compression.
    EXPECT_TRUE(page_.itemAs<QAbstractButton>(kTiled)->isChecked());
    EXPECT_TRUE(page_.itemAs<QAbstractButton>(kUncompressed)->isChecked());
}

TEST_F(TiffPage, OneFileThenSeveral) {
    const std::string a = image("a.tif"), b = image("b.tif"), c = image("c.tif");
    pick({a});
    EXPECT_EQ(selectedLine(), a);
    // A single file's line shows its full path and carries 0.
    EXPECT_EQ(selectedData(), 0u);
    EXPECT_EQ(count(), "1");
    EXPECT_TRUE(enabled(kProperties));
    EXPECT_TRUE(enabled(kCreate));
    EXPECT_EQ(page_.image().GetPath(), a);

    pick({c, a, b});
    // Several files make one line of quoted file names, each followed by a space, with item value
    // 1. The pick order c, a, b is kept, not sorted.
    EXPECT_EQ(selectedLine(), "\"c.tif\" \"a.tif\" \"b.tif\" ");
    EXPECT_EQ(selectedData(), 1u);
    EXPECT_EQ(count(), "3");
    EXPECT_EQ(page_.paths(), (std::vector<std::string>{c, a, b}));
    click(kProperties);
    // Properties opens the first picked file, c.
    EXPECT_EQ(tools_.calls, (std::vector<std::string>{"ImageProperties " + c}));

    // The same pick again adds no line.
    pick({c, a, b});
    // There are two lines: a's from the first pick and the multi-file line, which the repeated
    // pick does not duplicate.
    EXPECT_EQ(lines().size(), 2u);

    const std::string filter = files_.requests().front().filter;
    EXPECT_TRUE(files_.requests().front().multiSelect);
    // rfind at position 0 checks that the filter starts with this entry. CALS, TGA and BIL must
    // not appear anywhere in it.
    EXPECT_EQ(filter.rfind("All Supported Formats|*.TIF; *.TIFF; *.BMP; *.PNG; *.JPG; *.JPEG", 0),
              0u)
        << filter;
    for (const char* unreadable : {"CALS", "TGA", "BIL"})
        EXPECT_EQ(filter.find(unreadable), std::string::npos) << filter;
}

TEST_F(TiffPage, FailedPickKeepsThePreviousFiles) {
    const std::string a = image("a.tif");
    const std::string broken = dir_.path("broken.tif");
    writeFileBytes(broken, "not an image");
    pick({a});
    messages_.expect(kCannotOpen);
    // The broken file shows the cannot-open message naming its path. The earlier pick stays as the
    // paths, the image and the only history line.
    pick({broken});
    EXPECT_EQ(page_.paths(), (std::vector<std::string>{a}));
    EXPECT_EQ(page_.image().GetPath(), a);
    EXPECT_NE(messages_.shown().back().text.find(broken), std::string::npos);
    EXPECT_EQ(lines(), (std::vector<std::string>{a}));
}

TEST_F(TiffPage, HistoryReopensAndDropsLinesThatNoLongerOpen) {
    const std::string a = image("a.tif"), b = image("b.tif");
    pick({a});
    pick({a, b});
    // Selecting a's line reopens only a, replacing the two-file selection.
    selectLine(a);
    EXPECT_EQ(page_.paths(), (std::vector<std::string>{a}));
    EXPECT_EQ(count(), "1");

    // Georeferencing edited on the page's image survives re-selecting its line.
    page_.image().SetOrigin(5, 6);
    // The test requires that reselecting the line of the current image keeps the origin set just
    // before.
    selectLine(a);
    EXPECT_EQ(page_.image().GetOriginX(), 5);
}

TEST_F(TiffPage, FailedReopenRemovesTheLineAndKeepsTheImage) {
    const std::string a = image("a.tif"), b = image("b.tif");
    pick({b});
    pick({a});
    // b is deleted after its line was added, so reselecting it fails. Its line is removed, and a
    // stays selected and open.
    std::filesystem::remove(b);
    messages_.expect(kCannotOpen);
    selectLine(b);
    EXPECT_EQ(lines(), (std::vector<std::string>{a}));
    EXPECT_EQ(selectedLine(), a);
    EXPECT_EQ(page_.image().GetPath(), a);
    EXPECT_EQ(page_.paths(), (std::vector<std::string>{a}));
}

TEST_F(TiffPage, CreatesTheChosenLayout) {
    const std::string a = image("a.tif");
    pick({a});
    // Each case pairs the radio choices with the tile size and compression tag the written TIFF
    // must hold. The standard layout expects tile size 0.
    const struct {
        int layout, compression;
        uint32_t tile;
        uint16_t tag;
    } cases[] = {{kStandard, kUncompressed, 0, COMPRESSION_NONE},
                 {kTiled, kCompressed, 128, COMPRESSION_PACKBITS}};
    int n = 0;
    for (const auto& c : cases) {
        click(c.layout);
        click(c.compression);
        // Each case writes a new name, so no existing-file question comes up.
        const std::string out = dir_.path("out/a" + std::to_string(n++) + ".tif");
        files_.answer(chose({out}));
        messages_.expect(kSaveComplete);
        click(kCreate);
        TiffFacts facts;
        ASSERT_TRUE(readTestTiff(out, facts)) << out;
        EXPECT_EQ(facts.tileWidth, c.tile);
        EXPECT_EQ(facts.tileLength, c.tile);
        EXPECT_EQ(facts.compression, c.tag);
        EXPECT_NE(std::find(lines().begin(), lines().end(), out), lines().end());
    }
}

// Counts the paint events of a widget.
class PaintCounter final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        // The bool adds 1 for each paint event. Returning false lets the widget still handle it.
        paints += event->type() == QEvent::Paint;
        return false;
    }
    int paints = 0;
};

TEST_F(TiffPage, ASingleSaveRedrawsTheWindowWhileItWrites) {
    TiffSpec spec;
    spec.width = 64;
    spec.height = 600; // five row bands
    const std::string tall = writePatternTiff(dir_, "tall.tif", spec);
    pick({tall});
    // Paints left over from the pick are handled first, so the counter sees only paints during the
    // save.
    QApplication::processEvents();
    PaintCounter counter;
    page_.installEventFilter(&counter);
    // This schedules a paint that can only be delivered if something pumps events during the
    // write.
    page_.update(); // as a closed save dialog leaves it
    files_.answer(chose({dir_.path("out/tall.tif")}));
    // The message comes after the write; nothing else runs the event loop.
    messages_.expect(kSaveComplete);
    click(kCreate);
    page_.removeEventFilter(&counter);
    // At least one paint arrived, so the single save handled events while it wrote.
    EXPECT_GT(counter.paints, 0);
    EXPECT_TRUE(std::filesystem::exists(dir_.path("out/tall.tif")));
}

// Each message box is a modal window for a moment, as the program's are,
// then answers from the script.
class ModalMessageBoxes final : public pw::ui::MessageBoxes {
public:
    explicit ModalMessageBoxes(pw::ui::MessageBoxes& script) : script_(script) {}
    pw::ui::Answer show(const pw::ui::MessageRequest& request) override {
        // A local dialog is run with exec and closed by a 100 ms timer parented to it. This gives
        // a real modal window and a nested event loop before the scripted answer is returned.
        QDialog box(request.owner);
        QTimer::singleShot(100, &box, &QDialog::accept);
        box.exec();
        return script_.show(request);
    }

private:
    pw::ui::MessageBoxes& script_;
};

// The window manager's close, sent while a single save redraws the window
// between its row bands, ends the program once the save is over and its
// message shown (asking first about unsaved changes); the modal message
// that follows the save does not swallow it.
TEST_F(TiffPage, AWindowCloseDuringASaveEndsTheProgramAfterIt) {
    ModalMessageBoxes boxes(messages_);
    // A separate page with no progress factory, placed in a modeless sheet over a modified
    // catalogue, so ending asks about unsaved changes.
    CRasterTiffConverterDlg page{boxes, TiffPageServices{files_, folders_, tools_, &question_, {}}};
    FakeCatalogue catalogue;
    catalogue.modified = true;
    NoHelp help;
    CRasterPropertySheet sheet(boxes, help, catalogue);
    sheet.addPage(&page);
    sheet.createModeless();
    // Records the sheet's end, which must happen exactly once.
    QSignalSpy ended(&sheet, &QDialog::finished);

    TiffSpec spec;
    spec.width = 64;
    spec.height = 600; // five row bands
    const std::string tall = writePatternTiff(dir_, "tall.tif", spec);
    files_.answer(chose({tall}));
    page.itemAs<QAbstractButton>(kBrowse)->click();
    files_.answer(chose({dir_.path("out/tall.tif")}));
    // The close is queued on a zero timer, so it is delivered only when the save handles events
    // between bands.
    QTimer::singleShot(0, &sheet, [&sheet] { closeAsWindowManager(sheet); });
    // The save message comes first, then the quit question. It is answered No, so the catalogue is
    // not saved and the sheet ends.
    messages_.expect(kSaveComplete).expect(kSaveBeforeQuit, pw::ui::Answer::No);
    page.itemAs<QAbstractButton>(kCreate)->click();
    EXPECT_TRUE(std::filesystem::exists(dir_.path("out/tall.tif")));
    ASSERT_EQ(ended.count(), 1) << "the program ends";
    EXPECT_TRUE(messages_.scriptDone());
    sheet.hide();
}

TEST_F(TiffPage, BatchGoesIntoTheChosenFolder) {
    const std::string a = image("a.tif"), b = image("b.tif");
    pick({a, b});
    // Several files go into the chosen folder instead of through a save dialog. Each output gets
    // its TIFF and a world file.
    folders_.answer(dir_.path("out"));
    click(kCreate);
    for (const char* name : {"out/a.tif", "out/a.tfw", "out/b.tif", "out/b.tfw"})
        EXPECT_TRUE(std::filesystem::exists(dir_.path(name))) << name;
}

TEST_F(TiffPage, ProgressWindowsCancelStopsTheBatch) {
    // The program's own progress window.
    CRasterTiffConverterDlg page{messages_,
                                 TiffPageServices{files_, folders_, tools_, &question_, {}}};
    page.show();
    const std::string a = image("a.tif"), b = image("b.tif"), c = image("c.tif");
    files_.answer(chose({a, b, c}));
    page.itemAs<QAbstractButton>(kBrowse)->click();
    folders_.answer(dir_.path("out"));
    // Cancel is pressed once the first output is complete, as soon as the
    // batch lets the window handle its events.
    bool clicked = false;
    // A zero-interval timer polls while the batch handles events. It waits for a.tfw, so Cancel
    // comes after the first image and its world file.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (clicked || !std::filesystem::exists(dir_.path("out/a.tfw")))
            return;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* progress = dynamic_cast<CFileProgressDlg*>(window)) {
                EXPECT_TRUE(progress->isVisible());
                EXPECT_EQ(progress->parentWidget(), &page);
                QTest::mouseClick(progress->item(1001), Qt::LeftButton);
                // clicked keeps later polls from clicking again.
                clicked = true;
            }
    });
    poll.start(0);
    messages_.expect(0);
    page.itemAs<QAbstractButton>(kCreate)->click();
    poll.stop();
    EXPECT_TRUE(clicked);
    // Nothing after a may exist, not even b's TIFF. The cancel message, owned by the page, counts
    // the one image written and names the folder.
    for (const char* name : {"out/b.tif", "out/b.tfw", "out/c.tif"})
        EXPECT_FALSE(std::filesystem::exists(dir_.path(name))) << name;
    EXPECT_TRUE(std::filesystem::exists(dir_.path("out/a.tif")));
    const auto& shown = messages_.shown().back();
    EXPECT_EQ(shown.text, "Processing was cancelled. 1 image file written before stays in: " +
                              dir_.path("out"));
    EXPECT_EQ(shown.owner, &page);
    // The progress window is closed by the time the batch returns.
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_EQ(dynamic_cast<CFileProgressDlg*>(window), nullptr) << "the window is closed";
}

} // namespace
} // namespace raster::testing
