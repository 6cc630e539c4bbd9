#pragma once

#include "message_progress_dialog.h"

#include <QElapsedTimer>

#include <memory>
#include <string>

namespace raster {

// Shows the progress of a step that is mostly short but may take long
// (opening a large catalogue): a progress window only once the step has
// run for longer than the delay, the window drawn meanwhile now and then.
// Clicks and keys made while it runs are dropped, with the window or
// without it.
class SlowWorkProgress {
public:
    static constexpr int kDelayMilliseconds = 1500;

    SlowWorkProgress(int count, std::string message, QWidget* parent,
                     pw::ui::MessageBoxes& messages, int delayMilliseconds = kDelayMilliseconds);
    ~SlowWorkProgress();
    SlowWorkProgress(const SlowWorkProgress&) = delete;
    SlowWorkProgress& operator=(const SlowWorkProgress&) = delete;

    void SetPos(int position);
    // The window, once shown; null before.
    const CMessageProgressDlg* window() const { return window_.get(); }

private:
    const int count_;
    const std::string message_;
    QWidget* const parent_;
    pw::ui::MessageBoxes& messages_;
    const int delay_;
    QElapsedTimer started_;
    QElapsedTimer drawn_;
    std::unique_ptr<CMessageProgressDlg> window_;
};

} // namespace raster
