#pragma once

#include "dialog.h"

#include <string>

namespace raster {

// The progress of a batch that writes one file per input: the current input
// and output file, a bar of files done and a cancel button that only sets
// the cancel flag. Shown at once, window-modal to its parent while the
// batch runs; destroying the object closes it.
class CFileProgressDlg : public pw::ui::Dialog {
public:
    CFileProgressDlg(const std::string& title, QWidget* parent, pw::ui::MessageBoxes& messages);

    void SetInputText(const std::string& text);
    void SetOutputText(const std::string& text);
    void SetRange(int count);
    void SetPos(int position);
    // Handles what waits for the window (redraws, the cancel button) and
    // gives the cancel flag.
    bool PumpMessages();
    bool cancelled() const { return cancelled_; }

protected:
    void onOK() override {}
    void onCancel() override { cancelled_ = true; }

private:
    bool cancelled_ = false;
};

} // namespace raster
