#pragma once

#include "mg3_stream_builder.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace mg3test {

// One subband's size and coding blocks, numbered as the reader numbers them:
// 0 the coarsest approximation, then per level from the coarsest: the
// approximation correction, high-pass in x, high-pass in y, high-pass in both.
struct SubbandSize {
    std::uint32_t width, height, blocksWide, blocksHigh;
};
std::vector<SubbandSize> subbandSizes(std::uint32_t width, std::uint32_t height, unsigned levels,
                                      unsigned blockSize);

// The sub-blocks (subband, index within the subband) in the order of a
// plane-set ordering type: 5 subbands upwards, 2 downwards, 1 interleaved
// by running number.
std::vector<std::pair<unsigned, std::uint32_t>> subblockOrder(int ordering, std::uint32_t width,
                                                              std::uint32_t height, unsigned levels,
                                                              unsigned blockSize);

// The interleaved running number of (subband, block row, block column).
std::uint64_t interleavedNumber(std::uint32_t width, std::uint32_t height, unsigned levels,
                                unsigned blockSize, unsigned subband, std::uint64_t row,
                                std::uint64_t column);

} // namespace mg3test
