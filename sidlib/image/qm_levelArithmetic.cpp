/*
 * 64-bit helpers do the level arithmetic, and checkedResult narrows their results to 32 bits or
 * throws. scaleToLevel64 divides by 2^level rounding up away from zero, or multiplies for negative
 * levels. regionAtLevel uses the same helpers to move a rectangle between two levels, fixing edges
 * when magnifying and clipping when reducing.
 */
#include "qm_levelArithmetic.h"

#include "qm_exception.h"
#include "qm_messageCatalogue.h"

#include <algorithm>
#include <limits>

namespace Quillmark {

namespace {

constexpr MessageCode sizeOutOfRange = 0x1000011;
// Coordinates have at most 33 significant bits, so shifting right by 62 or
// more gives the same result as any longer shift.
constexpr int64_t longestRightShift = 62;

int32_t checkedResult(int64_t value) {
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        throw GeometryException(lookupMessage(sizeOutOfRange));
    return int32_t(value);
}

// value * 2^shift for a 32-bit value; shifts of 32 or more never fit.
int64_t magnify(int64_t value, int64_t shift) {
    // Zero stays zero at any magnification, so a huge shift does not throw for it.
    if (value == 0)
        return 0;
    if (shift >= 32)
        throw GeometryException(lookupMessage(sizeOutOfRange));
    return value * (int64_t(1) << shift);
}

int64_t floorShift(int64_t value, int64_t shift) {
    // Right shift of a negative value floors in C++20, so -3 shifted by 1 gives -2; capping the
    // shift also avoids shifts of 64 or more, which are undefined.
    return value >> std::min(shift, longestRightShift);
}

int64_t ceilingShift(int64_t value, int64_t shift) {
    shift = std::min(shift, longestRightShift);
    // For x1 = 7 and a shift of 2 this gives (7 + 3) >> 2 = 2.
    return (value + (int64_t(1) << shift) - 1) >> shift;
}

int64_t scaleToLevel64(int64_t n, int64_t level) {
    if (n == 0)
        return 0;
    if (n < 0)
        return -scaleToLevel64(-n, level);
    if (level > 0)
        return floorShift(n - 1, level) + 1;
    return magnify(n, -level);
}

} // namespace

int32_t scaleToLevel(int32_t n, int32_t level) {
    return checkedResult(scaleToLevel64(n, level));
}

Dimensions dimensionsAtLevel(const Dimensions& dimensions, int32_t level) {
    return {scaleToLevel(dimensions.width(), level), scaleToLevel(dimensions.height(), level)};
}

void clipRectangle(PlainRectangle& rectangle, const PlainRectangle& bounds) {
    rectangle.x0 = std::max(rectangle.x0, bounds.x0);
    rectangle.y0 = std::max(rectangle.y0, bounds.y0);
    rectangle.x1 = std::min(rectangle.x1, bounds.x1);
    rectangle.y1 = std::min(rectangle.y1, bounds.y1);
    // Differences are taken in 64 bits so extreme coordinates cannot overflow; a range with x1 one
    // below x0 is already empty and kept as it is.
    if (int64_t(rectangle.x1) - rectangle.x0 + 1 < 0) {
        rectangle.x0 = 0;
        rectangle.x1 = -1;
    }
    if (int64_t(rectangle.y1) - rectangle.y0 + 1 < 0) {
        rectangle.y0 = 0;
        rectangle.y1 = -1;
    }
}

PlainRectangle regionAtLevel(const PlainRectangle& rectangle, int32_t change,
                             const Dimensions& imageDimensions, int32_t level) {
    const Dimensions atLevel = dimensionsAtLevel(imageDimensions, level);
    if (change < 0) {
        const int64_t shift = -int64_t(change);
        // The rectangle's own level is level - change, which is level plus shift.
        const int64_t coarserLevel = int64_t(level) + shift;
        const auto edge = [&](int32_t last, int32_t imageSize, int32_t sizeAtLevel) {
            // A last pixel on the image's edge at the coarser level maps to the last pixel at this
            // level. For width 6, level 0 and change -1, the coarser width is 3, so x1 = 2 gives 5
            // rather than 2 times 2, which is 4.
            if (int64_t(last) + 1 == scaleToLevel64(imageSize, coarserLevel))
                return int64_t(sizeAtLevel) - 1;
            return magnify(last, shift);
        };
        return {checkedResult(magnify(rectangle.x0, shift)),
                checkedResult(magnify(rectangle.y0, shift)),
                checkedResult(edge(rectangle.x1, imageDimensions.width(), atLevel.width())),
                checkedResult(edge(rectangle.y1, imageDimensions.height(), atLevel.height()))};
    }
    if (change > 0) {
        PlainRectangle reduced{checkedResult(floorShift(rectangle.x0, change)),
                               checkedResult(floorShift(rectangle.y0, change)),
                               checkedResult(ceilingShift(rectangle.x1, change)),
                               checkedResult(ceilingShift(rectangle.y1, change))};
        // Reduction can round past the image, for example an edge of 7 becoming 2 when the reduced
        // width is 2, so the result is clipped to the image at this level.
        clipRectangle(reduced, {0, 0, atLevel.width() - 1, atLevel.height() - 1});
        return reduced;
    }
    // With no change the rectangle is returned unmodified and unclipped.
    return rectangle;
}

} // namespace Quillmark
