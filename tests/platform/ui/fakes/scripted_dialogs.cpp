/*
 * Fakes for the file dialog and folder picker interfaces that replay queued answers in order. A
 * test queues answers with answer(), which can be chained. Each run or pick call logs its request,
 * then hands out the oldest queued answer. The destructor fails the test if any queued answer was
 * never asked for.
 */
#include "scripted_dialogs.h"

#include <gtest/gtest.h>

namespace pw::ui::testing {

ScriptedFileDialogs::~ScriptedFileDialogs() {
    // A leftover answer means the code under test showed fewer dialogs than the test scripted.
    EXPECT_TRUE(script_.empty()) << script_.size() << " scripted file dialog(s) never shown";
}

ScriptedFileDialogs& ScriptedFileDialogs::answer(FileDialogResult result) {
    script_.push_back(std::move(result));
    return *this;
}

FileDialogResult ScriptedFileDialogs::run(const FileDialogRequest& request) {
    // The request is logged before the script is checked, so requests() also lists dialogs that
    // came after the end of the script.
    requests_.push_back(request);
    if (script_.empty()) {
        ADD_FAILURE() << "unexpected file dialog \"" << request.title << "\"";
        // The failure is non-fatal. The caller still gets a default-constructed result and carries
        // on.
        return {};
    }
    // Answers are handed out first in, first out, so the order of answer() calls must match the
    // order in which dialogs come up.
    FileDialogResult result = std::move(script_.front());
    script_.pop_front();
    return result;
}

ScriptedFolderPicker::~ScriptedFolderPicker() {
    EXPECT_TRUE(script_.empty()) << script_.size() << " scripted folder picker(s) never shown";
}

ScriptedFolderPicker& ScriptedFolderPicker::answer(std::optional<std::string> folder) {
    script_.push_back(std::move(folder));
    return *this;
}

std::optional<std::string> ScriptedFolderPicker::pick(const FolderRequest& request) {
    requests_.push_back(request);
    if (script_.empty()) {
        ADD_FAILURE() << "unexpected folder picker \"" << request.title << "\"";
        // An empty optional is the same value a scripted Cancel gives.
        return std::nullopt;
    }
    auto folder = std::move(script_.front());
    script_.pop_front();
    return folder;
}

} // namespace pw::ui::testing
