/*
 * Computes new corners in 64-bit arithmetic and narrows each through checkedCoordinate, which
 * throws before any rectangle is built. Resizing maps the anchor to a placement per axis, derives
 * the new first coordinate from the old range, and builds the rectangle from it with
 * placeRectangle.
 */
#include "qm_rectanglePlacement.h"

#include "qm_exception.h"
#include "qm_messageCatalogue.h"

#include <cmath>
#include <limits>

namespace Quillmark {

namespace {

constexpr MessageCode overflow = 0x100015f;

int32_t checkedCoordinate(int64_t value) {
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        throw GeometryException(lookupMessage(overflow));
    return int32_t(value);
}

enum class Placement { keepFirst, centre, keepLast };

// Where an anchor puts the new first coordinate along x or y.
Placement horizontal(int32_t anchor) {
    switch (anchor) {
    case Anchor::centre:
    case Anchor::topMiddle:
    case Anchor::bottomMiddle:
        return Placement::centre;
    case Anchor::rightMiddle:
    case Anchor::topRight:
    case Anchor::bottomRight:
        return Placement::keepLast;
    default:
        return Placement::keepFirst;
    }
}

Placement vertical(int32_t anchor) {
    switch (anchor) {
    case Anchor::centre:
    case Anchor::leftMiddle:
    case Anchor::rightMiddle:
        return Placement::centre;
    case Anchor::bottomLeft:
    case Anchor::bottomMiddle:
    case Anchor::bottomRight:
        return Placement::keepLast;
    default:
        return Placement::keepFirst;
    }
}

// The new first coordinate of a range first..last resized to size.
int64_t resizedFirst(int32_t first, int32_t last, int64_t size, Placement placement) {
    switch (placement) {
    case Placement::centre: {
        // For 10..14 resized to 3 the centre is 10 + 5 / 2 = 12 and the new first trunc(10.5) =
        // 10, giving 10..12; truncation is toward zero, so centre 0 with size 3 gives -1.
        const int64_t centre = first + (int64_t(last) - first + 1) / 2;
        return int64_t(std::trunc(double(centre) - double(size) / 2));
    }
    case Placement::keepLast:
        // For 10..14 resized to 3 this gives 12..14.
        return int64_t(last) - size + 1;
    default:
        return first;
    }
}

} // namespace

// The last corner is first + size - 1, so a zero width gives x1 = x0 - 1.
SupportRectangle placeRectangle(int64_t x0, int64_t y0, const Dimensions& size, int32_t level) {
    return SupportRectangle(SupportPoint(checkedCoordinate(x0), checkedCoordinate(y0), level),
                            SupportPoint(checkedCoordinate(x0 + size.width() - 1),
                                         checkedCoordinate(y0 + size.height() - 1), level));
}

SupportRectangle moveAnchorTo(const SupportRectangle& rectangle, int64_t x, int64_t y,
                              int32_t anchor) {
    const SupportPoint point = rectangle.anchorPoint(anchor);
    // Both corners shift by the same amount, keeping the size.
    return SupportRectangle(
        SupportPoint(checkedCoordinate(rectangle.x0() + (x - point.x)),
                     checkedCoordinate(rectangle.y0() + (y - point.y)), rectangle.level()),
        SupportPoint(checkedCoordinate(rectangle.x1() + (x - point.x)),
                     checkedCoordinate(rectangle.y1() + (y - point.y)), rectangle.level()));
}

SupportRectangle resizeAboutAnchor(const SupportRectangle& rectangle, const Dimensions& size,
                                   int32_t anchor) {
    // Returning early matters: re-placing a centred range of the same size would move it, as
    // 10..14 would become 9..13 by truncation.
    if (rectangle.width() == size.width() && rectangle.height() == size.height())
        return rectangle;
    return placeRectangle(
        resizedFirst(rectangle.x0(), rectangle.x1(), size.width(), horizontal(anchor)),
        resizedFirst(rectangle.y0(), rectangle.y1(), size.height(), vertical(anchor)), size,
        rectangle.level());
}

} // namespace Quillmark
