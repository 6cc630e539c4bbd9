#pragma once

#include "bounding_box.h"

#include <array>

// The footprint of an image on the map: four corners p0 to p3 in map units.
// A new quad is all zeros.
class CCornerQuad {
public:
    struct Point {
        double x = 0.0;
        double y = 0.0;
        bool operator==(const Point&) const = default;
    };

    void Clear();

    // p0 = (x1, y1), p1 = (x1, y2), p2 = (x2, y2), p3 = (x2, y1): with the
    // lower-left and upper-right corners given, lower-left, upper-left,
    // upper-right, lower-right.
    void SetFromCorners(double x1, double y1, double x2, double y2);

    // Turns every corner about p0 by angle radians, counter-clockwise when
    // y grows upwards. p0 stays where it is.
    void Rotate(double angle);

    // The smallest box holding all four corners.
    CBoundingBox GetBoundingBox() const;

    const Point& operator[](int index) const { return points_[index]; }
    Point& operator[](int index) { return points_[index]; }

private:
    std::array<Point, 4> points_{};
};
