#pragma once

#include "px_size.h"

#include <cstdint>

// Pixel type codes: 1 one bit (packed rows), 2 one 8-bit band (grey or
// palette index), 3 three 8-bit bands, 4 four 8-bit bands.
class PxPixTyp {
public:
    constexpr PxPixTyp(int code = 0) : code_(code) {}
    constexpr int code() const { return code_; }
    friend constexpr bool operator==(PxPixTyp, PxPixTyp) = default;

private:
    int code_;
};

inline constexpr PxPixTyp pxPixTypBit{1};
inline constexpr PxPixTyp pxPixTypByte{2};
inline constexpr PxPixTyp pxPixTypRgb{3};
inline constexpr PxPixTyp pxPixTypRgba{4};

// A position in pixels, x to the right, y down from the top-left corner.
struct PxOffset {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const PxOffset&, const PxOffset&) = default;
};

// A pixel value in the sample order of the image it is used with (for
// one-bit images, the stored bit in sample[0]). The null pixel is all zero.
struct PxPixel {
    uint8_t sample[4] = {0, 0, 0, 0};
};

// The whole image, as the source has it.
inline constexpr PxSize pxSizeFull{-1, -1};
// Whatever size the source gives; for images the same as pxSizeFull.
inline constexpr PxSize pxSizeAny{-2, -2};
inline constexpr PxOffset pxOffsetOrigin{0, 0};
inline constexpr PxPixel pxPixelNull{};

// True for the two whole-image sizes above.
constexpr bool pxIsWholeSize(PxSize size) {
    return size == pxSizeFull || size == pxSizeAny;
}
