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

// A source window in cells (both corners inclusive), the size it is
// resampled to, and the output line its first line is.
struct EcwWindow {
    uint32_t left = 0, top = 0, right = 0, bottom = 0;
    uint32_t width = 0, height = 0;
    uint32_t firstLine = 0;
};

// The cells that the output grid puts under the tiles: from the integer
// part of 128 b x X / W up to, not including, the integer part of
// min(128 (c + 1), W) x X / W (at least one cell), rows alike; the size is
// 128 per tile, less in the last column and row. Exact 64-bit arithmetic.
EcwWindow windowOf(const EcwOutput& output, int32_t row, int32_t first, int32_t last);

// Most lines a whole-grid window may start above the row it is read for.
inline constexpr uint32_t kMaxLeadLines = 1024;

// A window whose lines are those of the whole output, for tile row `row`:
// every cell across at the output width, and down from the nearest line at
// or above the row's first where the grid of H lines over Y cells starts a
// cell exactly (one every H / gcd(Y, H) lines) to the last line, so that
// the decoder resamples with the ratio and origin of the whole output both
// ways. Read on from row to row. Nothing when such lines lie more than
// kMaxLeadLines apart.
std::optional<EcwWindow> wholeGridWindow(const EcwOutput& output, int32_t row);

} // namespace ecw
