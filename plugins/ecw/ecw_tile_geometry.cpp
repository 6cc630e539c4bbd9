#include "ecw_tile_geometry.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace ecw {

namespace {

constexpr uint64_t kTile = 128;

int64_t tilesFor(uint64_t pixels) {
    return int64_t((pixels + kTile - 1) / kTile);
}

// The cells under output pixels [start, end) on one axis, as the whole
// output grid places them: from the integer part of start x cells / size to
// the cell before the integer part of end x cells / size (at least the
// first). Neighbouring windows meet where the grid puts their border, so a
// tile samples exactly as a strip over it does.
void axisWindow(uint64_t cells, uint64_t size, uint64_t start, uint64_t end, uint32_t& low,
                uint32_t& high) {
    const uint64_t first = cells * start / size;
    const uint64_t past = std::min(cells, cells * std::min(end, size) / size);
    low = uint32_t(first);
    high = uint32_t(past > first ? past - 1 : first);
}

} // namespace

std::optional<EcwOutput> outputFor(uint32_t cellsX, uint32_t cellsY, int32_t requestedWidth) {
    if (cellsX == 0 || cellsY == 0 || (requestedWidth <= 0 && requestedWidth != -1))
        return std::nullopt;
    EcwOutput output{cellsX, cellsY, cellsX, cellsY, 0, 0};
    if (requestedWidth != -1) {
        const double height = double(cellsY) / double(cellsX) * requestedWidth + 0.5;
        if (!(height < 4294967296.0))
            return std::nullopt;
        output.width = uint32_t(requestedWidth);
        output.height = std::max<uint32_t>(1, uint32_t(height));
    }
    const int64_t across = tilesFor(output.width);
    const int64_t down = tilesFor(output.height);
    if (output.height > uint32_t(INT32_MAX) || output.width > uint32_t(INT32_MAX) ||
        across * down > kMaxTiles)
        return std::nullopt;
    output.tilesAcross = int32_t(across);
    output.tilesDown = int32_t(down);
    return output;
}

EcwWindow windowOf(const EcwOutput& output, int32_t row, int32_t first, int32_t last) {
    EcwWindow window;
    axisWindow(output.cellsX, output.width, kTile * uint64_t(first), kTile * (uint64_t(last) + 1),
               window.left, window.right);
    axisWindow(output.cellsY, output.height, kTile * uint64_t(row), kTile * (uint64_t(row) + 1),
               window.top, window.bottom);
    window.width = last == output.tilesAcross - 1 ? output.width - uint32_t(kTile * first)
                                                  : uint32_t(kTile * (last - first + 1));
    window.height =
        row == output.tilesDown - 1 ? output.height - uint32_t(kTile * row) : uint32_t(kTile);
    window.firstLine = uint32_t(kTile * row);
    return window;
}

std::optional<EcwWindow> wholeGridWindow(const EcwOutput& output, int32_t row) {
    const uint64_t cells = output.cellsY, lines = output.height;
    const uint64_t period = lines / std::gcd(cells, lines);
    if (period > kMaxLeadLines)
        return std::nullopt;
    const uint64_t start = kTile * uint64_t(row) / period * period;
    EcwWindow window;
    window.left = 0;
    window.right = output.cellsX - 1;
    window.width = output.width;
    window.top = uint32_t(start * cells / lines); // exact: start is a multiple of period
    window.bottom = output.cellsY - 1;
    window.height = uint32_t(lines - start);
    window.firstLine = uint32_t(start);
    return window;
}

} // namespace ecw
