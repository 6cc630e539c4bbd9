/*
 * Reads a folder with the POSIX directory calls into FolderEntry records and orders them, and
 * turns typed text into paths. listFolder stats each name relative to the open directory, then
 * sorts folders first with listedBefore as the name order. pathInFolder and withHomeFolder build
 * normalized paths.
 */
#include "folder_listing.h"

#include "ascii_case.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pw::ui {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

// Where both sides stand at a digit, whole digit runs compare as numbers; elsewhere bytes compare
// after ASCII lowering. Example: "sheet_2" and "sheet_10" match up to the runs "2" and "10"; the
// shorter run wins, so true.
bool listedBefore(const std::string& a, const std::string& b) {
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            // Leading zeros are skipped, so "007" and "7" are equal runs; equal run lengths
            // compare digit by digit.
            while (i < a.size() && a[i] == '0') {
                ++i;
            }
            while (j < b.size() && b[j] == '0') {
                ++j;
            }
            size_t endA = i;
            size_t endB = j;
            while (endA < a.size() && isDigit(a[endA])) {
                ++endA;
            }
            while (endB < b.size() && isDigit(b[endB])) {
                ++endB;
            }
            if (endA - i != endB - j) {
                return endA - i < endB - j;
            }
            const int order = a.compare(i, endA - i, b, j, endB - j);
            if (order != 0) {
                return order < 0;
            }
            i = endA;
            j = endB;
            continue;
        }
        const char x = asciiLower(a[i]);
        const char y = asciiLower(b[j]);
        if (x != y) {
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        }
        ++i;
        ++j;
    }
    // A name that ran out first is a prefix here and stands first: "doc" before "doc2".
    if (i < a.size() || j < b.size()) {
        return j < b.size();
    }
    // Names equal in this order, such as "a007" and "a7", fall back to byte order so the sort
    // stays strict.
    return a < b;
}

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
        // Flags 0 follows links; a failed stat leaves a zeroed record: a file of size 0 and time
        // 0.
        if (::fstatat(::dirfd(dir.get()), name.c_str(), &info, 0) != 0) {
            info = {};
        }
        const bool folderEntry = S_ISDIR(info.st_mode);
        const bool hidden = name.starts_with('.');
        entries.push_back({std::move(name), folderEntry, hidden,
                           folderEntry ? 0 : static_cast<std::uint64_t>(info.st_size),
                           static_cast<std::int64_t>(info.st_mtime)});
    }
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
        return a.folder != b.folder ? a.folder : listedBefore(a.name, b.name);
    });
    return entries;
}

std::string pathInFolder(const std::string& folder, const std::string& name) {
    const std::filesystem::path path =
        name.starts_with('/') ? std::filesystem::path(name) : std::filesystem::path(folder) / name;
    // Example: folder "/home/u" and name "../x/." give "/home/x/", then "/home/x"; "/" stays
    // whole.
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
    // "~" leaves an empty remainder and yields the home folder itself; "~/docs" keeps "docs".
    return pathInFolder(home, text.substr(text.size() > 1 ? 2 : 1));
}

} // namespace pw::ui
