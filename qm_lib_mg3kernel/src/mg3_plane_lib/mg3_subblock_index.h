#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Quillmark {

// The interleaved sub-block order of an image: every (subband, block row,
// block column) gets a running number so that the sub-blocks come in the
// order a top-to-bottom line synthesis first needs them. Full block rows of
// all subbands come first; the partial last rows follow, subband by subband.
class MG3SubblockIndex {
public:
    // Refuses (null, status 2014) a geometry whose numbering would not tile
    // 0 .. total - 1 or whose row table would grow beyond a sane size.
    static int build(std::uint16_t blockSize, std::uint8_t levels, std::uint32_t height,
                     std::uint32_t width, std::unique_ptr<MG3SubblockIndex>& index);

    std::uint64_t runningNumber(unsigned subband, std::uint64_t row, std::uint64_t column) const;
    // False when number is not below total().
    bool locate(std::uint64_t number, unsigned& subband, std::uint32_t& row,
                std::uint32_t& column) const;

    std::uint64_t total() const { return total_; }
    std::uint64_t blocksAcross(unsigned subband) const { return across_[subband]; }

private:
    // One block row of one subband: its running numbers are contiguous.
    struct RowRun {
        std::uint64_t start;
        std::uint32_t row;
        std::uint8_t subband;
    };

    MG3SubblockIndex() = default;
    std::uint64_t fullRowNumber(unsigned subband, std::uint64_t row, std::uint64_t column) const;
    bool buildRowRuns(const std::vector<std::uint64_t>& blocksHigh);

    unsigned blockSize_ = 1;
    unsigned levels_ = 0;
    std::vector<std::uint64_t> height_;   // H[s]
    std::vector<std::uint64_t> across_;   // BA[s]
    std::vector<std::uint64_t> fullRows_; // BD[s]
    std::vector<std::uint64_t> tail_;     // T[s]
    std::vector<std::uint64_t> group_;    // G[k], k = 1 .. L (index 0 unused)
    std::uint64_t fullCount_ = 0;         // N
    std::uint64_t total_ = 0;
    std::vector<RowRun> runs_; // sorted by start; empty for 0 levels
};

} // namespace Quillmark
