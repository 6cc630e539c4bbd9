#pragma once

#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace pw::ui {

// A titled group of radio buttons added below a file dialog's own controls.
struct ChoicePanel {
    struct Choice {
        int id = 0;
        std::string text;
    };
    int groupId = 0;
    std::string title;
    std::vector<Choice> choices;
    int selected = 0; // index into choices, -1 for none
};

struct FileDialogRequest {
    bool open = true;          // false: a save dialog
    std::string filter;        // "desc|pat;pat|desc|pat||"
    std::string defaultSuffix; // as given, "*.ric" or "ric"; appended to a typed name without one
    std::string initialName;   // path or name the dialog starts with
    std::string title;         // empty: the dialog's standard title
    bool multiSelect = false;
    bool fileMustExist = false;
    bool pathMustExist = false;
    bool overwritePrompt = false;
    std::optional<ChoicePanel> panel;
    QWidget* owner = nullptr;
};

struct FileDialogResult {
    bool accepted = false;
    std::vector<std::string> paths; // in the order the dialog hands them out
    int panelChoice = -1;           // the panel's selected index when closed
};

// Open and save dialogs. Tests replace them with a script.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    virtual FileDialogResult run(const FileDialogRequest& request) = 0;
};

struct FolderRequest {
    std::string title;
    bool allowReadOnly = true;
    QWidget* owner = nullptr;
};

// The folder picker. The chosen folder has been accepted by acceptFolder()
// (folder_accept.h), which also made it the working folder.
class FolderPicker {
public:
    virtual ~FolderPicker() = default;
    virtual std::optional<std::string> pick(const FolderRequest& request) = 0;
};

} // namespace pw::ui
