/*
 * Builds a modeless progress window whose bar is redrawn only inside ShowProgress, at most once
 * per 50 ms unless the call is forced. The setters store their text and push it into the controls
 * only after onInitDialog has set initialised_ and started the redraw timer. SetPos is the usual
 * trigger for the throttled redraw.
 */
#include "message_progress_dialog.h"

#include "busy_work.h"
#include "data_exchange.h"
#include "qt_text.h"
#include "string_table.h"

#include <QLabel>
#include <QProgressBar>

namespace raster {
namespace {

constexpr int kTemplate = 171;
constexpr int kMessageLabel = 1171;
constexpr int kBar = 1172;
constexpr qint64 kRedrawMilliseconds = 50;

} // namespace

CMessageProgressDlg::CMessageProgressDlg(int low, int high, const std::string& caption,
                                         const std::string& message, QWidget* parent,
                                         pw::ui::MessageBoxes& messages)
    : Dialog(parent, messages, 186, 50, pw::ui::qtString(pw::ui::dialogCaptionString(kTemplate))) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    QLabel* label = addLabel(kMessageLabel, QStringLiteral("Message"), {10, 5, 170, 20});
    label->setWordWrap(true);
    addProgressBar(kBar, {5, 30, 175, 15});
    createModeless();
    SetRange(low, high);
    SetCaption(caption);
    SetPos(0);
    SetMessage(message);
    // Forced, so the window shows its first message even though SetPos may have redrawn it less
    // than 50 ms ago.
    ShowProgress(true);
}

CMessageProgressDlg::~CMessageProgressDlg() {
    pw::ui::processEventsWithoutInput();
}

bool CMessageProgressDlg::onInitDialog() {
    const bool shown = Dialog::onInitDialog();
    initialised_ = true;
    sinceShown_.start();
    return shown;
}

void CMessageProgressDlg::doDataExchange(pw::ui::DataExchange& dx) {
    pw::ui::exchangeText(dx, kMessageLabel, message_);
}

void CMessageProgressDlg::SetRange(int low, int high) {
    if (auto* bar = itemAs<QProgressBar>(kBar)) {
        // An empty range would show a busy bar.
        bar->setRange(low, high > low ? high : low + 1);
    }
}

void CMessageProgressDlg::SetPos(int position) {
    if (auto* bar = itemAs<QProgressBar>(kBar)) {
        bar->setValue(position);
    }
    ShowProgress(false);
}

int CMessageProgressDlg::position() const {
    auto* bar = itemAs<QProgressBar>(kBar);
    // Without the bar, both this query and maximum read 0.
    return bar ? bar->value() : 0;
}

int CMessageProgressDlg::maximum() const {
    auto* bar = itemAs<QProgressBar>(kBar);
    return bar ? bar->maximum() : 0;
}

void CMessageProgressDlg::SetCaption(const std::string& text) {
    setWindowTitle(pw::ui::toQString(text));
    if (initialised_) {
        updateData(false);
    }
}

void CMessageProgressDlg::SetMessage(const std::string& text) {
    message_ = text;
    if (initialised_) {
        updateData(false);
    }
}

void CMessageProgressDlg::ShowProgress(bool force) {
    // A timer that has not been started counts as due, so a redraw before onInitDialog is never
    // skipped.
    if (!force && sinceShown_.isValid() && sinceShown_.elapsed() < kRedrawMilliseconds) {
        return;
    }
    sinceShown_.restart();
    // The bar would draw itself at once whenever its text or chunks change,
    // image after image; it is drawn here with the rest of the window.
    auto* bar = itemAs<QProgressBar>(kBar);
    if (bar) {
        // Updates are enabled only for this pass of events; between calls the bar stays frozen at
        // the value it last drew.
        bar->setUpdatesEnabled(true);
    }
    pw::ui::processEventsWithoutInput();
    if (bar) {
        bar->setUpdatesEnabled(false);
    }
}

} // namespace raster
