#pragma once

#include <string>
#include <vector>

namespace raster {

// The catalogue files opened, saved or written during this run of the
// program, in the order they were added. Lives in memory only.
class RecentCatalogues {
public:
    // Appends a path that is not empty, shorter than 256 characters and not
    // yet in the list (the same file by NameOneFile).
    void AddRecent(const std::string& path);
    // Index of the first entry naming the same file as path, or -1.
    int FindRecent(const std::string& path) const;
    void RemoveRecentAt(int index);
    // Copy of the entry, empty when the index lies outside the list.
    std::string GetRecentAt(int index) const;
    int GetSize() const { return static_cast<int>(paths_.size()); }

private:
    std::vector<std::string> paths_;
};

} // namespace raster
