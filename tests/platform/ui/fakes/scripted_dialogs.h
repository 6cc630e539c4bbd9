#pragma once

#include "file_dialogs.h"

#include <deque>
#include <vector>

namespace pw::ui::testing {

// Answers file dialogs from a script of results, recording each request.
// A dialog beyond the script fails the test and is cancelled.
class ScriptedFileDialogs : public FileDialogs {
public:
    ~ScriptedFileDialogs() override;
    ScriptedFileDialogs& answer(FileDialogResult result);
    FileDialogResult run(const FileDialogRequest& request) override;
    const std::vector<FileDialogRequest>& requests() const { return requests_; }

private:
    std::deque<FileDialogResult> script_;
    std::vector<FileDialogRequest> requests_;
};

// Answers folder pickers from a script (a folder, or nullopt for Cancel).
class ScriptedFolderPicker : public FolderPicker {
public:
    ~ScriptedFolderPicker() override;
    ScriptedFolderPicker& answer(std::optional<std::string> folder);
    std::optional<std::string> pick(const FolderRequest& request) override;
    const std::vector<FolderRequest>& requests() const { return requests_; }

private:
    std::deque<std::optional<std::string>> script_;
    std::vector<FolderRequest> requests_;
};

} // namespace pw::ui::testing
