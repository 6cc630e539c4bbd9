#pragma once

#include "px_attributes.h"

#include <cstdint>

// What the test file services share that serve decoded tiles of 8-bit
// samples.

// Answers the image attributes of such a service for an image of width x
// height pixels at the current resolution; 0 for every other id.
inline int answerPlainTileAttribute(int id, PxAttributeValue& slot, int32_t width, int32_t height,
                                    int32_t samples) {
    switch (id) {
    case ImageWidth:
        slot.integer = width;
        return 1;
    case ImageLength:
        slot.integer = height;
        return 1;
    case SamplesPerPixel:
        slot.integer = samples;
        return 1;
    case BitsPerSample:
        slot.integer = 8;
        return 1;
    case TileWidth:
    case TileLength:
        slot.integer = kPxTileSide;
        return 1;
    case Compression:
        slot.pointer = "UNCOMPRESSED";
        return 1;
    default:
        return 0;
    }
}

// Fills the tile numbered `index` row by row across an image `width`
// pixels wide: sample c of pixel (x, y) is pixel(x, y, c).
template <class Pixel>
void fillPlainTile(int index, int32_t width, int samples, void* buffer, Pixel pixel) {
    const int32_t across = (width + kPxTileSide - 1) / kPxTileSide;
    const int64_t x0 = int64_t(index % across) * kPxTileSide;
    const int64_t y0 = int64_t(index / across) * kPxTileSide;
    auto* out = static_cast<uint8_t*>(buffer);
    for (int y = 0; y < kPxTileSide; ++y)
        for (int x = 0; x < kPxTileSide; ++x)
            for (int c = 0; c < samples; ++c)
                *out++ = pixel(x0 + x, y0 + y, c);
}
