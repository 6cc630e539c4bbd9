/*
 * Lists a folder once into groups keyed by the lower-case name without extension. Sibling lookups
 * for paths directly in that folder then search only one group, while other paths fall back to
 * pw::filesSharingSiblings. Add keeps the index current as a run writes new files.
 */
#include "folder_name_index.h"

#include "ascii_case.h"
#include "sibling_names.h"

#include <algorithm>
#include <dirent.h>
#include <memory>

namespace {

std::string GroupKey(std::string_view name) {
    std::string key = pw::withoutExtension(name);
    for (char& c : key)
        c = pw::asciiLower(c);
    return key;
}

} // namespace

FolderNameIndex::FolderNameIndex(std::string_view folder) : prefix_(folder) {
    // Guarantees exactly one final '/', so prefix_ plus a name forms a path.
    if (prefix_.empty() || prefix_.back() != '/')
        prefix_ += '/';
    // The deleter closes the listing on every exit from the constructor.
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(prefix_.c_str()), &::closedir);
    if (!listing)
        return;
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..")
            groups_[GroupKey(name)].emplace_back(name);
    }
}

std::string FolderNameIndex::NameInFolder(const std::string& path) const {
    // Accepts only a direct child. With prefix "/out/", "/out/a.tif" gives "a.tif", while
    // "/out/sub/a.tif" and "/out/" both give empty.
    if (path.size() <= prefix_.size() || !path.starts_with(prefix_) ||
        path.find('/', prefix_.size()) != std::string::npos)
        return {};
    return path.substr(prefix_.size());
}

std::vector<std::string> FolderNameIndex::FilesSharingSiblings(const std::string& path) const {
    const std::string name = NameInFolder(path);
    if (name.empty())
        return pw::filesSharingSiblings(path);
    std::vector<std::string> files;
    const auto group = groups_.find(GroupKey(name));
    if (group == groups_.end())
        return files;
    for (const std::string& other : group->second) {
        std::string otherPath = prefix_ + other;
        // The regular-file test drops names whose file has since gone, as a fresh listing would.
        if (pw::shareSiblings(name, other) && pw::isRegularFile(otherPath))
            files.push_back(std::move(otherPath));
    }
    return files;
}

void FolderNameIndex::Add(const std::string& path) {
    std::string name = NameInFolder(path);
    if (name.empty())
        return;
    std::vector<std::string>& names = groups_[GroupKey(name)];
    // Skips a name that is already listed, so writing the same output twice keeps one entry.
    if (std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(std::move(name));
}
