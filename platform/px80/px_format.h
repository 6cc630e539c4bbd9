#pragma once

#include "px_size.h"
#include "px_types.h"

#include <cstdint>
#include <vector>

// TIFF photometric values kept with one-bit data: which stored bit is white.
inline constexpr int kPhotometricWhiteIsZero = 0;
inline constexpr int kPhotometricBlackIsZero = 1;

// What a row of pixels looks like. One-bit rows are packed most significant
// bit first, (width + 7) / 8 bytes, unused bits zero; the other types have
// one byte per sample, samples interleaved.
struct PxFormat {
    PxSize size;
    PxPixTyp pixelType;
    int colorSpaceId = 0;
    int photometric = kPhotometricBlackIsZero; // one-bit data only
    std::vector<uint8_t> palette;              // indexed: 256 RGB triplets
    int transparencyIndex = -1;                // indexed: transparent entry, or -1
    int extraSampleKind = 0;                   // four bands: TIFF ExtraSamples value

    // Bytes per pixel; 0 for one-bit data.
    int samples() const;
    uint64_t rowBytes() const;
    // False when a dimension is not positive or the row size overflows.
    bool plausible() const;
};

// Bytes the library may hold for one buffer (a whole image at most); set
// by pxEnter.
uint64_t pxMemoryBudget();
void pxSetMemoryBudget(uint64_t bytes);

// rows x rowBytes when it fits the budget without overflow, else 0.
uint64_t pxBudgetedBytes(uint64_t rowBytes, uint64_t rows);

// The most bytes one working buffer of rows may take (a band, a piece of a
// row of tiles, a filter's rows): 512 MiB, or the memory budget when that
// is less. Whatever an image's header claims, rows wider than this are
// read in fewer rows at a time, or not at all.
inline constexpr uint64_t kPxBandBudget = uint64_t{512} << 20;
uint64_t pxBandBudget();
// How many rows of rowBytes, at most `wanted`, fit one band buffer; 0 when
// not even one does.
int32_t pxBandRows(uint64_t rowBytes, int32_t wanted);

// The most bytes a deflate stream of `storedBytes` bytes can inflate to
// (1032 to 1, the format's limit): a bound on what a damaged file's header
// may make the library allocate for its deflated data.
inline constexpr uint64_t kPxDeflateMaxRatio = 1032;
uint64_t pxMostInflated(uint64_t storedBytes);
