#pragma once

#include "mg3_image_info.h"

#include <cstdint>

namespace Quillmark {

// Inclusive ranges in block coordinates; an empty axis is 1..0.
struct MG3BlockRegion {
    std::int32_t x0 = 0;
    std::int32_t x1 = -1;
    std::int32_t y0 = 0;
    std::int32_t y1 = -1;

    bool empty() const { return x1 < x0 || y1 < y0; }
};

// Where one sub-block lies and which of its coefficients a decode needs.
struct MG3SubblockGeometry {
    std::uint32_t imageWidth = 0;
    std::uint32_t imageHeight = 0;
    std::uint8_t levels = 0;
    std::uint16_t bands = 0;
    std::uint8_t planeCount = 0;
    std::uint16_t blockSize = 0;
    std::uint8_t subband = 0;
    std::uint32_t subblock = 0; // running number within the subband
    std::uint32_t blockRow = 0;
    std::uint32_t blockColumn = 0;
    std::uint32_t blockWidth = 0;
    std::uint32_t blockHeight = 0;
    std::uint8_t levelOffset = 0;
    bool hasRectangle = false;
    MG3Rectangle rectangle; // the image's own rectangle, when it has one
    MG3BlockRegion region;
};

// The geometry of sub-block subblock of subband in the image described by
// info (its rectangle and level offset included); the caller checks that
// the sub-block exists.
MG3SubblockGeometry makeSubblockGeometry(const MG3ImageInfo& info, unsigned subband,
                                         std::uint32_t subblock);

} // namespace Quillmark
