#pragma once

// Colour steps of generation-3 images, test side, computed with 64-bit
// products. The decoder turns stored coefficients back with, per image
// transform type: 1 nothing; 4 and 7 rgbToYiqLifting; 10, 13 and 16
// yiqToRgbLifting; 19 a level shift of subband 0 (all bands); 20 the same
// shift on every band but 1 and 2. The forward step of a type is the
// inverse of what the decoder runs: forwardColour / inverseColour below.

#include <cstdint>

namespace mg3test {

// floor((K x v + 8192) / 16384): K x v / 16384 with halves going up.
std::int64_t fixedPointProduct(std::int64_t k, std::int64_t v);

struct Triple {
    std::int32_t c0, c1, c2;
    bool operator==(const Triple&) const = default;
};

// The YIQ-like lifting on (planes 0, 1, 2) and its exact inverse; each is a
// bijection of integer triples, the other undoes it.
Triple rgbToYiqLifting(Triple rgb);
Triple yiqToRgbLifting(Triple yiq);

// 0 for a negative minimum, else -(the largest power of two not above
// maximum), -1 when maximum is 1 or less.
std::int32_t levelShiftFor(std::int32_t minimum, std::int32_t maximum);

// The level shift the decoder adds to subband 0 of band `band`: 0 unless
// the type is 19 or 20 (and 0 for bands 1 and 2 with type 20).
std::int32_t levelShiftOf(int transformType, unsigned band, std::int32_t minimum,
                          std::int32_t maximum);

// True for the types the decoder accepts: 1, 4, 7, 10, 13, 16, 19, 20.
bool knownTransformType(int transformType);
// True for the types that mix bands 0 to 2 (4, 7, 10, 13, 16).
bool mixesBands(int transformType);

// The stored triple of a coefficient triple of any subband (forward), and
// what the decoder makes of a stored triple (inverse), for a type that
// mixes bands; other types leave the triple as it is.
Triple forwardColour(int transformType, Triple t);
Triple inverseColour(int transformType, Triple t);

// CMYK output with undercolour: the decoder writes k = clamp(min(C, M, Y) -
// K) and then clamp(C - k), clamp(M - k), clamp(Y - k). cmykForUndercolour
// gives stored (C, M, Y, K) that rebuild the in-range samples (c, m, y, k)
// exactly; reconstructCmyk is that rebuild (with undercolour clear it only
// clamps).
struct Quad {
    std::int32_t c, m, y, k;
    bool operator==(const Quad&) const = default;
};
Quad cmykForUndercolour(Quad cmyk);
Quad reconstructCmyk(Quad stored, std::int32_t minimum, std::int32_t maximum, bool undercolour);

} // namespace mg3test
