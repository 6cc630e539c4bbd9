/*
 * Keeps decoded sub-blocks in a list ordered by last use, with a map from the packed (subband,
 * index) key to each list node. Both find and keep go through the map and reorder the list by
 * splicing.
 */
#include "mg3_subblock_cache.h"

namespace Quillmark {

MG3DecodedSubblock MG3SubblockCache::find(unsigned subband, std::uint32_t index) {
    const auto found = byKey_.find(keyOf(subband, index));
    if (found == byKey_.end())
        return nullptr;
    // splice moves the node without copying it, so the iterators stored in byKey_ stay valid.
    entries_.splice(entries_.begin(), entries_, found->second);
    return found->second->samples;
}

void MG3SubblockCache::keep(unsigned subband, std::uint32_t index, MG3DecodedSubblock samples,
                            std::size_t budgetBytes) {
    // For a block that is already kept, find also moves it to the front as most recently used.
    if (!samples || samples->empty() || bytesOf(samples) > budgetBytes / largestShare_ ||
        find(subband, index))
        return;
    const std::size_t bytes = bytesOf(samples);
    while (!entries_.empty() && held_ + bytes > budgetBytes) {
        held_ -= bytesOf(entries_.back().samples);
        byKey_.erase(entries_.back().key);
        entries_.pop_back();
    }
    const std::uint64_t key = keyOf(subband, index);
    entries_.push_front({key, std::move(samples)});
    byKey_.emplace(key, entries_.begin());
    held_ += bytes;
}

} // namespace Quillmark
