/*
 * Provides the progress windows of batches. The base shows itself modeless but window-modal, keeps
 * a cancel flag set by its Cancel button or Escape, and lets the batch loop pump events. The file
 * variant adds input and output labels and one bar. A batch calls the setters between files and
 * calls PumpMessages so that redraws and the Cancel click get through, and it stops once that
 * returns true. Controls must be added before ShowModeless.
 */
#include "file_progress_dialog.h"

#include "qt_text.h"
#include "string_table.h"

#include <QCoreApplication>
#include <QProgressBar>

namespace raster {
namespace {

constexpr int kTemplate = 141;
constexpr int kStaticLabel = -1;
constexpr int kInputStatic = 1085;
constexpr int kOutputStatic = 1086;
constexpr int kBar = 1084;
constexpr int kCancelButton = 1001;

} // namespace

CBatchProgressDlg::CBatchProgressDlg(QWidget* parent, pw::ui::MessageBoxes& messages, int widthDlu,
                                     int heightDlu, const QString& caption)
    : Dialog(parent, messages, widthDlu, heightDlu, caption) {}

void CBatchProgressDlg::AddCancelButton(const pw::ui::DluRect& place) {
    addButton(kCancelButton, QStringLiteral("&Cancel"), place);
    // The button only raises the flag; the batch sees it at its next PumpMessages call and decides
    // how to stop.
    onCommand(kCancelButton, [this] { cancelled_ = true; });
}

void CBatchProgressDlg::ShowModeless() {
    // Qt applies modality when a window is shown, so it is set before createModeless.
    setWindowModality(Qt::WindowModal);
    createModeless();
}

void CBatchProgressDlg::SetBarRange(int bar, int count) {
    if (auto* control = itemAs<QProgressBar>(bar)) {
        // A count of zero or less becomes 1, because a 0-to-0 range gives a busy bar. For example,
        // SetBarRange(bar, 0) shows an empty bar with range 0 to 1.
        control->setRange(0, count > 0 ? count : 1);
    }
}

void CBatchProgressDlg::SetBarPos(int bar, int position) {
    if (auto* control = itemAs<QProgressBar>(bar)) {
        control->setValue(position);
    }
}

bool CBatchProgressDlg::PumpMessages() {
    // The Cancel and Escape handlers run inside this call, so the returned flag can change only
    // while the batch pumps.
    QCoreApplication::processEvents();
    return cancelled_;
}

CFileProgressDlg::CFileProgressDlg(const std::string& title, QWidget* parent,
                                   pw::ui::MessageBoxes& messages)
    : CBatchProgressDlg(parent, messages, 260, 90,
                        pw::ui::qtString(pw::ui::dialogCaptionString(kTemplate))) {
    // The caption labels share the id -1, since nothing ever addresses them.
    addLabel(kStaticLabel, QStringLiteral("Input file:"), {7, 7, 246, 9});
    addLabel(kInputStatic, {}, {7, 16, 246, 9});
    addLabel(kStaticLabel, QStringLiteral("Output file:"), {7, 29, 246, 9});
    addLabel(kOutputStatic, {}, {7, 38, 246, 9});
    addProgressBar(kBar, {7, 52, 246, 10});
    AddCancelButton({105, 68, 50, 14});
    setWindowTitle(pw::ui::toQString(title));
    // Shown last, once every control is placed and the title is set.
    ShowModeless();
}

void CFileProgressDlg::SetInputText(const std::string& text) {
    setItemText(kInputStatic, pw::ui::toQString(text));
}

void CFileProgressDlg::SetOutputText(const std::string& text) {
    setItemText(kOutputStatic, pw::ui::toQString(text));
}

void CFileProgressDlg::SetRange(int count) {
    SetBarRange(kBar, count);
}

void CFileProgressDlg::SetPos(int position) {
    SetBarPos(kBar, position);
}

} // namespace raster
