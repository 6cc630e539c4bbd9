#pragma once

#include "dialog.h"
#include "file_exists_question.h"

#include <string>

namespace raster {

// "The file ... already exists. Overwrite?" (or, for a world file another
// image reads, a question naming both) with answers that can cover the
// rest of a batch. Enter chooses Rename; Escape and closing the window
// cancel the batch.
class CFileExistsDlg : public pw::ui::Dialog {
public:
    CFileExistsDlg(const ExistingOutput& existing, QWidget* parent, pw::ui::MessageBoxes& messages);

    const std::string& question() const { return question_; }

protected:
    bool onInitDialog() override;
    void onOK() override {}
    void onCancel() override { endDialog(FileExistsQuestion::Cancel); }

private:
    std::string question_;
};

// The file-exists question of a batch, asked with the dialog above.
class FileExistsDialogQuestion final : public FileExistsQuestion {
public:
    FileExistsDialogQuestion(QWidget* parent, pw::ui::MessageBoxes& messages)
        : parent_(parent), messages_(messages) {}

    int Ask(const ExistingOutput& existing) override {
        CFileExistsDlg dialog(existing, parent_, messages_);
        return dialog.doModal();
    }

private:
    QWidget* parent_;
    pw::ui::MessageBoxes& messages_;
};

// The question of one batch: the one given, else the dialog above owned by
// parent.
class BatchQuestion {
public:
    BatchQuestion(FileExistsQuestion* given, QWidget* parent, pw::ui::MessageBoxes& messages)
        : given_(given), dialog_(parent, messages) {}
    FileExistsQuestion& get() { return given_ ? *given_ : dialog_; }

private:
    FileExistsQuestion* given_;
    FileExistsDialogQuestion dialog_;
};

} // namespace raster
