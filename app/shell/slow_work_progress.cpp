/*
 * Shows a progress window for work that may run long, but only once delay_ milliseconds have
 * passed since construction. The window is built lazily inside SetPos, so it appears only if
 * SetPos keeps being called. Until then, SetPos pumps events without input at most every
 * kRedrawMilliseconds.
 */
#include "slow_work_progress.h"

#include "busy_work.h"
#include "string_table.h"

namespace raster {
namespace {

constexpr qint64 kRedrawMilliseconds = 50;

} // namespace

SlowWorkProgress::SlowWorkProgress(int count, std::string message, QWidget* parent,
                                   pw::ui::MessageBoxes& messages, int delayMilliseconds)
    : count_(count), message_(std::move(message)), parent_(parent), messages_(messages),
      delay_(delayMilliseconds) {
    started_.start();
    drawn_.start();
}

SlowWorkProgress::~SlowWorkProgress() {
    // The window drops what came since its last redraw as it goes.
    if (!window_)
        pw::ui::processEventsWithoutInput();
}

void SlowWorkProgress::SetPos(int position) {
    // With the default 1500 ms delay, calls in the first 1.5 s only pump events; the first call at
    // or after it builds the window with the range 0 to count_.
    if (!window_ && started_.elapsed() >= delay_)
        window_ = std::make_unique<CMessageProgressDlg>(
            0, count_, std::string(pw::ui::loadString(pw::ui::kProductNameString)), message_,
            parent_, messages_);
    if (window_) {
        window_->SetPos(position);
    } else if (drawn_.elapsed() >= kRedrawMilliseconds) {
        drawn_.restart();
        pw::ui::processEventsWithoutInput();
    }
}

} // namespace raster
