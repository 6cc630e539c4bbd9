/*
 * Makes a uniquely named folder with mkdtemp and removes it recursively when destroyed. Paths
 * inside it are built by joining with a slash, and listings are sorted by name.
 */
#include "temp_folder.h"

#include "file_bytes.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <stdlib.h>

namespace fs = std::filesystem;

TempFolder::TempFolder(std::string_view prefix, const std::string& parent) {
    const fs::path folder = parent.empty() ? fs::temp_directory_path() : fs::path(parent);
    std::string pattern = (folder / (std::string(prefix) + ".XXXXXX")).string();
    // mkdtemp replaces the XXXXXX in the buffer in place, so pattern then holds the new folder's
    // path.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // A working folder inside would be left naming nothing.
    const std::string working = fs::current_path(ignored).string();
    // Matching path_ plus a slash keeps a sibling that merely shares the prefix from counting as
    // inside.
    if (working == path_ || working.starts_with(path_ + "/"))
        fs::current_path(fs::path(path_).parent_path(), ignored);
    // Errors are ignored, since a destructor has no way to report them.
    fs::remove_all(path_, ignored);
}

std::string TempFolder::path(std::string_view name) const {
    return path_ + "/" + std::string(name);
}

std::string TempFolder::write(std::string_view name, std::string_view bytes) const {
    const std::string file = path(name);
    fs::create_directories(fs::path(file).parent_path());
    writeFileBytes(file, bytes);
    return file;
}

std::vector<std::string> namesInFolder(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> TempFolder::names(std::string_view sub) const {
    return namesInFolder(sub.empty() ? path_ : path(sub));
}

size_t TempFolder::entryCount() const {
    // Counts only entries directly inside; directory_iterator skips . and ..
    return static_cast<size_t>(std::distance(fs::directory_iterator(path_), {}));
}
