#pragma once

// An axis-aligned rectangle on the map, in map units. The values are stored
// as given, without reordering; a new box is all zeros.
struct CBoundingBox {
    double minX = 0.0;
    double minY = 0.0;
    double maxX = 0.0;
    double maxY = 0.0;

    CBoundingBox() = default;
    CBoundingBox(double minX, double minY, double maxX, double maxY);

    void Set(double minX, double minY, double maxX, double maxY);

    // True when (x, y) lies inside the box, edges included.
    bool Contains(double x, double y) const;

    // True when the two boxes share at least one point, edges included:
    // containment either way, a corner inside, or crossing like a plus sign.
    bool Overlaps(double otherMinX, double otherMinY, double otherMaxX, double otherMaxY) const;
    bool Overlaps(const CBoundingBox& other) const;

    // The starting box for widening: min values 1e35, max values -1e35.
    static CBoundingBox WideningStart();
    // Widens the box: a smaller min or a larger max replaces the current
    // one, each of the four values on its own.
    void Widen(double otherMinX, double otherMinY, double otherMaxX, double otherMaxY);

    // True when all four values are finite numbers.
    bool IsFinite() const;

    bool operator==(const CBoundingBox&) const = default;
};
