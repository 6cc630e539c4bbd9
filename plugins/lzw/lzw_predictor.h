#pragma once

#include <cstddef>
#include <cstdint>

// The horizontal byte predictor of the LZW variants: a pixel is
// (bitsPerPixel + 7) / 8 bytes, and each byte from the second pixel on is
// stored as its difference (modulo 256) from the byte one pixel to its left.
//
// It works on bytes only: the codec is told bits per pixel, not the sample
// layout, so it cannot tell one 16-bit sample from two 8-bit samples. For
// 8-bit samples it matches TIFF predictor 2; 16-bit samples differenced as
// 16-bit numbers (TIFF predictor 2 on 16-bit data) are not undone correctly.
namespace pxlzw {

size_t predictorPixelBytes(int bitsPerPixel);

// out[i] = row[i] - row[i - pixelBytes]; out and row must not overlap.
void applyHorizontalDifference(const uint8_t* row, uint8_t* out, size_t length, size_t pixelBytes);
// row[i] += row[i - pixelBytes], in ascending order, in place.
void undoHorizontalDifference(uint8_t* row, size_t length, size_t pixelBytes);

} // namespace pxlzw
