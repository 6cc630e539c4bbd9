/*
 * Holds an image's four map corners, built from two opposite corners, turned about the first
 * corner, and boxed by their extremes.
 */
#include "corner_quad.h"

#include <cmath>

void CCornerQuad::Clear() {
    points_ = {};
}

void CCornerQuad::SetFromCorners(double x1, double y1, double x2, double y2) {
    points_ = {Point{x1, y1}, Point{x1, y2}, Point{x2, y2}, Point{x2, y1}};
}

void CCornerQuad::Rotate(double angle) {
    // Standard 2D rotation of each corner's offset from p0. Rotating the corners
    // (0,0),(0,1),(2,1),(2,0) by π/2 moves p3 (2,0) to (0,2).
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // Copied before the loop, because p0 is itself updated in place.
    const Point origin = points_[0];
    for (Point& p : points_) {
        const double dx = p.x - origin.x;
        const double dy = p.y - origin.y;
        p = Point{origin.x + c * dx - s * dy, origin.y + s * dx + c * dy};
    }
}

CBoundingBox CCornerQuad::GetBoundingBox() const {
    CBoundingBox box = CBoundingBox::WideningStart();
    // Each corner widens the box as a zero-size box of its own.
    for (const Point& p : points_)
        box.Widen(p.x, p.y, p.x, p.y);
    return box;
}
