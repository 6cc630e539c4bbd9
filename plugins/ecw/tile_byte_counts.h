#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ecw {

// Most tiles an output may have: the host numbers tiles with an int.
inline constexpr int64_t kMaxTiles = INT32_MAX;

// The byte count of every tile of an output, as the StripByteCounts
// attribute hands them out. The array is made only when it is first asked
// for, so that an output of many tiles costs nothing until a caller wants
// it.
class TileByteCounts {
public:
    // An output of `tiles` tiles of `bytes` bytes each.
    void reset(int64_t tiles, int32_t bytes);
    // One count a tile; null for an output without tiles. Throws
    // std::bad_alloc when the array cannot be had.
    const int32_t* data();

private:
    std::vector<int32_t> counts_;
    int64_t tiles_ = 0;
    int32_t bytes_ = 0;
};

} // namespace ecw
