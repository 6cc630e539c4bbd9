#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

namespace Quillmark {

// Decoded sub-blocks kept across the decodes of one image, so regions that
// meet the same sub-blocks (neighbouring tiles, the rows a filter reaches
// above or beside a region, a decode started again lower down) decode each
// of them once. Within a byte budget: the least recently used go first.
class MG3SubblockCache {
public:
    explicit MG3SubblockCache(std::size_t budgetBytes) : budget_(budgetBytes) {}
    MG3SubblockCache(const MG3SubblockCache&) = delete;
    MG3SubblockCache& operator=(const MG3SubblockCache&) = delete;

    // The samples kept for sub-block index of subband, or null.
    const std::int32_t* find(unsigned subband, std::uint32_t index);

    // Room for count samples to decode a sub-block into, or null when a
    // sub-block that large would take more than an eighth of the budget.
    // Valid until the next call; kept only once commit names it.
    std::int32_t* stage(std::size_t count);
    // Keeps the staged samples as sub-block index of subband, dropping the
    // least recently used while the budget is passed; the samples kept.
    const std::int32_t* commit(unsigned subband, std::uint32_t index);

    std::size_t heldBytes() const { return held_; }

private:
    struct Entry {
        std::uint64_t key;
        std::vector<std::int32_t> samples;
    };
    static std::uint64_t keyOf(unsigned subband, std::uint32_t index) {
        return (std::uint64_t{subband} << 32) | index;
    }
    static std::size_t bytesOf(const std::vector<std::int32_t>& samples) {
        return samples.size() * sizeof(std::int32_t);
    }

    std::size_t budget_;
    std::size_t held_ = 0;
    std::list<Entry> entries_; // most recently used first
    std::unordered_map<std::uint64_t, std::list<Entry>::iterator> byKey_;
    std::vector<std::int32_t> staged_;
};

} // namespace Quillmark
