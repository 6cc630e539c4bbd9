#pragma once

#include "file_dialogs.h"

#include <QFileDialog>

#include <memory>

namespace pw::ui {

class MessageBoxes;

// The file dialog a request describes, not yet shown. Name filters match
// without regard to case; the extra panel (if any) stands below the
// dialog's own controls.
std::unique_ptr<QFileDialog> makeFileDialog(const FileDialogRequest& request);
// The panel's selected index, -1 when the dialog has no panel.
int panelChoice(const QFileDialog& dialog);

class QtFileDialogs : public FileDialogs {
public:
    FileDialogResult run(const FileDialogRequest& request) override;
};

// Folder picker over a file dialog in folder mode: its edit always shows the
// folder being browsed, and OK applies acceptFolder().
class FolderDialog : public QFileDialog {
public:
    FolderDialog(const FolderRequest& request, MessageBoxes& messages);
    const std::string& chosenFolder() const { return chosen_; }
    void accept() override;

private:
    void showBrowsedFolder();

    MessageBoxes& messages_;
    bool allowReadOnly_;
    std::string chosen_;
};

class QtFolderPicker : public FolderPicker {
public:
    explicit QtFolderPicker(MessageBoxes& messages) : messages_(messages) {}
    std::optional<std::string> pick(const FolderRequest& request) override;

private:
    MessageBoxes& messages_;
};

} // namespace pw::ui
