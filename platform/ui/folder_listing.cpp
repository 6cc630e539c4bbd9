#include "folder_listing.h"

#include "ascii_case.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <tuple>

#include <dirent.h>
#include <sys/stat.h>

namespace pw::ui {
namespace {

std::string foldedCase(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(), asciiLower);
    return name;
}

} // namespace

bool isFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::vector<FolderEntry> listFolder(const std::string& folder) {
    std::vector<FolderEntry> entries;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) {
        return entries;
    }
    const std::string prefix = folder.ends_with('/') ? folder : folder + '/';
    while (const dirent* entry = ::readdir(dir.get())) {
        std::string name = entry->d_name;
        if (name.starts_with('.')) {
            continue;
        }
        // Links and file systems that do not tell the kind need a look.
        const bool folderEntry =
            entry->d_type == DT_DIR ||
            ((entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) && isFolder(prefix + name));
        entries.push_back({std::move(name), folderEntry});
    }
    // Sorted by keys made once per entry.
    std::vector<std::pair<std::string, size_t>> keys;
    keys.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        keys.emplace_back((entries[i].folder ? "0" : "1") + foldedCase(entries[i].name), i);
    }
    std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        return std::tie(a.first, entries[a.second].name) <
               std::tie(b.first, entries[b.second].name);
    });
    std::vector<FolderEntry> sorted;
    sorted.reserve(entries.size());
    for (const auto& key : keys) {
        sorted.push_back(std::move(entries[key.second]));
    }
    entries = std::move(sorted);
    return entries;
}

std::string pathInFolder(const std::string& folder, const std::string& name) {
    const std::filesystem::path path =
        name.starts_with('/') ? std::filesystem::path(name) : std::filesystem::path(folder) / name;
    std::string normal = path.lexically_normal().string();
    if (normal.size() > 1 && normal.ends_with('/')) {
        normal.pop_back();
    }
    return normal;
}

} // namespace pw::ui
