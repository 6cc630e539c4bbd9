#include "mg3_subblock_cache.h"

namespace Quillmark {

const std::int32_t* MG3SubblockCache::find(unsigned subband, std::uint32_t index) {
    const auto found = byKey_.find(keyOf(subband, index));
    if (found == byKey_.end())
        return nullptr;
    entries_.splice(entries_.begin(), entries_, found->second);
    return found->second->samples.data();
}

std::int32_t* MG3SubblockCache::stage(std::size_t count) {
    if (count == 0 || count > budget_ / 8 / sizeof(std::int32_t))
        return nullptr;
    staged_.resize(count);
    return staged_.data();
}

const std::int32_t* MG3SubblockCache::commit(unsigned subband, std::uint32_t index) {
    if (const std::int32_t* kept = find(subband, index))
        return kept;
    if (staged_.empty())
        return nullptr;
    const std::uint64_t key = keyOf(subband, index);
    const std::size_t bytes = bytesOf(staged_);
    std::vector<std::int32_t> recycled;
    while (!entries_.empty() && held_ + bytes > budget_) {
        Entry& oldest = entries_.back();
        held_ -= bytesOf(oldest.samples);
        byKey_.erase(oldest.key);
        recycled = std::move(oldest.samples);
        entries_.pop_back();
    }
    entries_.push_front({key, std::move(staged_)});
    byKey_.emplace(key, entries_.begin());
    held_ += bytes;
    // An evicted sub-block's buffer serves the next one staged.
    staged_ = std::move(recycled);
    staged_.clear();
    return entries_.front().samples.data();
}

} // namespace Quillmark
