#include "folder_listing.h"

#include "ascii_case.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <tuple>

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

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
    while (const dirent* entry = ::readdir(dir.get())) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        // Links are followed; a dangling one is listed as a file.
        struct stat info {};
        if (::fstatat(::dirfd(dir.get()), name.c_str(), &info, 0) != 0) {
            info = {};
        }
        const bool folderEntry = S_ISDIR(info.st_mode);
        const bool hidden = name.starts_with('.');
        entries.push_back({std::move(name), folderEntry, hidden,
                           folderEntry ? 0 : static_cast<std::uint64_t>(info.st_size),
                           static_cast<std::int64_t>(info.st_mtime)});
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

std::string withHomeFolder(const std::string& text) {
    if (text != "~" && !text.starts_with("~/")) {
        return text;
    }
    std::string home;
    if (const char* variable = std::getenv("HOME"); variable && *variable) {
        home = variable;
    } else if (const passwd* account = ::getpwuid(::getuid()); account && account->pw_dir) {
        home = account->pw_dir;
    } else {
        return text;
    }
    return pathInFolder(home, text.substr(text.size() > 1 ? 2 : 1));
}

} // namespace pw::ui
