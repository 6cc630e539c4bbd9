#pragma once

#include "dialog.h"
#include "sub_sampler.h"

#include <string>

namespace raster {

// A modeless window that shows a batch's progress, window-modal to its
// parent while the batch runs, with a Cancel button (1001; Escape alike)
// that only sets the cancel flag; destroying the object closes it.
class CBatchProgressDlg : public pw::ui::Dialog {
public:
    // Handles what waits for the window (redraws, the cancel button) and
    // gives the cancel flag.
    bool PumpMessages();
    bool cancelled() const { return cancelled_; }

protected:
    CBatchProgressDlg(QWidget* parent, pw::ui::MessageBoxes& messages, int widthDlu, int heightDlu,
                      const QString& caption);
    void AddCancelButton(const pw::ui::DluRect& place);
    // Shows the window once its controls are placed.
    void ShowModeless();
    // Bars: 0 to count (an empty range would show a busy bar), position.
    void SetBarRange(int bar, int count);
    void SetBarPos(int bar, int position);

    void onOK() override {}
    void onCancel() override { cancelled_ = true; }

private:
    bool cancelled_ = false;
};

// The progress of a batch that writes one file per input: the current input
// and output file and a bar of files done. Both texts start empty.
class CFileProgressDlg : public CBatchProgressDlg {
public:
    CFileProgressDlg(const std::string& title, QWidget* parent, pw::ui::MessageBoxes& messages);

    void SetInputText(const std::string& text);
    void SetOutputText(const std::string& text);
    void SetRange(int count);
    void SetPos(int position);
};

// A batch's progress in the file progress window, titled as given.
class FileProgressWindow final : public SubSampleProgress {
public:
    FileProgressWindow(const std::string& title, QWidget* parent, pw::ui::MessageBoxes& messages)
        : dialog_(title, parent, messages) {}
    void SetInputText(const std::string& text) override { dialog_.SetInputText(text); }
    void SetOutputText(const std::string& text) override { dialog_.SetOutputText(text); }
    void SetRange(int count) override { dialog_.SetRange(count); }
    void SetPos(int position) override { dialog_.SetPos(position); }
    bool PumpMessages() override { return dialog_.PumpMessages(); }

private:
    CFileProgressDlg dialog_;
};

} // namespace raster
