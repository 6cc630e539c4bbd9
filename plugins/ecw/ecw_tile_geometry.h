#pragma once

#include "tile_byte_counts.h"

#include <cstdint>
#include <optional>

namespace ecw {

// The image's cells (X x Y) delivered at an output size (W x H) as
// 128 x 128 tiles.
struct EcwOutput {
    uint32_t cellsX = 0, cellsY = 0;
    uint32_t width = 0, height = 0;
    int32_t tilesAcross = 0, tilesDown = 0;
};

// The output for a requested width: -1 the file's own size, w > 0 that
// width and the height in proportion (integer part of Y / X x w + 0.5, at
// least 1). Nothing for any other request, for an empty file, or when the
// output would have more than kMaxTiles tiles.
std::optional<EcwOutput> outputFor(uint32_t cellsX, uint32_t cellsY, int32_t requestedWidth);

// The source window of tile row `row`, columns first to last, in cells
// (both corners inclusive), and the size it is resampled to.
struct EcwWindow {
    uint32_t left = 0, top = 0, right = 0, bottom = 0;
    uint32_t width = 0, height = 0;
};

// The cells that the output grid puts under the tiles: from the integer
// part of 128 b x X / W up to, not including, the integer part of
// min(128 (c + 1), W) x X / W (at least one cell), rows alike; the size is
// 128 per tile, less in the last column and row. Exact 64-bit arithmetic.
EcwWindow windowOf(const EcwOutput& output, int32_t row, int32_t first, int32_t last);

} // namespace ecw
