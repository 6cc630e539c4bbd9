/*
 * reset() only records the tile count and size; data() builds the filled array on first demand.
 */
#include "tile_byte_counts.h"

namespace ecw {

void TileByteCounts::reset(int64_t tiles, int32_t bytes) {
    // Swapping with an empty vector frees the old array's memory, not just its elements.
    std::vector<int32_t>().swap(counts_);
    tiles_ = tiles;
    bytes_ = bytes;
}

const int32_t* TileByteCounts::data() {
    if (tiles_ <= 0)
        return nullptr;
    if (counts_.empty())
        counts_.assign(std::size_t(tiles_), bytes_);
    return counts_.data();
}

} // namespace ecw
