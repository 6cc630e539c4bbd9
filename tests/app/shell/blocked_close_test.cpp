// The window manager's close request, sent through the X server to the
// program's window while a modal window blocks it: Qt drops it unseen, the
// sheet acts on it once the modal window has gone. Needs the X11 platform
// (run under a virtual X server); skips elsewhere.

#include "editor_test_support.h"
#include "file_progress_dialog.h"
#include "raster_property_sheet.h"
#include "shell_fakes.h"
#include "tiff_converter_page.h"

#include "help_service.h"
#include "qt_message_boxes.h"
#include "scripted_dialogs.h"
#include "scripted_message_boxes.h"

#include <QAbstractButton>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

namespace raster::testing {
namespace {

using namespace tiffpage;
using pw::ui::Answer;
using pw::ui::FileDialogResult;

const ::testing::Environment* const kGeoModule =
    ::testing::AddGlobalTestEnvironment(new editor_test::GeoModuleEnvironment);

constexpr int kInputFile = 141;
constexpr int kSaveBeforeQuit = 136;

xcb_connection_t* x11Connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(const char* name) {
    xcb_connection_t* connection = x11Connection();
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return value;
}

bool isDeleteWindowFor(const xcb_generic_event_t& event, WId window) {
    if ((event.response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
    return message.window == window && message.data.data32[0] == atom("WM_DELETE_WINDOW");
}

// Counts the close requests for a window that reach the program.
class DeleteWindowSeen final : public QAbstractNativeEventFilter {
public:
    explicit DeleteWindowSeen(WId window) : window_(window) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type == "xcb_generic_event_t" &&
            isDeleteWindowFor(*static_cast<const xcb_generic_event_t*>(message), window_))
            ++count;
        return false;
    }
    int count = 0;

private:
    WId window_;
};

// What a window manager sends when the user clicks the window's close
// button.
void sendDeleteWindow(QWidget& window) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(window.winId());
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_connection_t* connection = x11Connection();
    xcb_send_event(connection, 0, message.window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}

// Sends the close to the window while the modal window that blocks it is
// up, and waits until the program has handled it.
void closeWhileBlocked(QWidget& window) {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    ASSERT_NE(modal, &window);
    const DeleteWindowSeen seen(window.winId());
    sendDeleteWindow(window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.count > 0; }, 5000)) << "never arrived";
    QTest::qWait(100); // Qt's own handling of the request
}

// Runs then, once, inside the next modal window's event loop where the
// window shown satisfies isIt.
void whenModalUp(const std::function<bool(QWidget*)>& isIt, std::function<void()> then) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, isIt, then = std::move(then)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !isIt(modal))
            return;
        poll->stop();
        poll->deleteLater();
        then();
    });
    poll->start(10);
}

bool isMessageBox(QWidget* window) {
    return qobject_cast<QMessageBox*>(window) != nullptr;
}

FileDialogResult chose(std::vector<std::string> paths) {
    FileDialogResult result;
    result.accepted = true;
    result.paths = std::move(paths);
    return result;
}

class BlockedClose : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "the window manager's close is an X11 message";
        std::filesystem::create_directory(dir_.path("out"));
        sheet_.addPage(&page_);
    }
    void showSheet() {
        sheet_.createModeless();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet_));
    }
    void TearDown() override { sheet_.hide(); }

    bool endsSoon() {
        return QTest::qWaitFor([this] { return ended_.count() > 0; }, 3000);
    }
    void pick(std::vector<std::string> paths) {
        files_.answer(chose(std::move(paths)));
        page_.itemAs<QAbstractButton>(kBrowse)->click();
    }

    TempFolder dir_;
    // The page's boxes are the program's own, modal, windows.
    pw::ui::QtMessageBoxes boxes_;
    pw::ui::testing::ScriptedMessageBoxes sheetMessages_;
    pw::ui::testing::ScriptedFileDialogs files_;
    pw::ui::testing::ScriptedFolderPicker folders_;
    RecordingTools tools_;
    NoHelp help_;
    FakeCatalogue catalogue_;
    CRasterTiffConverterDlg page_{boxes_, TiffPageServices{files_, folders_, tools_, nullptr, {}}};
    CRasterPropertySheet sheet_{sheetMessages_, help_, catalogue_};
    QSignalSpy ended_{&sheet_, &QDialog::finished};
};

// "Cannot overwrite the input file!" is up; the save dialog that follows
// it is cancelled; then the program ends.
TEST_F(BlockedClose, WhileTheInputFileMessageIsUpEndsTheProgramAfterTheCommand) {
    showSheet();
    const std::string input = editor_test::placedTiff(dir_, "cat.tif", 100, 200, 2.0);
    pick({input});
    files_.answer(chose({input})).answer(FileDialogResult{});
    bool sent = false;
    whenModalUp(isMessageBox, [&] {
        closeWhileBlocked(sheet_);
        sent = true;
        QApplication::activeModalWidget()->close();
    });
    page_.itemAs<QAbstractButton>(kCreate)->click();
    ASSERT_TRUE(sent);
    EXPECT_TRUE(endsSoon());
    EXPECT_EQ(ended_.count(), 1);
}

// The sheet runs modally, as the program runs it: a close while a message
// is up asks about the unsaved catalogue, once, as Exit does, and No ends
// the sheet.
TEST_F(BlockedClose, WhileAMessageIsUpAsksAboutUnsavedChangesOnceItIsGone) {
    catalogue_.modified = true;
    sheetMessages_.expect(kSaveBeforeQuit, Answer::No);
    QTimer::singleShot(0, &sheet_, [this] {
        whenModalUp(isMessageBox, [this] {
            closeWhileBlocked(sheet_);
            QApplication::activeModalWidget()->close();
        });
        boxes_.ask(&sheet_, kInputFile);
    });
    constexpr int kNeverEnded = -1;
    QTimer::singleShot(5000, &sheet_, [this] {
        if (sheet_.isVisible())
            sheet_.endDialog(kNeverEnded);
    });
    EXPECT_EQ(sheet_.doModal(), 0);
    EXPECT_TRUE(sheetMessages_.scriptDone());
    EXPECT_EQ(sheetMessages_.shown().size(), 1u);
}

// A batch's progress window blocks the sheet while the batch runs; the
// close ends the program once the batch is over.
TEST_F(BlockedClose, DuringABatchEndsTheProgramOnceItIsOver) {
    showSheet();
    const std::string a = editor_test::placedTiff(dir_, "a.tif", 100, 200, 2.0);
    const std::string b = editor_test::placedTiff(dir_, "b.tif", 100, 200, 2.0);
    pick({a, b});
    folders_.answer(dir_.path("out"));
    bool sent = false;
    whenModalUp([](QWidget* window) { return dynamic_cast<CFileProgressDlg*>(window); },
                [&] {
                    closeWhileBlocked(sheet_);
                    sent = true;
                });
    page_.itemAs<QAbstractButton>(kCreate)->click();
    ASSERT_TRUE(sent);
    EXPECT_TRUE(std::filesystem::exists(dir_.path("out/b.tif"))) << "the batch went on";
    EXPECT_TRUE(endsSoon());
}

} // namespace
} // namespace raster::testing
