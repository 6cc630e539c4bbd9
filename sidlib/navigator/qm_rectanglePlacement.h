#pragma once

#include "qm_dimensions.h"
#include "qm_supportRectangle.h"

#include <cstdint>

namespace Quillmark {

// Placing a region on its level: all arithmetic is 64-bit, and a corner
// that does not fit in 32 bits throws GeometryException "Overflow
// exception." with nothing changed.

// The rectangle of the size whose top-left corner is (x0, y0) on the level.
SupportRectangle placeRectangle(int64_t x0, int64_t y0, const Dimensions& size, int32_t level);

// The rectangle moved, keeping its size, so that its anchor point (anchor
// codes 1 to 9) lies at (x, y).
SupportRectangle moveAnchorTo(const SupportRectangle& rectangle, int64_t x, int64_t y,
                              int32_t anchor);

// The rectangle resized about an anchor: anchors on the left or top edge
// keep that edge, anchors on the right or bottom edge keep that one, the
// middle anchors centre the new size on the old centre (x0 + width / 2),
// the new x0 being trunc(centre - new width / 2), and y alike. Unknown codes
// keep the top-left corner. An unchanged size changes nothing.
SupportRectangle resizeAboutAnchor(const SupportRectangle& rectangle, const Dimensions& size,
                                   int32_t anchor);

} // namespace Quillmark
