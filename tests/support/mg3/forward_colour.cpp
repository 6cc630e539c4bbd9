/*
 * Integer colour liftings, level shifts and CMYK undercolour steps for the test-side pyramid
 * builder. All arithmetic runs in 64 bits, and each stored result passes through toCoefficient, so
 * a value outside the signed 32-bit range throws std::overflow_error. forwardColour and
 * inverseColour use the same two liftings in opposite roles, and types other than 4, 7, 10, 13 and
 * 16 pass triples through unchanged.
 */
#include "forward_colour.h"

#include "forward_wavelet.h"

#include <algorithm>

namespace mg3test {

namespace {

// Quotient rounded toward minus infinity. C++ division truncates toward zero, so a nonzero
// remainder with operands of opposite sign steps the quotient down: -3 / 2 gives -1, corrected to
// -2.
std::int64_t floorDiv(std::int64_t n, std::int64_t d) {
    std::int64_t q = n / d;
    if (n % d != 0 && (n < 0) != (d < 0))
        --q;
    return q;
}

std::int32_t clampTo(std::int64_t v, std::int32_t minimum, std::int32_t maximum) {
    if (std::max<std::int64_t>(minimum, v) >= maximum)
        return maximum;
    if (v < minimum)
        return minimum;
    return static_cast<std::int32_t>(v);
}

} // namespace

// Example: k = 8192, v = 3 gives floor((24576 + 8192) / 16384) = 2, which is 1.5 rounded up;
// floorDiv keeps this rounding for negative products too.
std::int64_t fixedPointProduct(std::int64_t k, std::int64_t v) {
    return floorDiv(k * v + 8192, 16384);
}

Triple rgbToYiqLifting(Triple rgb) {
    // The differences of c0 and c2 from c1 are lifted in turn, each step adding a rounded product
    // of values already fixed. yiqToRgbLifting recomputes the same products and subtracts them in
    // reverse order.
    const std::int64_t d0 = std::int64_t{rgb.c0} - rgb.c1;
    std::int64_t d2 = std::int64_t{rgb.c2} - rgb.c1;
    std::int64_t t = rgb.c1;
    const std::int64_t d = d0 + fixedPointProduct(-22640, d2);
    t += floorDiv(24279 * d2 - 11469 * d0 + 8192, 16384);
    const std::int64_t c = d + t;
    d2 += fixedPointProduct(19309, d);
    t += fixedPointProduct(19637, d2) - c;
    return {toCoefficient(c), toCoefficient(d2), toCoefficient(t)};
}

Triple yiqToRgbLifting(Triple yiq) {
    // Zero maps to zero through the full computation as well; the early return only skips the
    // arithmetic.
    if (yiq.c0 == 0 && yiq.c1 == 0 && yiq.c2 == 0)
        return yiq;
    const std::int64_t p0 = yiq.c0, p1 = yiq.c1, p2 = yiq.c2;
    std::int64_t t = p2 + p0 - fixedPointProduct(19637, p1);
    const std::int64_t d2 = p1 - fixedPointProduct(19309, p0 - t);
    const std::int64_t b = p0 - t - fixedPointProduct(-22640, d2);
    t -= floorDiv(24279 * d2 - 11469 * b + 8192, 16384);
    return {toCoefficient(b + t), toCoefficient(t), toCoefficient(d2 + t)};
}

std::int32_t levelShiftFor(std::int32_t minimum, std::int32_t maximum) {
    if (minimum < 0)
        return 0;
    // Doubles -1 once per halving of maximum: 255 halves seven times down to 1, giving -128.
    std::int32_t r = -1;
    while (maximum > 1) {
        r *= 2;
        maximum >>= 1;
    }
    return r;
}

std::int32_t levelShiftOf(int transformType, unsigned band, std::int32_t minimum,
                          std::int32_t maximum) {
    if (transformType != 19 && transformType != 20)
        return 0;
    if (transformType == 20 && (band == 1 || band == 2))
        return 0;
    return -levelShiftFor(minimum, maximum);
}

bool knownTransformType(int t) {
    return t == 1 || t == 19 || t == 20 || mixesBands(t);
}

bool mixesBands(int t) {
    return t == 4 || t == 7 || t == 10 || t == 13 || t == 16;
}

Triple forwardColour(int transformType, Triple t) {
    if (transformType == 4 || transformType == 7)
        return yiqToRgbLifting(t);
    if (transformType == 10 || transformType == 13 || transformType == 16)
        return rgbToYiqLifting(t);
    return t;
}

Triple inverseColour(int transformType, Triple t) {
    if (transformType == 4 || transformType == 7)
        return rgbToYiqLifting(t);
    if (transformType == 10 || transformType == 13 || transformType == 16)
        return yiqToRgbLifting(t);
    return t;
}

// Example: (c, m, y, k) = (10, 20, 30, 5) stores (15, 25, 35, 10); reconstructCmyk then gets k =
// 15 - 10 = 5 and c = 15 - 5 = 10.
Quad cmykForUndercolour(Quad s) {
    const std::int64_t c = std::int64_t{s.c} + s.k, m = std::int64_t{s.m} + s.k,
                       y = std::int64_t{s.y} + s.k;
    return {toCoefficient(c), toCoefficient(m), toCoefficient(y),
            toCoefficient(std::min({c, m, y}) - s.k)};
}

Quad reconstructCmyk(Quad s, std::int32_t minimum, std::int32_t maximum, bool undercolour) {
    if (!undercolour)
        return {clampTo(s.c, minimum, maximum), clampTo(s.m, minimum, maximum),
                clampTo(s.y, minimum, maximum), clampTo(s.k, minimum, maximum)};
    const std::int32_t k = clampTo(std::int64_t{std::min({s.c, s.m, s.y})} - s.k, minimum, maximum);
    return {clampTo(std::int64_t{s.c} - k, minimum, maximum),
            clampTo(std::int64_t{s.m} - k, minimum, maximum),
            clampTo(std::int64_t{s.y} - k, minimum, maximum), k};
}

} // namespace mg3test
