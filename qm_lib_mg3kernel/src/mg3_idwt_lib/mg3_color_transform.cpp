/*
 * Holds the colour helpers. MG3ColorTransform reads an image's transform type and, for the
 * shift-only types, derives a level shift. mapColorTransformType and its two predicates classify
 * type codes. addLevelShift, applyColorTransform and the two lifting routines work in place on
 * planes, and reconstructCmyk either limits four planes or takes the black back out of C, M and Y.
 * Arithmetic is done in 64 bits and wrapped back to 32 bits.
 */
#include "mg3_color_transform.h"

#include "mg3_image_info.h"

#include <algorithm>

namespace Quillmark {

namespace {

constexpr std::int64_t kDiagonal = 22640; // 1.3818 in 14-bit fixed point
constexpr std::int64_t kBlue = 24279;     // 1.4819
constexpr std::int64_t kRed = 11469;      // 0.7000
constexpr std::int64_t kI = 19309;        // 1.1785
constexpr std::int64_t kQ = 19637;        // 1.1985

// Values in 32 bits, wrapping as the stored planes do; the products stay exact.
inline std::int32_t narrow(std::int64_t v) {
    // Keeps the low 32 bits; converting through uint32 makes the result the value modulo 2^32.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

// Limited to [minimum, maximum]; maximum wins when the range is empty.
inline std::int32_t limit(std::int64_t v, std::int32_t minimum, std::int32_t maximum) {
    // For example, with minimum 10 and maximum 5, max(10, v) is always at least 5, so 5 is
    // returned. Otherwise, values at or above maximum give maximum and values below minimum give
    // minimum.
    if (std::max<std::int64_t>(minimum, v) >= maximum)
        return maximum;
    return v < minimum ? minimum : static_cast<std::int32_t>(v);
}

} // namespace

MG3ColorTransform::MG3ColorTransform(const MG3ImageInfo& info) : code(info.transformType()) {
    // Types 19 and 20 become the identity code 1 plus a level shift; type 20 also leaves bands 1
    // and 2 unshifted.
    if (code == 19 || code == 20) {
        skipChroma = code == 20;
        code = 1;
        shift = levelShiftFor(info.signedSampleMin(), info.signedSampleMax());
    }
    // Every code other than 1, known or not, is marked as needing a transform.
    needsTransform = code != 1;
}

std::int32_t mapColorTransformType(std::int32_t imageCode) {
    switch (imageCode) {
    case 1:
        return 1;
    case 4:
        return 10;
    case 7:
        return 13;
    case 10:
        return 4;
    case 13:
    case 16:
        return 7;
    case 19:
    case 20:
        return imageCode;
    default:
        return 254;
    }
}

bool isKnownTransformType(std::int32_t imageCode) {
    return mapColorTransformType(imageCode) != 254;
}

bool transformsColour(std::int32_t imageCode) {
    const std::int32_t code = mapColorTransformType(imageCode);
    // 19 and 20 only shift, 1 does nothing and 254 is unknown; every remaining mapped code names a
    // lifting routine.
    return code != 1 && code != 19 && code != 20 && code != 254;
}

std::int32_t levelShiftFor(std::int32_t minimum, std::int32_t maximum) {
    if (minimum < 0)
        return 0;
    // r doubles once for each halving of maximum. Maximum 255 halves 7 times down to 1, giving
    // -128; maximum 256 halves 8 times, giving -256.
    std::int32_t r = -1;
    while (maximum > 1) {
        r *= 2;
        maximum >>= 1;
    }
    return r;
}

void addLevelShift(std::int32_t shift, bool skipChroma, std::int32_t* const* planes,
                   unsigned planeCount, std::ptrdiff_t step, std::size_t count) {
    for (unsigned i = 0; i < planeCount; ++i) {
        if (skipChroma && (i == 1 || i == 2))
            continue;
        std::int32_t* p = planes[i];
        for (std::size_t n = 0; n < count; ++n, p += step)
            *p = narrow(std::int64_t{*p} + shift);
    }
}

bool applyColorTransform(std::int32_t code, std::int32_t* const* planes, unsigned /*planeCount*/,
                         std::ptrdiff_t step, std::size_t count) {
    switch (code) {
    case 1:
        return true;
    case 4:
    case 7:
        yiqToRgbLifting(planes, step, count);
        return true;
    case 10:
    case 13:
    case 16:
    case 18:
        rgbToYiqLifting(planes, step, count);
        return true;
    default:
        return false;
    }
}

void rgbToYiqLifting(std::int32_t* const* planes, std::ptrdiff_t step, std::size_t count) {
    std::int32_t* p0 = planes[0];
    std::int32_t* p1 = planes[1];
    std::int32_t* p2 = planes[2];
    for (std::size_t n = 0; n < count; ++n, p0 += step, p1 += step, p2 += step) {
        // All three inputs of a sample are read before any plane is written, which lets the run
        // work in place.
        const std::int64_t d0 = std::int64_t{*p0} - *p1;
        std::int64_t d2 = std::int64_t{*p2} - *p1;
        std::int64_t t = *p1;
        const std::int64_t d = d0 + fixedProduct(-kDiagonal, d2);
        // Unlike fixedProduct, the two products are summed first and rounded once.
        t += (kBlue * d2 - kRed * d0 + 8192) >> 14;
        const std::int64_t c = d + t;
        d2 += fixedProduct(kI, d);
        t += fixedProduct(kQ, d2) - c;
        *p0 = narrow(c);
        *p1 = narrow(d2);
        *p2 = narrow(t);
    }
}

void yiqToRgbLifting(std::int32_t* const* planes, std::ptrdiff_t step, std::size_t count) {
    std::int32_t* p0 = planes[0];
    std::int32_t* p1 = planes[1];
    std::int32_t* p2 = planes[2];
    for (std::size_t n = 0; n < count; ++n, p0 += step, p1 += step, p2 += step) {
        const std::int64_t y = *p0;
        const std::int64_t i = *p1;
        const std::int64_t q = *p2;
        // An all-zero pixel would come out as zeros anyway, so it is skipped.
        if ((y | i | q) == 0)
            continue;
        // Undoes the forward steps in reverse order, each with the same rounded product, which is
        // what makes the inverse exact.
        std::int64_t t = q + y - fixedProduct(kQ, i);
        const std::int64_t d2 = i - fixedProduct(kI, y - t);
        const std::int64_t b = y - t - fixedProduct(-kDiagonal, d2);
        t -= (kBlue * d2 - kRed * b + 8192) >> 14;
        *p0 = narrow(b + t);
        *p1 = narrow(t);
        *p2 = narrow(d2 + t);
    }
}

void reconstructCmyk(std::int32_t* const* planes, std::size_t width, std::size_t rows,
                     std::ptrdiff_t rowStride, std::int32_t minimum, std::int32_t maximum,
                     bool undercolour) {
    for (std::size_t r = 0; r < rows; ++r) {
        const std::ptrdiff_t base = static_cast<std::ptrdiff_t>(r) * rowStride;
        std::int32_t* c = planes[0] + base;
        std::int32_t* m = planes[1] + base;
        std::int32_t* y = planes[2] + base;
        std::int32_t* k = planes[3] + base;
        for (std::size_t i = 0; i < width; ++i) {
            if (undercolour) {
                // For example, with C 100, M 80, Y 90, K 20 in [0, 255], black is 80 - 20 = 60,
                // which gives C 40, M 20, Y 30 and K 60.
                const std::int32_t black =
                    limit(std::int64_t{std::min({c[i], m[i], y[i]})} - k[i], minimum, maximum);
                k[i] = black;
                c[i] = limit(std::int64_t{c[i]} - black, minimum, maximum);
                m[i] = limit(std::int64_t{m[i]} - black, minimum, maximum);
                y[i] = limit(std::int64_t{y[i]} - black, minimum, maximum);
            } else {
                c[i] = limit(c[i], minimum, maximum);
                m[i] = limit(m[i], minimum, maximum);
                y[i] = limit(y[i], minimum, maximum);
                k[i] = limit(k[i], minimum, maximum);
            }
        }
    }
}

} // namespace Quillmark
