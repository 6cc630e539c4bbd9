#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

namespace Quillmark {

// The samples of one decoded sub-block, all bands, each band row-major over
// the block's width; shared by the cache and the block rows that use it.
using MG3DecodedSubblock = std::shared_ptr<const std::vector<std::int32_t>>;

// Decoded sub-blocks kept across the decodes of one image, so regions that
// meet the same sub-blocks (neighbouring tiles, the rows a filter reaches
// above or beside a region, bands read in any order) decode each of them
// once. Within a byte budget: the least recently used go first.
class MG3SubblockCache {
public:
    // Sub-blocks larger than budget / largestShare are not kept.
    explicit MG3SubblockCache(unsigned largestShare) : largestShare_(largestShare) {}
    MG3SubblockCache(const MG3SubblockCache&) = delete;
    MG3SubblockCache& operator=(const MG3SubblockCache&) = delete;

    // The samples kept for sub-block index of subband, or null.
    MG3DecodedSubblock find(unsigned subband, std::uint32_t index);

    // Keeps the samples as sub-block index of subband, dropping the least
    // recently used while more than budgetBytes are held; one already kept
    // stays as it was.
    void keep(unsigned subband, std::uint32_t index, MG3DecodedSubblock samples,
              std::size_t budgetBytes);

    std::size_t heldBytes() const { return held_; }

private:
    struct Entry {
        std::uint64_t key;
        MG3DecodedSubblock samples;
    };
    static std::uint64_t keyOf(unsigned subband, std::uint32_t index) {
        return (std::uint64_t{subband} << 32) | index;
    }
    static std::size_t bytesOf(const MG3DecodedSubblock& samples) {
        return samples->size() * sizeof(std::int32_t);
    }

    unsigned largestShare_;
    std::size_t held_ = 0;
    std::list<Entry> entries_; // most recently used first
    std::unordered_map<std::uint64_t, std::list<Entry>::iterator> byKey_;
};

} // namespace Quillmark
