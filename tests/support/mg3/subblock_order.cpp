/*
 * Derives the subband sizes and coding-block grid of a wavelet decomposition, gives each block a
 * running number in the interleaved ordering, and lists a plane set's blocks in one of three
 * orders. Both other functions call subbandSizes afresh, so no state is shared between calls. In
 * the interleaved numbering a block row of group k spans all four of that group's subbands, and
 * group 1 also spans subband 0. Full block rows are numbered first, with rows of the other groups
 * counted by mapping sample rows between groups. The partial last rows of every subband follow all
 * of them, in subband order.
 */
#include "subblock_order.h"

#include <algorithm>
#include <map>

namespace mg3test {

namespace {

// Ceiling division; b must not be zero. For example, up(10, 4) = 13 / 4 = 3.
std::uint64_t up(std::uint64_t a, std::uint64_t b) {
    return (a + b - 1) / b;
}

} // namespace

// Walks from the finest level (k = levels) to the coarsest, halving the current size each time.
// Low halves round up and high halves round down. For example, 5 x 3 at one level gives subbands 1
// and 0 of 3 x 2, subband 2 of 2 x 2, subband 3 of 3 x 1 and subband 4 of 2 x 1.
std::vector<SubbandSize> subbandSizes(std::uint32_t width, std::uint32_t height, unsigned levels,
                                      unsigned blockSize) {
    std::vector<SubbandSize> sizes(4 * levels + 1);
    std::uint32_t w = width, h = height;
    // With levels == 0 the loop body never runs, and only subband 0, at full size, is produced.
    for (unsigned k = levels; k >= 1; --k) {
        const std::uint32_t wl = (w + 1) / 2, wh = w / 2, hl = (h + 1) / 2, hh = h / 2;
        sizes[4 * k - 3] = {wl, hl, 0, 0};
        sizes[4 * k - 2] = {wh, hl, 0, 0};
        sizes[4 * k - 1] = {wl, hh, 0, 0};
        sizes[4 * k] = {wh, hh, 0, 0};
        // The next coarser level splits this level's low-pass size.
        w = wl;
        h = hl;
    }
    sizes[0] = {w, h, 0, 0};
    // The block counts round up, so a subband narrower than blockSize still has one block, and an
    // empty subband has none.
    for (SubbandSize& s : sizes) {
        s.blocksWide = static_cast<std::uint32_t>(up(s.width, blockSize));
        s.blocksHigh = static_cast<std::uint32_t>(up(s.height, blockSize));
    }
    return sizes;
}

std::uint64_t interleavedNumber(std::uint32_t width, std::uint32_t height, unsigned levels,
                                unsigned blockSize, unsigned s, std::uint64_t r, std::uint64_t c) {
    const std::vector<SubbandSize> sb = subbandSizes(width, height, levels, blockSize);
    const std::uint64_t B = blockSize;
    // across counts blocks in a block row, high counts sample rows, and fullRows counts block rows
    // that are a whole blockSize high.
    auto across = [&](unsigned i) { return std::uint64_t{sb[i].blocksWide}; };
    auto high = [&](unsigned i) { return std::uint64_t{sb[i].height}; };
    auto fullRows = [&](unsigned i) { return high(i) / B; };
    if (levels == 0)
        return r * across(0) + c;
    // group[k] is the number of blocks in one block row of group k, taken across all its subbands.
    std::vector<std::uint64_t> group(levels + 1);
    for (unsigned k = 1; k <= levels; ++k)
        group[k] = across(4 * k - 3) + across(4 * k - 2) + across(4 * k - 1) + across(4 * k);
    // Subband 0 is numbered as part of group 1, so its blocks lengthen every group-1 block row.
    group[1] += across(0);
    // Handles a trailing block row shorter than blockSize. It is numbered after every full block
    // row of every subband, behind the partial rows of lower-numbered subbands. A block row can
    // reach here only when the subband's height is not a multiple of blockSize.
    if (r >= fullRows(s)) {
        std::uint64_t full = 0, tail = 0;
        for (unsigned i = 0; i < sb.size(); ++i) {
            full += fullRows(i) * across(i);
            if (i < s && high(i) % B != 0)
                tail += across(i);
        }
        return full + tail + c;
    }
    // g is the group of subband s, and d is its position in the group: 0 for subband 0, then 1 to
    // 4.
    const unsigned g = s == 0 ? 1 : (s + 3) / 4;
    const unsigned d = s - 4 * (g - 1);
    // n is the last sample row covered by block row r.
    std::uint64_t n = (r + 1) * B - 1;
    // Counts the r earlier block rows of this group, plus the column within this row.
    std::uint64_t result = group[g] * r + c;
    // In group 1, subband 0's blocks come first within each row.
    if (g == 1 && d > 0)
        result += across(0);
    // Adds the blocks of the subbands that precede s within the same block row of its group.
    for (unsigned before = 1; before < d; ++before)
        result += across(4 * g - 4 + before);
    // For the high-in-y and high-in-both subbands (d = 3, 4), n is moved one row further. This
    // happens only if subband s - 2 of the same group has that row.
    if (d > 2 && n + 1 < high(s - 2))
        ++n;
    std::uint64_t m = n;
    // For each finer group, sample row m becomes 2m + 3, capped at that group's height. The full
    // block rows it spans are counted.
    for (unsigned k = g + 1; k <= levels; ++k) {
        m = std::min(2 * m + 3, high(4 * k - 3));
        result += (m / B) * group[k];
        // When m ends exactly on a block boundary, the two high-in-y subbands of the last counted
        // row are taken back out. This requires that m is below the group's height or that the
        // high-in-y height is shorter than the low-pass height.
        if (m % B == 0 && (m < high(4 * k - 3) || high(4 * k - 1) < high(4 * k - 3)))
            result -= across(4 * k - 1) + across(4 * k);
    }
    m = n;
    // For each coarser group, m maps back by (m - 3) / 2 until it would drop below 0. The (m + 1)
    // / B completed block rows are counted, minus the two high-in-y subbands when m + 1 ends
    // exactly on a block boundary. For example, with 8 x 8, blockSize 2 and one level, group[1] =
    // 10. Subband 2, row 1, column 0 gets 10 + 2 + 2 = 14.
    for (unsigned k = g - 1; k >= 1 && m >= 3; --k) {
        m = (m - 3) / 2;
        result += ((m + 1) / B) * group[k];
        if ((m + 1) % B == 0)
            result -= across(4 * k) + across(4 * k - 1);
    }
    return result;
}

// Each entry pairs a subband number with a block index in row-major order within that subband.
std::vector<std::pair<unsigned, std::uint32_t>> subblockOrder(int ordering, std::uint32_t width,
                                                              std::uint32_t height, unsigned levels,
                                                              unsigned blockSize) {
    const std::vector<SubbandSize> sb = subbandSizes(width, height, levels, blockSize);
    std::vector<std::pair<unsigned, std::uint32_t>> order;
    auto addSubband = [&](unsigned s) {
        for (std::uint32_t i = 0; i < sb[s].blocksWide * sb[s].blocksHigh; ++i)
            order.emplace_back(s, i);
    };
    if (ordering == 5) {
        for (unsigned s = 0; s < sb.size(); ++s)
            addSubband(s);
    } else if (ordering == 2) {
        // Decrements before use, so the subbands run from the last one down to 0.
        for (unsigned s = static_cast<unsigned>(sb.size()); s-- > 0;)
            addSubband(s);
    } else {
        // Any ordering other than 5 or 2 takes this branch. The map sorts the blocks by
        // interleaved number, and iterating it yields that order.
        std::map<std::uint64_t, std::pair<unsigned, std::uint32_t>> byNumber;
        for (unsigned s = 0; s < sb.size(); ++s)
            for (std::uint32_t r = 0; r < sb[s].blocksHigh; ++r)
                for (std::uint32_t c = 0; c < sb[s].blocksWide; ++c)
                    byNumber[interleavedNumber(width, height, levels, blockSize, s, r, c)] = {
                        s, r * sb[s].blocksWide + c};
        for (const auto& [number, block] : byNumber)
            order.push_back(block);
    }
    return order;
}

} // namespace mg3test
