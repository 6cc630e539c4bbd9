#pragma once

#include "qm_dimensions.h"
#include "qm_plainRectangle.h"

#include <cstdint>

namespace Quillmark {

// Resolution levels: level 0 is full size, level L > 0 divides each side by
// 2^L rounding up, a negative level multiplies it by 2^-L. All arithmetic is
// 64-bit; a result that does not fit in 32 bits throws GeometryException.

// n at the given level; a negative n gives the negated result for -n.
int32_t scaleToLevel(int32_t n, int32_t level);

Dimensions dimensionsAtLevel(const Dimensions& dimensions, int32_t level);

// Intersects rectangle with bounds in place; an empty x or y range becomes
// 0 to -1.
void clipRectangle(PlainRectangle& rectangle, const PlainRectangle& bounds);

// Maps a rectangle given at level (level - change) to level, for an image of
// the given full-size dimensions. From a coarser level (change < 0) the
// rectangle is magnified and a right or bottom edge on the image's edge stays
// on it; from a finer level (change > 0) it is reduced, covering every pixel
// the finer one touched, and clipped to the image.
PlainRectangle regionAtLevel(const PlainRectangle& rectangle, int32_t change,
                             const Dimensions& imageDimensions, int32_t level);

} // namespace Quillmark
