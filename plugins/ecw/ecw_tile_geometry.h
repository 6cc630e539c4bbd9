#pragma once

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

// Most tiles an output may have; a larger request is refused.
inline constexpr int64_t kMaxTiles = int64_t(1) << 24;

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

// Corners at the integer parts of X x 128 b / W and (128 c + 127) x X / W
// (limited to X - 1), rows alike; the size is 128 per tile, less in the
// last column and row. Exact 64-bit arithmetic.
EcwWindow windowOf(const EcwOutput& output, int32_t row, int32_t first, int32_t last);

} // namespace ecw
