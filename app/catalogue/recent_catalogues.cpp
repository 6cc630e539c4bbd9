/*
 * Keeps an in-memory list of catalogue paths in the order they were added, without two entries
 * naming one file, and ignores any index outside the list.
 */
#include "recent_catalogues.h"

#include "catalogue_paths.h"

namespace raster {
namespace {

constexpr size_t kMaxPathLength = 256;

} // namespace

void RecentCatalogues::AddRecent(const std::string& path) {
    // Paths of 256 characters or more and paths already listed are dropped silently.
    if (path.empty() || path.size() >= kMaxPathLength || FindRecent(path) >= 0) {
        return;
    }
    paths_.push_back(path);
}

int RecentCatalogues::FindRecent(const std::string& path) const {
    for (size_t i = 0; i < paths_.size(); ++i) {
        // A linear scan that returns the first match.
        if (NameOneFile(paths_[i], path)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void RecentCatalogues::RemoveRecentAt(int index) {
    if (index >= 0 && index < GetSize()) {
        paths_.erase(paths_.begin() + index);
    }
}

std::string RecentCatalogues::GetRecentAt(int index) const {
    if (index < 0 || index >= GetSize()) {
        return {};
    }
    return paths_[static_cast<size_t>(index)];
}

} // namespace raster
