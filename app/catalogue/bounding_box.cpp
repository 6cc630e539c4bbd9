/*
 * Box tests and widening for gathering extents: Contains and Overlaps compare against the stored
 * edges with edges included, and WideningStart followed by repeated Widen calls builds the union
 * of several boxes.
 */
#include "bounding_box.h"

#include <cmath>

CBoundingBox::CBoundingBox(double minX, double minY, double maxX, double maxY)
    : minX(minX), minY(minY), maxX(maxX), maxY(maxY) {}

void CBoundingBox::Set(double newMinX, double newMinY, double newMaxX, double newMaxY) {
    minX = newMinX;
    minY = newMinY;
    maxX = newMaxX;
    maxY = newMaxY;
}

bool CBoundingBox::Contains(double x, double y) const {
    return minX <= x && x <= maxX && minY <= y && y <= maxY;
}

bool CBoundingBox::Overlaps(double otherMinX, double otherMinY, double otherMaxX,
                            double otherMaxY) const {
    // Two boxes are apart only when one lies wholly beyond the other on some axis; for example x
    // ranges [0,1] and [1,2] share the edge x = 1 and so overlap.
    return otherMinX <= maxX && minX <= otherMaxX && otherMinY <= maxY && minY <= otherMaxY;
}

bool CBoundingBox::Overlaps(const CBoundingBox& other) const {
    return Overlaps(other.minX, other.minY, other.maxX, other.maxY);
}

CBoundingBox CBoundingBox::WideningStart() {
    // Any first Widen replaces all four values; a box never widened keeps its minimum above its
    // maximum.
    return {1e35, 1e35, -1e35, -1e35};
}

void CBoundingBox::Widen(double otherMinX, double otherMinY, double otherMaxX, double otherMaxY) {
    if (otherMinX < minX)
        minX = otherMinX;
    if (otherMinY < minY)
        minY = otherMinY;
    if (otherMaxX > maxX)
        maxX = otherMaxX;
    if (otherMaxY > maxY)
        maxY = otherMaxY;
}

bool CBoundingBox::IsFinite() const {
    return std::isfinite(minX) && std::isfinite(minY) && std::isfinite(maxX) && std::isfinite(maxY);
}
