#pragma once

#include "file_chooser.h"
#include "file_dialogs.h"
#include "qt_message_boxes.h"

#include <memory>

namespace pw::ui {

// The file dialog a request describes, not yet shown. Name filters match
// without regard to case; the extra panel (if any) stands below the
// dialog's own controls.
std::unique_ptr<FileChooser> makeFileDialog(const FileDialogRequest& request,
                                            MessageBoxes& messages);
// The panel's selected index, -1 when the dialog has no panel.
int panelChoice(const FileChooser& dialog);

class QtFileDialogs : public FileDialogs {
public:
    FileDialogResult run(const FileDialogRequest& request) override;

private:
    QtMessageBoxes messages_;
};

// Folder picker over the file dialog in folder mode: its edit shows the
// folder selected in the list, or the folder browsed while none is
// selected, and OK applies acceptFolder() to the edit's text.
class FolderDialog : public FileChooser {
public:
    FolderDialog(const FolderRequest& request, MessageBoxes& messages);
    const std::string& chosenFolder() const { return chosen_; }
    // The edit's text as folderTextAsTyped() takes it, relative to the
    // browsed folder.
    void accept() override;

protected:
    void browsingChanged() override;

private:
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
