/*
 * Maps a help file name to an HTML document in the program's folder and shows it in a single
 * reusable browser window. bindHelpFile records the document's path and reports whether it exists.
 * showContents checks the file again, reports a missing one through the message boxes, and
 * otherwise shows the window. The window is held by a QPointer, so it reads null once Qt or its
 * owner has deleted it.
 */
#include "help_library.h"

#include "message_boxes.h"
#include "qt_text.h"
#include "string_table.h"

#include <QKeyEvent>
#include <QTextBrowser>
#include <QUrl>

#include <filesystem>

namespace pw::help {
namespace {

constexpr int kHelpWidth = 720;
constexpr int kHelpHeight = 560;

// The help window: Escape closes it, as it closes the program's other
// windows.
class HelpWindow : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Only a bare Escape closes the window; Shift+Escape and other combinations go to the
        // browser as usual.
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            close();
            return;
        }
        QTextBrowser::keyPressEvent(event);
    }
};

} // namespace

std::string helpDocumentName(std::string_view helpFileName) {
    const std::filesystem::path name{std::string(helpFileName)};
    // stem drops both the folder and the last extension: "docs/raster.hlp" gives "raster.html",
    // and "a.b.hlp" gives "a.b.html".
    return name.stem().string() + ".html";
}

HelpLibrary::HelpLibrary(std::string programFolder, pw::ui::MessageBoxes& messages)
    : programFolder_(std::move(programFolder)), messages_(messages) {}

HelpLibrary::~HelpLibrary() {
    // The QPointer is null when the owner already deleted the window, so this deletes nothing
    // twice.
    delete window_.data();
}

int HelpLibrary::bindHelpFile(std::string_view helpFileName, int /*flags*/) {
    // The path is kept even when the file is missing, so showContents can name it in its message.
    document_ = (std::filesystem::path(programFolder_) / helpDocumentName(helpFileName)).string();
    std::error_code error;
    return std::filesystem::is_regular_file(document_, error) ? 1 : 0;
}

void HelpLibrary::showContents(QWidget* owner) {
    std::error_code error;
    // Checked again because the file may go after binding; document_ is empty when nothing was
    // bound.
    if (document_.empty() || !std::filesystem::is_regular_file(document_, error)) {
        messages_.ask(owner, pw::ui::kHelpMissingString, {document_});
        return;
    }
    // A window owned by another widget would die with that widget, so it is replaced by one that
    // the current owner holds.
    if (window_ && window_->parentWidget() != owner) {
        delete window_.data();
    }
    if (!window_) {
        // A window of its own, owned by the caller's window so that a modal
        // owner does not block it.
        window_ = new HelpWindow(owner);
        window_->setWindowFlag(Qt::Window);
        window_->setWindowTitle(pw::ui::qtString(pw::ui::kProductNameString));
        window_->setOpenExternalLinks(false);
        window_->resize(kHelpWidth, kHelpHeight);
    }
    window_->setSource(QUrl::fromLocalFile(pw::ui::toQString(document_)));
    window_->show();
    window_->raise();
    window_->activateWindow();
}

} // namespace pw::help
