/*
 * Checks the program's start and shutdown order against recording fakes. The imaging guard and the
 * application share one call log. A zero-delay timer ends the property sheet with Exit once it is
 * the active modal widget, and the log then shows every library, help and page step in order.
 * Further tests run the imaging guard alone. They check how it counts a colour system that is
 * already started, and that it makes no exit call once the library says it is unloaded.
 */
#include "catalogue_editor_page.h"
#include "imaging_guard.h"
#include "raster_app.h"
#include "raster_property_sheet.h"
#include "recent_catalogues.h"
#include "tiff_converter_page.h"

#include "shell_fakes.h"

#include "scripted_dialogs.h"
#include "scripted_message_boxes.h"

#include <QApplication>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

namespace raster {
namespace {

using testing::CallLog;

// Runs the whole program life against the fakes, ending the sheet with Exit
// as soon as it runs; gives the calls in order.
CallLog runProgram(testing::RecordingImagingLibrary& imaging, CallLog& log,
                   std::vector<QString>* tabs = nullptr) {
    // Help and message boxes live outside the inner block, so they outlive the guard and the app,
    // whose destruction the log records.
    testing::RecordingHelp help(log);
    pw::ui::testing::ScriptedMessageBoxes messages;
    {
        ImagingGuard guard(imaging);
        RecentCatalogues recent;
        pw::ui::testing::ScriptedFileDialogs files;
        pw::ui::testing::ScriptedFolderPicker folders;
        testing::RecordingTools tools;
        CRasterApp app(imaging, help, messages, recent, ShellServices{files, folders, tools, {}});
        // The timer fires once InitInstance runs the sheet. The pages' destroyed signals are
        // connected there, while the sheet is running, so their deletion is logged.
        QTimer::singleShot(0, [&] {
            auto* sheet = dynamic_cast<CRasterPropertySheet*>(QApplication::activeModalWidget());
            ASSERT_NE(sheet, nullptr);
            log.push_back("sheet runs");
            for (int i = 0; tabs && i < sheet->tabControl()->count(); ++i) {
                tabs->push_back(sheet->tabControl()->tabText(i));
            }
            QObject::connect(app.editorPage(), &QObject::destroyed,
                             [&] { log.push_back("editor page deleted"); });
            QObject::connect(app.tiffPage(), &QObject::destroyed,
                             [&] { log.push_back("TIFF page deleted"); });
            sheet->sendCommand(kExitCommand);
        });
        // When InitInstance returns false, the sheet has already ended, so "sheet ended" follows
        // "sheet runs".
        EXPECT_FALSE(app.InitInstance());
        log.push_back("sheet ended");
    }
    // Leaving the block has destroyed the app and then the guard, so the log already holds the
    // page deletions, unloads and exit steps.
    return log;
}

TEST(StartShutdown, RunsInOrderAndDeletesThePagesBeforeUnloadingTheModules) {
    CallLog log;
    testing::RecordingImagingLibrary imaging(log);
    std::vector<QString> tabs;
    runProgram(imaging, log, &tabs);
    // Pages are deleted before their modules unload, and modules unload in load order. The colour
    // count is back to zero by csExit.
    EXPECT_EQ(log, (CallLog{
                       "csInit",
                       "pxEnter 8388608 0 1 count 1",
                       "loadModule qvcorrw.dll 1",
                       "loadModule pxlzwdec80.dll 1",
                       "setColourCallback answers 1",
                       "bindHelpFile raster.hlp 1",
                       "sheet runs",
                       "sheet ended",
                       "editor page deleted",
                       "TIFF page deleted",
                       "unloadModule qvcorrw.dll",
                       "unloadModule pxlzwdec80.dll",
                       "leave",
                       "csExit count 0",
                   }));
    EXPECT_EQ(tabs, (std::vector<QString>{"Raster Image Catalog Utilities", "TIFF Image Creator"}));
}

TEST(StartShutdown, UnloadsOnlyTheModulesThatLoaded) {
    CallLog log;
    // The first module fails and gets a null handle, so the second gets handle 1. Only the second
    // may be unloaded, and no bad handle may appear.
    testing::RecordingImagingLibrary imaging(log, {"qvcorrw.dll"});
    runProgram(imaging, log);
    EXPECT_EQ(std::count(log.begin(), log.end(), "unloadModule qvcorrw.dll"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "unloadModule pxlzwdec80.dll"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "unloadModule bad handle"), 0);
}

TEST(StartShutdown, AStartedColourSystemIsOnlyCountedAndKeptWhileOthersHoldIt) {
    CallLog log;
    testing::RecordingImagingLibrary imaging(log);
    // The colour system is already started and held twice. The guard must not call csInit: it only
    // raises the count to 3. On leaving it calls leave but not csExit, and the count drops back to
    // 2.
    imaging.colourRepository = true;
    imaging.colourCount = 2;
    {
        ImagingGuard guard(imaging);
        EXPECT_EQ(imaging.colourCount.load(), 3);
    }
    EXPECT_EQ(imaging.colourCount.load(), 2);
    EXPECT_EQ(log, (CallLog{"pxEnter 8388608 0 1 count 3", "leave"}));
}

TEST(StartShutdown, NoExitStepCallsALibraryThatIsNoLongerLoaded) {
    CallLog log;
    testing::RecordingImagingLibrary imaging(log);
    {
        ImagingGuard guard(imaging);
        imaging.libraryLoaded = false;
        // Clearing the log after entry leaves only the exit steps to check. None may be logged,
        // and the count stays at 1 because nothing released it.
        log.clear();
    }
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(imaging.colourCount.load(), 1);
}

} // namespace
} // namespace raster
