#pragma once

#include <cstddef>
#include <cstdint>

namespace Quillmark {

class MG3ImageInfo;

// The colour steps of the kernel on planes of signed 32-bit samples: the
// level shift of the lowest subband, the integer-exact YIQ-like lifting
// transforms (14-bit fixed point) and the CMYK reconstruction. Planes are
// one pointer per band; runs are count samples, step apart.

// What a decode applies to the coefficients it decodes, from the image's
// transform type and sample range.
struct MG3ColorTransform {
    explicit MG3ColorTransform(const MG3ImageInfo& info);

    std::int32_t code = 1; // the transform type; 1 for the shift-only types 19 and 20
    bool needsTransform = false;
    std::int32_t shift = 0;  // levelShiftFor: 0, or minus a power of two
    bool skipChroma = false; // type 20: bands 1 and 2 keep their values
};

// The dispatcher code of an image's transform code; 254 for codes that name
// no transform.
std::int32_t mapColorTransformType(std::int32_t imageCode);

// True for the transform types the kernel decodes: 1, 4, 7, 10, 13, 16, 19, 20.
bool isKnownTransformType(std::int32_t imageCode);
// True for the types that run a colour transform over planes 0, 1 and 2.
bool transformsColour(std::int32_t imageCode);

// 0 when minimum is negative; else minus the largest power of two not above
// maximum (-1 when maximum is 1 or less).
std::int32_t levelShiftFor(std::int32_t minimum, std::int32_t maximum);

void addLevelShift(std::int32_t shift, bool skipChroma, std::int32_t* const* planes,
                   unsigned planeCount, std::ptrdiff_t step, std::size_t count);

// Runs the routine of a dispatcher code over planes 0, 1 and 2: 4 and 7 the
// inverse transform, 10, 13, 16 and 18 the forward one, 1 nothing. False for
// codes without a routine (planes unchanged).
bool applyColorTransform(std::int32_t code, std::int32_t* const* planes, unsigned planeCount,
                         std::ptrdiff_t step, std::size_t count);

// floor((k x v + 8192) / 16384): k x v / 16384 to the nearest integer, halves up.
inline std::int64_t fixedProduct(std::int64_t k, std::int64_t v) {
    return (k * v + 8192) >> 14;
}

void rgbToYiqLifting(std::int32_t* const* planes, std::ptrdiff_t step, std::size_t count);
// Exactly inverts rgbToYiqLifting for every input.
void yiqToRgbLifting(std::int32_t* const* planes, std::ptrdiff_t step, std::size_t count);

// In place on planes 0 to 3 (sample (r, i) at r x rowStride + i): with
// undercolour, K becomes min(C, M, Y) - K and is taken back out of C, M and
// Y; every result is limited to [minimum, maximum] (maximum wins when the
// range is empty).
void reconstructCmyk(std::int32_t* const* planes, std::size_t width, std::size_t rows,
                     std::ptrdiff_t rowStride, std::int32_t minimum, std::int32_t maximum,
                     bool undercolour);

} // namespace Quillmark
