/*
 * Builds and queries a uniform grid over tile rectangles. build sizes the cells to the median tile
 * width and height, files each ordinary tile under every cell it touches, and keeps very large
 * tiles in a separate list. candidates gathers the lists of the cells an area covers plus the
 * large list, filters them by real overlap, then sorts them and removes duplicates. build must run
 * before candidates, and a later build replaces every structure.
 */
#include "mg3_tile_index.h"

#include <algorithm>

namespace Quillmark {

namespace {

// Tiles wider or higher than this many cells are kept apart.
constexpr std::int64_t kLargeInCells = 4;

// Takes a copy because nth_element reorders it. For even counts the upper middle is used: sides 2
// and 8 give 8. An empty list, or a median below 1, gives 1, so the cell divisions never divide by
// zero.
std::int64_t medianSide(std::vector<std::int64_t> sides) {
    if (sides.empty())
        return 1;
    const auto middle = sides.begin() + std::ptrdiff_t(sides.size() / 2);
    std::nth_element(sides.begin(), middle, sides.end());
    return std::max<std::int64_t>(*middle, 1);
}

// Bounds are inclusive, so boxes that share only an edge pixel meet.
bool meets(const MG3TileIndex::Box& a, const MG3TileIndex::Box& b) {
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

} // namespace

std::uint64_t MG3TileIndex::cellKey(std::int64_t column, std::int64_t row) {
    // The column goes in the high 32 bits and the row in the low 32 bits, so a row must fit 32
    // bits.
    return std::uint64_t(column) << 32 | std::uint64_t(row);
}

void MG3TileIndex::build(const std::vector<Box>& boxes) {
    count_ = boxes.size();
    boxes_ = boxes;
    cells_.clear();
    large_.clear();
    if (boxes.empty())
        return;
    std::vector<std::int64_t> widths, heights;
    widths.reserve(boxes.size());
    heights.reserve(boxes.size());
    bounds_ = boxes.front();
    for (const Box& box : boxes) {
        widths.push_back(box.x1 - box.x0 + 1);
        heights.push_back(box.y1 - box.y0 + 1);
        bounds_ = {std::min(bounds_.x0, box.x0), std::min(bounds_.y0, box.y0),
                   std::max(bounds_.x1, box.x1), std::max(bounds_.y1, box.y1)};
    }
    cellWidth_ = medianSide(std::move(widths));
    cellHeight_ = medianSide(std::move(heights));
    for (std::uint32_t i = 0; i < boxes.size(); ++i) {
        const Box& box = boxes[i];
        // Division truncates toward zero, so the cells line up only for non-negative boxes. For
        // example, with cellWidth 256 a box from x 300 to 1400 spans columns 1 to 5, a span of 4,
        // and goes to large_.
        const std::int64_t c0 = box.x0 / cellWidth_, c1 = box.x1 / cellWidth_;
        const std::int64_t r0 = box.y0 / cellHeight_, r1 = box.y1 / cellHeight_;
        if (c1 - c0 >= kLargeInCells || r1 - r0 >= kLargeInCells) {
            large_.push_back(i);
            continue;
        }
        for (std::int64_t r = r0; r <= r1; ++r)
            for (std::int64_t c = c0; c <= c1; ++c)
                cells_[cellKey(c, r)].push_back(i);
    }
}

void MG3TileIndex::candidates(const Box& wanted, std::vector<std::uint32_t>& tiles) const {
    tiles.clear();
    if (count_ == 0 || !meets(wanted, bounds_))
        return;
    // Clipped to the bounds, so the cell range stays within the grid even for a huge wanted box.
    const Box area{std::max(wanted.x0, bounds_.x0), std::max(wanted.y0, bounds_.y0),
                   std::min(wanted.x1, bounds_.x1), std::min(wanted.y1, bounds_.y1)};
    const std::int64_t c0 = area.x0 / cellWidth_, c1 = area.x1 / cellWidth_;
    const std::int64_t r0 = area.y0 / cellHeight_, r1 = area.y1 / cellHeight_;
    // The number of cells the area covers; comparing it with the number of occupied cells chooses
    // the cheaper of the two walks.
    const std::uint64_t cellsMet = std::uint64_t(c1 - c0 + 1) * std::uint64_t(r1 - r0 + 1);
    const auto take = [&](const std::vector<std::uint32_t>& listed) {
        for (const std::uint32_t i : listed)
            if (meets(boxes_[i], area))
                tiles.push_back(i);
    };
    if (cellsMet >= cells_.size()) {
        // Most cells are met: the cells are walked rather than the area.
        for (const auto& [key, listed] : cells_) {
            const auto c = std::int64_t(key >> 32), r = std::int64_t(key & 0xffffffffu);
            if (c >= c0 && c <= c1 && r >= r0 && r <= r1)
                take(listed);
        }
    } else {
        for (std::int64_t r = r0; r <= r1; ++r)
            for (std::int64_t c = c0; c <= c1; ++c)
                if (const auto found = cells_.find(cellKey(c, r)); found != cells_.end())
                    take(found->second);
    }
    // Large tiles are in no cell, so each one is tested on every query.
    take(large_);
    // A tile listed in several cells is pushed once per cell; sorting and then unique leaves each
    // index once, in ascending order.
    std::sort(tiles.begin(), tiles.end());
    tiles.erase(std::unique(tiles.begin(), tiles.end()), tiles.end());
}

} // namespace Quillmark
