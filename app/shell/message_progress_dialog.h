#pragma once

#include "dialog.h"

#include <QElapsedTimer>

#include <string>

namespace raster {

// A small window with a message and a bar, shown while a long step runs
// without a cancel button (adding references). Shown at once; destroying
// the object closes it. The user's input meanwhile is dropped (see
// ShowProgress).
class CMessageProgressDlg : public pw::ui::Dialog {
public:
    CMessageProgressDlg(int low, int high, const std::string& caption, const std::string& message,
                        QWidget* parent, pw::ui::MessageBoxes& messages);
    // What the user clicked or typed since the last redraw goes with the
    // window.
    ~CMessageProgressDlg() override;

    // The bar's range; any int range, not cut to 16 bits.
    void SetRange(int low, int high);
    void SetPos(int position);
    void SetCaption(const std::string& text);
    void SetMessage(const std::string& text);
    int position() const;
    int maximum() const;

protected:
    bool onInitDialog() override;
    void doDataExchange(pw::ui::DataExchange& dx) override;
    void onOK() override {}
    void onCancel() override {}

private:
    // Redraws the window now and then while the step runs; the user's
    // clicks and keys meanwhile are dropped, not acted on once the step is
    // done, while a close of the program's window is kept for its end.
    void ShowProgress(bool force);

    std::string message_;
    bool initialised_ = false;
    QElapsedTimer sinceShown_;
};

} // namespace raster
