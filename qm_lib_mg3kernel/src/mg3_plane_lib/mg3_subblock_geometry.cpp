/*
 * Builds the geometry of one sub-block from the image info. When the image has a rectangle, it
 * narrows the block's region to the coefficients that rectangle needs at the subband's level.
 * neededRange maps the rectangle onto subband coordinates, and clipToBlock moves that range into
 * the block and clips it.
 */
#include "mg3_subblock_geometry.h"

#include <algorithm>

namespace Quillmark {

namespace {

// Shifts beyond this leave any 32-bit coordinate at 0 or -1.
constexpr int kMaxShift = 40;

struct Axis {
    std::int64_t first;
    std::int64_t last;
};

// The subband coordinates on one axis that the image rectangle [a, b]
// needs, for a subband g levels below the level offset.
Axis neededRange(std::int64_t n, std::int64_t a, std::int64_t b, int g, bool highPass) {
    // A subband at or above the level offset's resolution needs the rectangle's own range.
    if (g <= 0)
        return {a, b};
    g = std::min(g, kMaxShift);
    if (!highPass)
        return {std::max<std::int64_t>(a >> g, 0), std::min((n - 1) >> g, ((b - 1) >> g) + 1)};
    // High-pass starts one earlier and has its own upper bound. Example: n = 100, g = 2, a = 10, b
    // = 50 gives max(1, 0) = 1 to min(((49 - 1) >> 1), 13) = 13.
    return {std::max<std::int64_t>((a >> g) - 1, 0),
            std::min((((n - 1) >> (g - 1)) - 1) >> 1, ((b - 1) >> g) + 1)};
}

// Made relative to the block and clipped to it; empty becomes 1..0.
void clipToBlock(Axis axis, std::int64_t origin, std::int64_t extent, std::int32_t& first,
                 std::int32_t& last) {
    // The range is made block-relative and clipped to 0 .. extent - 1.
    const std::int64_t lo = std::max<std::int64_t>(axis.first - origin, 0);
    const std::int64_t hi = std::min<std::int64_t>(axis.last - origin, extent - 1);
    if (hi < lo) {
        first = 1;
        last = 0;
    } else {
        first = static_cast<std::int32_t>(lo);
        last = static_cast<std::int32_t>(hi);
    }
}

std::int64_t sizeAtOffset(std::uint32_t size, unsigned offset) {
    // Rounds up, so the size at an offset covers every pixel. Example: 100 at offset 2 is 25.
    const std::uint64_t step = std::uint64_t{1} << std::min(offset, 40u);
    return static_cast<std::int64_t>((size + step - 1) / step);
}

} // namespace

MG3SubblockGeometry makeSubblockGeometry(const MG3ImageInfo& info, unsigned subband,
                                         std::uint32_t subblock) {
    MG3SubblockGeometry g;
    g.imageWidth = info.width();
    g.imageHeight = info.height();
    g.levels = info.levels();
    g.bands = info.bands();
    g.planeCount = info.planeCount();
    g.blockSize = info.blockSize();
    g.subband = static_cast<std::uint8_t>(subband);
    g.subblock = subblock;
    info.blockPosition(subband, subblock, g.blockRow, g.blockColumn);
    info.blockExtent(subband, subblock, g.blockWidth, g.blockHeight);
    g.levelOffset = info.levelOffset();
    g.hasRectangle = info.hasRectangle();
    g.rectangle = info.rectangle();

    // Without a rectangle the whole block is needed.
    if (!g.hasRectangle) {
        g.region = {0, static_cast<std::int32_t>(g.blockWidth) - 1, 0,
                    static_cast<std::int32_t>(g.blockHeight) - 1};
        return g;
    }
    const unsigned position = subband == 0 ? 0 : (subband - 1) % 4; // 0 LL, 1 HL, 2 LH, 3 HH
    // group 0 holds subband 0 and group k holds subbands 4k - 3 to 4k; the shift shrinks by one
    // per group.
    const int group = subband == 0 ? 0 : static_cast<int>((subband - 1) / 4);
    const int shift = static_cast<int>(g.levels) - group - static_cast<int>(g.levelOffset);
    const bool highX = subband != 0 && (position == 1 || position == 3);
    const bool highY = subband != 0 && (position == 2 || position == 3);
    // Block column and row times the block size give the block's origin in subband coordinates.
    const std::int64_t origin = g.blockSize;
    clipToBlock(neededRange(sizeAtOffset(g.imageWidth, g.levelOffset), g.rectangle.x0,
                            g.rectangle.x1, shift, highX),
                origin * g.blockColumn, g.blockWidth, g.region.x0, g.region.x1);
    clipToBlock(neededRange(sizeAtOffset(g.imageHeight, g.levelOffset), g.rectangle.y0,
                            g.rectangle.y1, shift, highY),
                origin * g.blockRow, g.blockHeight, g.region.y0, g.region.y1);
    return g;
}

} // namespace Quillmark
