#pragma once

#include <cstdint>

// LZW as TIFF and related formats use it: the variant table shared by the
// decoder and the encoder, and the constants of the code stream.
namespace pxlzw {

// Codes are packed least-significant bit first (decoder only); without it
// most-significant bit first.
inline constexpr uint32_t kLsbFirst = 0x2000;
// No early change: the code width grows one code later than in TIFF LZW.
inline constexpr uint32_t kNoEarlyChange = 0x10000;
// Horizontal byte predictor: each byte of a row is stored as the difference
// from the byte one pixel to its left.
inline constexpr uint32_t kHorizontalPredictor = 0x20000;

struct LzwVariant {
    const char* name;
    uint32_t flags;
    bool hasEncoder;
};

// Indexed by the variant number the codec factory receives.
inline constexpr LzwVariant kLzwVariants[] = {
    {"TIFF LZW", 0, true},
    {"TIFF LZW PREDICTOR", kHorizontalPredictor, true},
    {"LZW", kNoEarlyChange, true},
    {"LZW LSB-TO-MSB", kLsbFirst | kNoEarlyChange, false},
};
inline constexpr unsigned kLzwVariantCount = sizeof kLzwVariants / sizeof kLzwVariants[0];

inline constexpr unsigned kClearCode = 256;
inline constexpr unsigned kEndCode = 257;
inline constexpr unsigned kFirstFreeCode = 258;
inline constexpr unsigned kMinCodeWidth = 9;
inline constexpr unsigned kMaxCodeWidth = 12;
inline constexpr unsigned kCodeLimit = 1u << kMaxCodeWidth; // codes are below this

// Bytes in a row of widthPixels pixels of bitsPerPixel bits, or -1 when the
// arguments are negative or the row would not fit an int.
int64_t lzwRowLength(int widthPixels, int bitsPerPixel);

} // namespace pxlzw
