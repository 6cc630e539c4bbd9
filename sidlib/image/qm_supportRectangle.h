#pragma once

#include "qm_supportPoint.h"

#include <cstdint>

namespace Quillmark {

// Anchor codes: the point of a rectangle that an operation keeps in place.
namespace Anchor {
inline constexpr int32_t centre = 1;
inline constexpr int32_t leftMiddle = 2;
inline constexpr int32_t rightMiddle = 3;
inline constexpr int32_t topLeft = 4;
inline constexpr int32_t topMiddle = 5;
inline constexpr int32_t topRight = 6;
inline constexpr int32_t bottomLeft = 7;
inline constexpr int32_t bottomMiddle = 8;
inline constexpr int32_t bottomRight = 9;
} // namespace Anchor

// An inclusive pixel rectangle on one resolution level. Width and height are
// never negative; a width or height of 0 makes an empty rectangle, kept in
// the normal forms x 0 to -1 and y 1 to 0. Every operation that would leave
// an invalid rectangle throws GeometryException and changes nothing.
class SupportRectangle {
public:
    // The empty rectangle: x 0 to -1, y 1 to 0, level 0.
    SupportRectangle() = default;
    // Throws GeometryException when the corners give a negative width or
    // height, or lie on different levels.
    SupportRectangle(const SupportPoint& first, const SupportPoint& second);
    SupportRectangle(const SupportRectangle&) = default;
    SupportRectangle& operator=(const SupportRectangle& other);

    const SupportPoint& firstCorner() const { return first_; }
    const SupportPoint& secondCorner() const { return second_; }
    int32_t x0() const { return first_.x; }
    int32_t y0() const { return first_.y; }
    int32_t x1() const { return second_.x; }
    int32_t y1() const { return second_.y; }
    int32_t level() const { return first_.z; }
    int64_t width() const { return int64_t(second_.x) - first_.x + 1; }
    int64_t height() const { return int64_t(second_.y) - first_.y + 1; }
    bool isEmpty() const { return width() == 0 || height() == 0; }

    // Keeps the part that lies inside other as well; the level is kept.
    void intersect(const SupportRectangle& other);
    // Adds the point to both corners.
    void translate(const SupportPoint& offset);
    // Subtracts the point from both corners.
    void subtract(const SupportPoint& offset);
    // Subtracts first from the first corner and second from the second.
    void subtract(const SupportPoint& first, const SupportPoint& second);

    // The point named by an anchor code; unknown codes give the top-left.
    SupportPoint anchorPoint(int32_t anchor) const;

    bool operator==(const SupportRectangle&) const = default;

private:
    SupportPoint first_{0, 1, 0};
    SupportPoint second_{-1, 0, 0};
};

SupportRectangle intersectRectangles(const SupportRectangle& a, const SupportRectangle& b);
SupportRectangle translateRectangle(const SupportRectangle& rectangle, const SupportPoint& offset);
SupportRectangle subtractFromRectangle(const SupportRectangle& rectangle,
                                       const SupportPoint& offset);
SupportRectangle subtractFromRectangle(const SupportRectangle& rectangle, const SupportPoint& first,
                                       const SupportPoint& second);

} // namespace Quillmark
