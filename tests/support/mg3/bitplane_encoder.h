#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace mg3test {

// One coded bit-plane of one band of a sub-block, as it is stored.
struct PlaneTokenSpec {
    bool raw = false;
    std::vector<std::uint8_t> data;
    std::uint16_t wideValue = 0;
    std::uint32_t value = 0;
};

// The region of a block that is coded, inclusive, in block coordinates.
struct CodedRegion {
    int x0, x1, y0, y1;
};

// Encodes one band of a sub-block of subband `subband` the way the reader's
// single raster scan per plane decodes it: plane p carries magnitude bit
// 31 - p; every coefficient of the region gets one decision per plane from
// firstPlane to lastPlane (significance with its sign, or refinement), MQ
// coded with contexts that persist over the band's planes, or written as
// plain bits (most significant first) for the planes in rawPlanes (bit p).
// Planes below firstPlane are absent (nullopt); the result has lastPlane + 1
// entries.
std::vector<std::optional<PlaneTokenSpec>> encodeBand(const std::vector<std::int32_t>& coefficients,
                                                      int width, int height, unsigned subband,
                                                      const CodedRegion& region,
                                                      unsigned firstPlane, unsigned lastPlane,
                                                      std::uint32_t rawPlanes = 0);

// The first plane that carries a bit of the largest magnitude (1 to 31);
// 0 when every coefficient is 0.
unsigned firstPlaneOf(const std::vector<std::int32_t>& coefficients);

// What the reader reconstructs from planes firstPlane .. lastPlane of value
// at position q of its block (row-major over the block width).
std::int32_t reconstructed(std::int32_t value, unsigned lastPlane, std::uint64_t q);

} // namespace mg3test
