/*
 * Implements SupportRectangle's checked operations. Coordinates are computed in 64 bits, each is
 * narrowed with a range check, and the new corners go through validate before they replace the old
 * ones. translate and subtract build a new rectangle and assign it, so both the constructor and
 * operator= validate it; a GeometryException leaves the target unchanged. intersect edits the
 * corners in place, and the free functions apply a member operation to a copy of their argument.
 */
#include "qm_supportRectangle.h"

#include "qm_exception.h"
#include "qm_messageCatalogue.h"

#include <algorithm>
#include <limits>

namespace Quillmark {

namespace {

constexpr MessageCode rectangleFailure = 0x1000167;
constexpr MessageCode invalidCorners = 0x1000169;
constexpr MessageCode differentLevels = 0x100016a;
constexpr MessageCode overflow = 0x100015f;

// Width and height are computed in 64 bits, so corners at the ends of the int32 range cannot wrap.
// A width of 0 (second.x == first.x - 1) passes; -1 or less throws. The corner check runs first,
// so it is the only reason reported when both faults occur.
void validate(const SupportPoint& first, const SupportPoint& second) {
    const char* reason = nullptr;
    if (int64_t(second.x) - first.x + 1 < 0 || int64_t(second.y) - first.y + 1 < 0)
        reason = lookupMessage(invalidCorners);
    else if (first.z != second.z)
        reason = lookupMessage(differentLevels);
    if (reason)
        throw GeometryException(formatMessage(rectangleFailure, reason).c_str());
}

int32_t checkedCoordinate(int64_t value) {
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        throw GeometryException(lookupMessage(overflow));
    return int32_t(value);
}

// point + sign * offset, component by component.
SupportPoint offsetPoint(const SupportPoint& point, const SupportPoint& offset, int sign) {
    // Example: x 2147483000 plus an offset of 1000 gives 2147484000 in 64 bits, which is above the
    // int32 maximum, so this throws before any rectangle is built.
    return {checkedCoordinate(int64_t(point.x) + sign * int64_t(offset.x)),
            checkedCoordinate(int64_t(point.y) + sign * int64_t(offset.y)),
            checkedCoordinate(int64_t(point.z) + sign * int64_t(offset.z))};
}

} // namespace

SupportRectangle::SupportRectangle(const SupportPoint& first, const SupportPoint& second)
    : first_(first), second_(second) {
    validate(first, second);
}

SupportRectangle& SupportRectangle::operator=(const SupportRectangle& other) {
    // Validating before copying leaves *this unchanged when other is invalid.
    validate(other.first_, other.second_);
    first_ = other.first_;
    second_ = other.second_;
    return *this;
}

// Each axis keeps the larger first coordinate and the smaller second one; x 0 to 9 with x 5 to 20
// gives 5 to 9. Levels are not compared. Disjoint ranges such as 0 to 3 with 10 to 20 (width -6)
// become 0 to -1, but a width of exactly 0 is left as computed.
void SupportRectangle::intersect(const SupportRectangle& other) {
    first_.x = std::max(first_.x, other.first_.x);
    first_.y = std::max(first_.y, other.first_.y);
    second_.x = std::min(second_.x, other.second_.x);
    second_.y = std::min(second_.y, other.second_.y);
    if (width() < 0) {
        first_.x = 0;
        second_.x = -1;
    }
    if (height() < 0) {
        first_.y = 1;
        second_.y = 0;
    }
}

void SupportRectangle::translate(const SupportPoint& offset) {
    *this = SupportRectangle(offsetPoint(first_, offset, 1), offsetPoint(second_, offset, 1));
}

void SupportRectangle::subtract(const SupportPoint& offset) {
    subtract(offset, offset);
}

// Different offsets per corner can push the width below 0 or move the corners to different levels;
// the constructor then throws and *this keeps its value.
void SupportRectangle::subtract(const SupportPoint& first, const SupportPoint& second) {
    *this = SupportRectangle(offsetPoint(first_, first, -1), offsetPoint(second_, second, -1));
}

// Middles round toward the first corner: x 2 to 6 (width 5) gives 2 + 2 = 4. Each returned point
// carries the first corner's level, and Anchor::topLeft falls to the default case.
SupportPoint SupportRectangle::anchorPoint(int32_t anchor) const {
    // x0 + w / 2 lies between x0 and x1 for every valid rectangle.
    const auto middleX = int32_t(first_.x + width() / 2);
    const auto middleY = int32_t(first_.y + height() / 2);
    const int32_t z = first_.z;
    switch (anchor) {
    case Anchor::centre:
        return {middleX, middleY, z};
    case Anchor::leftMiddle:
        return {first_.x, middleY, z};
    case Anchor::rightMiddle:
        return {second_.x, middleY, z};
    case Anchor::topMiddle:
        return {middleX, first_.y, z};
    case Anchor::topRight:
        return {second_.x, first_.y, z};
    case Anchor::bottomLeft:
        return {first_.x, second_.y, z};
    case Anchor::bottomMiddle:
        return {middleX, second_.y, z};
    case Anchor::bottomRight:
        return second_;
    default:
        return first_;
    }
}

SupportRectangle intersectRectangles(const SupportRectangle& a, const SupportRectangle& b) {
    SupportRectangle result = a;
    result.intersect(b);
    return result;
}

SupportRectangle translateRectangle(const SupportRectangle& rectangle, const SupportPoint& offset) {
    SupportRectangle result = rectangle;
    result.translate(offset);
    return result;
}

SupportRectangle subtractFromRectangle(const SupportRectangle& rectangle,
                                       const SupportPoint& offset) {
    SupportRectangle result = rectangle;
    result.subtract(offset);
    return result;
}

SupportRectangle subtractFromRectangle(const SupportRectangle& rectangle, const SupportPoint& first,
                                       const SupportPoint& second) {
    SupportRectangle result = rectangle;
    result.subtract(first, second);
    return result;
}

} // namespace Quillmark
