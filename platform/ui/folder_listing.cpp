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
        const bool folderEntry = isFolder(prefix + name);
        entries.push_back({std::move(name), folderEntry});
    }
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
        return std::make_tuple(!a.folder, foldedCase(a.name), a.name) <
               std::make_tuple(!b.folder, foldedCase(b.name), b.name);
    });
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
