/*
 * Decodes stored 168-byte clip items into the ClipBoundary entries of a ClipBoundaryStore, then
 * points the correlation record at the store's array. readClipBoundaries resets the store to one
 * empty entry per item and decodes each item in turn. Rectangles and polygons become point lists
 * through setPoints, which keeps the points in points_ so the entries can point into them. Curve
 * forms become a shape code with a value list. A polygon's extra points come from the continuation
 * items that follow it, which the loop consumes by advancing its index; the record only receives
 * the array once every item is built.
 */
#include "clip_boundaries.h"

#include "byte_fields.h"
#include "stored_records.h"

#include <algorithm>
#include <new>

namespace correlation {

namespace {

constexpr uint8_t kOutsideFlag = 0;
constexpr uint8_t kInsideFlag = 4;
constexpr uint8_t kContinuationFlag = 6;
// Each item holds 20 doubles, that is 10 value pairs, so one item supplies at most 10 points.
constexpr int16_t kPointsPerItem = 10;

enum StoredKind : uint8_t { RectangleKind, PolygonKind, Curve1Kind, Curve2Kind, Curve3Kind };

struct StoredItem {
    uint8_t kind;
    uint8_t flag;
    int16_t count;
    double values[20];
};

// Bytes 4 to 7 are skipped; the 20 doubles start at offset 8 and end at byte 168, the item size
// the header describes.
StoredItem decodeItem(const uint8_t* bytes) {
    StoredItem item{};
    item.kind = bytes[0];
    item.flag = bytes[1];
    item.count = loadValue<int16_t>(bytes + 2);
    for (int i = 0; i < 20; ++i)
        item.values[i] = loadDouble(bytes + 8 + 8 * i);
    return item;
}

// Takes at most 10 pairs and sets the third coordinate to 0; for example, with wanted 13 only
// pairs 0 to 9 come from this item.
void appendPoints(const StoredItem& item, int16_t wanted, std::vector<ClipPoint>& points) {
    const int16_t taken = std::min(wanted, kPointsPerItem);
    for (int16_t j = 0; j < taken; ++j)
        points.push_back({item.values[2 * j], item.values[2 * j + 1], 0});
}

// Copies the listed values to the start of boundary.values; the callers list at most 7, and the
// remaining values are left as they were.
void setCurve(ClipBoundary& boundary, int32_t shape, std::initializer_list<double> values) {
    boundary.shape = shape;
    std::copy(values.begin(), values.end(), boundary.values);
}

} // namespace

void ClipBoundaryStore::clear() {
    items_.clear();
    points_.clear();
}

// points_ is sized alongside items_ so that every entry has its own list to point into.
void ClipBoundaryStore::reset(size_t count) {
    clear();
    items_.resize(count);
    points_.resize(count);
}

// An empty list gives a null pointer and a count of 0, so an empty polygon carries no points.
void ClipBoundaryStore::setPoints(size_t index, std::vector<ClipPoint> points) {
    points_[index] = std::move(points);
    items_[index].shape = 0;
    items_[index].pointCount = static_cast<int32_t>(points_[index].size());
    items_[index].points = points_[index].empty() ? nullptr : points_[index].data();
}

bool readClipBoundaries(const uint8_t* items, size_t count, ClipBoundaryStore& store,
                        CorrelationRecord& record) {
    // Cleared first so that any failure leaves the record without boundaries.
    record.clipCount = 0;
    record.clipBoundaries = nullptr;
    try {
        store.reset(count);
        for (size_t i = 0; i < count; ++i) {
            const StoredItem item = decodeItem(items + i * kClipItemSize);
            // Items with an unknown flag or kind, including a continuation item not consumed by a
            // polygon, keep the empty entry that reset gave them.
            if ((item.flag != kOutsideFlag && item.flag != kInsideFlag) || item.kind > Curve3Kind)
                continue;
            ClipBoundary& boundary = store.item(i);
            boundary.inside = item.flag == kInsideFlag ? 1 : 0;
            const double* v = item.values; // A, B, C, D, E, F, ...
            switch (item.kind) {
            case RectangleKind:
                // Four corners in order: (A,D), (C,D), (C,B), (A,B).
                store.setPoints(
                    i, {{v[0], v[3], 0}, {v[2], v[3], 0}, {v[2], v[1], 0}, {v[0], v[1], 0}});
                break;
            case PolygonKind: {
                const size_t first = i;
                std::vector<ClipPoint> points;
                // A negative count is treated as zero.
                int16_t remaining = std::max<int16_t>(item.count, 0);
                appendPoints(item, remaining, points);
                // For example, with a count of 25, this item gives 10 points and 15 remain; a
                // continuation with count 10 then supplies 10, and one with count 7 supplies only
                // the 5 still needed.
                remaining = static_cast<int16_t>(remaining - std::min(remaining, kPointsPerItem));
                while (remaining > 0 && i + 1 < count) {
                    const StoredItem next = decodeItem(items + (i + 1) * kClipItemSize);
                    if (next.flag != kContinuationFlag || next.count <= 0)
                        break;
                    // Advancing i here makes the outer loop skip the consumed continuation item,
                    // whose own entry stays empty.
                    ++i;
                    const int16_t supplied = std::min({next.count, kPointsPerItem, remaining});
                    appendPoints(next, supplied, points);
                    remaining = static_cast<int16_t>(remaining - supplied);
                }
                // The points go to the polygon's own index, not to the last continuation it
                // consumed.
                store.setPoints(first, std::move(points));
                break;
            }
            case Curve1Kind:
                // In the curve forms, 0 is inserted as the third value; forms 2 and 3 then list D
                // before C.
                setCurve(boundary, 1, {v[0], v[1], 0, v[2]});
                break;
            case Curve2Kind:
                setCurve(boundary, 2, {v[0], v[1], 0, v[3], v[2]});
                break;
            case Curve3Kind:
                setCurve(boundary, 3, {v[0], v[1], 0, v[3], v[2], v[4], v[5]});
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        // Discards the partly built entries; the record was already emptied at the start.
        store.clear();
        return false;
    }
    // Handed over only after all items are built; store.data() is null when count is 0.
    record.clipCount = static_cast<int32_t>(store.size());
    record.clipBoundaries = store.data();
    return true;
}

} // namespace correlation
