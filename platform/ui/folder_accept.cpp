/*
 * Checks a typed folder and, when it is usable, makes it the working folder. acceptFolder()
 * resolves the text against base and fails with a message when it is no folder, is read-only where
 * that is not allowed, or cannot be entered; otherwise it returns the normalised absolute path
 * after chdir.
 */
#include "folder_accept.h"

#include "folder_listing.h"
#include "message_boxes.h"

#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace pw::ui {
namespace {

constexpr int kReadOnlyFolderString = 200;
constexpr int kInvalidFolderString = 118;

void dropTrailingSeparator(std::string& path) {
    // A lone "/" is kept.
    if (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
}

// Falls back to the text when absolute() fails; "/a/./b/../c/" becomes "/a/c".
std::string absoluteFolder(const std::string& text) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(text, error);
    if (error) {
        return text;
    }
    std::string folder = path.lexically_normal().string();
    dropTrailingSeparator(folder);
    return folder;
}

bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

std::string folderTextAsTyped(const std::string& text, const std::string& base) {
    // Text that names a folder as it stands keeps its blanks; otherwise leading and trailing
    // whitespace is trimmed.
    if (isFolder(base.empty() || text.starts_with('/') ? text : pathInFolder(base, text))) {
        return text;
    }
    size_t first = 0;
    size_t last = text.size();
    while (first < last && isWhiteSpace(text[first])) {
        ++first;
    }
    while (last > first && isWhiteSpace(text[last - 1])) {
        --last;
    }
    return text.substr(first, last - first);
}

bool isReadOnlyFolder(const std::string& folder) {
    struct stat info {};
    // A folder that stat cannot read is not called read-only.
    if (::stat(folder.c_str(), &info) != 0) {
        return false;
    }
    // No write bit at all counts as read-only; otherwise access() decides for this process's user.
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        return true;
    }
    return ::access(folder.c_str(), W_OK) != 0;
}

FolderAcceptance acceptFolder(std::string text, bool allowReadOnly, MessageBoxes& messages,
                              QWidget* owner, const std::string& base) {
    if (text.empty()) {
        return {false, text};
    }
    dropTrailingSeparator(text);
    const std::string path = base.empty() ? text : pathInFolder(base, text);

    std::error_code error;
    if (!std::filesystem::is_directory(path, error)) {
        messages.ask(owner, kInvalidFolderString, {text});
        return {false, text};
    }
    // The absolute form is used for the check, the chdir and the result, so a relative text is
    // resolved before the working folder changes.
    const std::string folder = absoluteFolder(path);
    if (!allowReadOnly && isReadOnlyFolder(folder)) {
        messages.ask(owner, kReadOnlyFolderString, {folder});
        return {false, folder};
    }
    if (::chdir(folder.c_str()) != 0) {
        messages.ask(owner, kInvalidFolderString, {folder});
        return {false, folder};
    }
    return {true, folder};
}

} // namespace pw::ui
