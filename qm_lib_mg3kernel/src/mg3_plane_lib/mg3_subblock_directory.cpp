/*
 * Collects one entry per sub-block for each subband, sorts each subband's entries by sub-block
 * number in finish, and answers lookups by binary search; find relies on finish having run after
 * the last record.
 */
#include "mg3_subblock_directory.h"

#include "mg3_image_info.h"

#include <algorithm>

namespace Quillmark {

MG3SubblockDirectory::MG3SubblockDirectory(const MG3ImageInfo& info)
    : subbands_(info.subbandCount()) {}

void MG3SubblockDirectory::record(unsigned subband, const MG3DirectoryEntry& entry) {
    // Entries for a subband beyond the image's subband count are dropped.
    if (subband < subbands_.size())
        subbands_[subband].push_back(entry);
}

void MG3SubblockDirectory::finish() {
    for (auto& entries : subbands_) {
        // Ordering by sub-block number is what makes the lower_bound in find correct.
        std::sort(entries.begin(), entries.end(),
                  [](const MG3DirectoryEntry& a, const MG3DirectoryEntry& b) {
                      return a.subblock < b.subblock;
                  });
        entries.shrink_to_fit();
    }
}

const MG3DirectoryEntry* MG3SubblockDirectory::find(unsigned subband,
                                                    std::uint32_t subblock) const {
    if (subband >= subbands_.size())
        return nullptr;
    const auto& entries = subbands_[subband];
    auto it = std::lower_bound(
        entries.begin(), entries.end(), subblock,
        [](const MG3DirectoryEntry& e, std::uint32_t index) { return e.subblock < index; });
    // lower_bound gives the first entry not below subblock; null when that entry belongs to
    // another sub-block or none is left.
    return it != entries.end() && it->subblock == subblock ? &*it : nullptr;
}

std::uint64_t MG3SubblockDirectory::entryCount() const {
    std::uint64_t count = 0;
    for (const auto& entries : subbands_)
        count += entries.size();
    return count;
}

} // namespace Quillmark
