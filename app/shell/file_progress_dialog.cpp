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

CFileProgressDlg::CFileProgressDlg(const std::string& title, QWidget* parent,
                                   pw::ui::MessageBoxes& messages)
    : Dialog(parent, messages, 260, 90, pw::ui::qtString(pw::ui::dialogCaptionString(kTemplate))) {
    addLabel(kStaticLabel, QStringLiteral("Input file:"), {7, 7, 246, 9});
    addLabel(kInputStatic, {}, {7, 16, 246, 9});
    addLabel(kStaticLabel, QStringLiteral("Output file:"), {7, 29, 246, 9});
    addLabel(kOutputStatic, {}, {7, 38, 246, 9});
    addProgressBar(kBar, {7, 52, 246, 10});
    addButton(kCancelButton, QStringLiteral("&Cancel"), {105, 68, 50, 14});
    onCommand(kCancelButton, [this] { cancelled_ = true; });

    setWindowTitle(pw::ui::toQString(title));
    setWindowModality(Qt::WindowModal);
    createModeless();
}

void CFileProgressDlg::SetInputText(const std::string& text) {
    setItemText(kInputStatic, pw::ui::toQString(text));
}

void CFileProgressDlg::SetOutputText(const std::string& text) {
    setItemText(kOutputStatic, pw::ui::toQString(text));
}

void CFileProgressDlg::SetRange(int count) {
    if (auto* bar = itemAs<QProgressBar>(kBar)) {
        bar->setRange(0, count > 0 ? count : 1); // an empty range would show a busy bar
    }
}

void CFileProgressDlg::SetPos(int position) {
    if (auto* bar = itemAs<QProgressBar>(kBar)) {
        bar->setValue(position);
    }
}

bool CFileProgressDlg::PumpMessages() {
    QCoreApplication::processEvents();
    return cancelled_;
}

} // namespace raster
