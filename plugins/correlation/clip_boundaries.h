#pragma once

#include "correlation_protocol.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Clip boundaries built from stored 168-byte items: byte kind (0 rectangle,
// 1 polygon, 2 to 4 curve forms), byte flag (0 outside, 4 inside,
// 6 continuation of a polygon), int16 point count, 4 unused bytes, then 20
// doubles A, B, C, ... (little-endian).
namespace correlation {

// The ClipBoundary array one correlation object hands out, with the point
// lists its polygons point to.
class ClipBoundaryStore {
public:
    const ClipBoundary* data() const { return items_.empty() ? nullptr : items_.data(); }
    size_t size() const { return items_.size(); }
    void clear();
    // `count` empty items (shape 0, outside, no points).
    void reset(size_t count);
    ClipBoundary& item(size_t index) { return items_[index]; }
    void setPoints(size_t index, std::vector<ClipPoint> points);

private:
    std::vector<ClipBoundary> items_;
    std::vector<std::vector<ClipPoint>> points_;
};

// Builds one ClipBoundary per stored item (count items at `items`) into the
// store, and hands the array to the record. A polygon takes up to 10 points
// from its item and the rest from the continuation items that follow it,
// whose own entries stay empty; it ends early, with the points it has, at an
// item that is not a continuation, a continuation without points, or the
// end of the items. Items with an unknown kind or flag stay empty. False
// when memory runs out (the record then carries no boundaries).
bool readClipBoundaries(const uint8_t* items, size_t count, ClipBoundaryStore& store,
                        CorrelationRecord& record);

} // namespace correlation
