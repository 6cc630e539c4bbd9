#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Quillmark {

// Where the tiles of a composite lie, so that the tiles a rectangle meets
// are found without a walk over every tile: a grid of cells of the tiles'
// median size, each listing the tiles that reach into it, and apart the few
// tiles far larger than the cells.
class MG3TileIndex {
public:
    // Inclusive pixel rectangle at full resolution.
    struct Box {
        std::int64_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    };

    // Box i is tile i; boxes lie at non-negative positions.
    void build(const std::vector<Box>& boxes);
    // Ascending indices of every tile whose box meets area (and perhaps a
    // few that do not).
    void candidates(const Box& area, std::vector<std::uint32_t>& tiles) const;

private:
    static std::uint64_t cellKey(std::int64_t column, std::int64_t row);

    std::size_t count_ = 0;
    Box bounds_;
    std::int64_t cellWidth_ = 1;
    std::int64_t cellHeight_ = 1;
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> cells_;
    std::vector<std::uint32_t> large_;
    std::vector<Box> boxes_;
};

} // namespace Quillmark
