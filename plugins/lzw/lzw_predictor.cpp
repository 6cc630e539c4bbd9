/*
 * Implements the byte-wise horizontal predictor. The encoder differences a row into a separate
 * buffer, and the decoder adds the differences back in place; both treat a pixel as a whole number
 * of bytes.
 */
#include "lzw_predictor.h"

#include <cstring>

namespace pxlzw {

size_t predictorPixelBytes(int bitsPerPixel) {
    // Rounds bits up to bytes, so 12 bits give 2 and 1 bit gives 1. Zero or negative gives 0,
    // which both directions treat as no predictor.
    return bitsPerPixel > 0 ? (static_cast<size_t>(bitsPerPixel) + 7) / 8 : 0;
}

void applyHorizontalDifference(const uint8_t* __restrict row, uint8_t* __restrict out,
                               size_t length, size_t pixelBytes) {
    // With no stride, or a row no longer than one pixel, the row is copied unchanged.
    if (pixelBytes == 0 || pixelBytes >= length) {
        std::memcpy(out, row, length);
        return;
    }
    std::memcpy(out, row, pixelBytes);
    for (size_t i = pixelBytes; i < length; ++i)
        out[i] = static_cast<uint8_t>(row[i] - row[i - pixelBytes]);
}

namespace {

template <size_t P> void undoFixed(uint8_t* row, size_t length) {
    // Ascending order matters because each byte adds the already restored byte P to its left: with
    // P = 1, differences 10, 5, 3 become 10, 15, 18.
    for (size_t i = P; i < length; ++i)
        row[i] = static_cast<uint8_t>(row[i] + row[i - P]);
}

} // namespace

void undoHorizontalDifference(uint8_t* row, size_t length, size_t pixelBytes) {
    if (pixelBytes == 0 || pixelBytes >= length)
        return;
    // Fixed strides for the common pixel sizes let the compiler keep the
    // running sums in registers.
    switch (pixelBytes) {
    case 1:
        undoFixed<1>(row, length);
        break;
    case 2:
        undoFixed<2>(row, length);
        break;
    case 3:
        undoFixed<3>(row, length);
        break;
    case 4:
        undoFixed<4>(row, length);
        break;
    default:
        for (size_t i = pixelBytes; i < length; ++i)
            row[i] = static_cast<uint8_t>(row[i] + row[i - pixelBytes]);
    }
}

} // namespace pxlzw
