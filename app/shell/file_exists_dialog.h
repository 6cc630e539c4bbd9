#pragma once

#include "dialog.h"

#include <string>

namespace raster {

// Answers of the file-exists question, as the dialog's end code.
enum FileExistsAnswer : int {
    kOverwrite = 0,
    kSkip = 1,
    kOverwriteAll = 2,
    kSkipAll = 3,
    kCancelBatch = 4,
    kRename = 5,
    kRenameAll = 6,
};

// "The file ... already exists. Overwrite?" with answers that can cover the
// rest of a batch. Enter chooses Rename; Escape and closing the window
// cancel the batch.
class CFileExistsDlg : public pw::ui::Dialog {
public:
    CFileExistsDlg(const std::string& existingPath, QWidget* parent,
                   pw::ui::MessageBoxes& messages);

    const std::string& question() const { return question_; }

protected:
    bool onInitDialog() override;
    void onOK() override {}
    void onCancel() override { endDialog(kCancelBatch); }

private:
    std::string question_;
};

} // namespace raster
