/*
 * Builds, combines and synthesises trees of Subband nodes. newTree derives the full size and gain
 * at the requested level, build creates four children per node recursively, the low-low one a
 * level deeper and the other three as leaves, each with its parent's rectangle widened by the
 * filter reach, and numberLeaves gives each leaf its index. intersect and difference make trees of
 * the same shape covering the rows two trees share or the rows of one below the other, and copy
 * places leaf samples into a tree of the same shape. synthesize merges bottom-up through merge2,
 * which runs mg2Synthesize97 vertically and then horizontally and frees the children.
 */
#include "mg2_subband.h"

#include "mg2_lifting97.h"
#include "qm_exception.h"
#include "qm_messageCatalogue.h"
#include "qm_processCallbacks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Quillmark {
namespace {

namespace Code {
constexpr MessageCode invalidSupport = 0x1000018;
constexpr MessageCode scaleAboveLevels = 0x1000019;
constexpr MessageCode copyShape = 0x100001a;
constexpr MessageCode copyPlace = 0x100001b;
constexpr MessageCode copyBands = 0x100001c;
constexpr MessageCode mergeLeftColumns = 0x100001d;
constexpr MessageCode mergeLeftPass = 0x100001e;
constexpr MessageCode mergeRightColumns = 0x100001f;
constexpr MessageCode mergeRightPass = 0x1000020;
constexpr MessageCode mergeRows = 0x1000021;
constexpr MessageCode intersectBands = 0x1000024;
constexpr MessageCode intersectShape = 0x1000025;
constexpr MessageCode intersectMiss = 0x1000026;
constexpr MessageCode differenceRows = 0x1000029;
constexpr MessageCode differenceBands = 0x100002a;
constexpr MessageCode differenceShape = 0x100002b;
constexpr MessageCode scaleOutOfRange = 0x100002c;
} // namespace Code

// Mismatches between trees throw Exception; bad construction inputs throw InvalidArgumentException
// through failArgument.
[[noreturn]] void fail(MessageCode code) {
    throw Exception(lookupMessage(code));
}

[[noreturn]] void failArgument(MessageCode code) {
    throw InvalidArgumentException(lookupMessage(code));
}

// Division by 2 rounding toward minus infinity: -3 gives -2, where -3 / 2 gives -1.
int64_t floorHalf(int64_t v) {
    return v >= 0 ? v / 2 : -((-v + 1) / 2);
}

// A child's range along one axis: the parent's range mapped through the
// filter reach (margin 3 low-pass, 5 high-pass), at least 5 long, clamped.
void childRange(int64_t start, int64_t end, int64_t margin, int64_t full, int32_t& outStart,
                int32_t& outEnd) {
    // Example with margin 3 and parent positions 10 .. 20: first is floorHalf(8) = 4 and last 23 /
    // 2 = 11, so the child covers 4 .. 11. With margin 5 and start 0, first is -2 and is clamped
    // to 0.
    int64_t first = floorHalf(start - margin + 1); // ceil((start - margin) / 2)
    int64_t last = (end + 3) / 2;
    // A range shorter than 5 is stretched at its end before clamping.
    if (last < first + 4)
        last = first + 4;
    outStart = int32_t(std::max<int64_t>(first, 0));
    outEnd = int32_t(std::min<int64_t>(last, full - 1));
}

// The side of a child: the parent's halved, rounding up for the low-pass
// half (in 64 bits: a side may be 2^31 - 1).
int32_t halfSide(int32_t side, int high) {
    // Example: side 5 gives 3 low-pass and 2 high-pass; side 1 gives a high-pass side of 0.
    return int32_t(high ? side / 2 : (int64_t(side) + 1) / 2);
}

void stopWhenAsked(QM_ProcessCallbacks* callbacks) {
    if (callbacks && callbacks->isInterrupted())
        throw Interrupt();
}

bool sameColumns(const Subband& a, const Subband& b) {
    return a.x0() == b.x0() && a.x1() == b.x1();
}

} // namespace

Subband::Subband(int32_t bands, int32_t levels, int32_t fullWidth, int32_t fullHeight, float gain,
                 int32_t level, bool magnified, Subband* parent)
    : Array2D(bands), fullWidth_(fullWidth), fullHeight_(fullHeight), gain_(gain), parent_(parent),
      magnified_(magnified), level_(level), levels_(levels) {}

void Subband::setRectangle(const PlainRectangle& r) {
    // Any planes held are dropped before the node takes the new rectangle and size.
    releasePlanes();
    hasRectangle_ = true;
    x0_ = r.x0;
    x1_ = r.x1;
    y0_ = r.y0;
    y1_ = r.y1;
    setSize(r.x1 - r.x0 + 1, r.y1 - r.y0 + 1);
}

void Subband::copyAttributes(const Subband& from) {
    // Only the leaf index is carried into nodes built by intersect and difference.
    leafIndex_ = from.leafIndex_;
}

std::unique_ptr<Subband> Subband::newTree(int32_t imageWidth, int32_t imageHeight, int32_t bands,
                                          int32_t levels, const PlainRectangle& rectangle,
                                          int32_t level) {
    int64_t width = imageWidth;
    int64_t height = imageHeight;
    float gain = 1.0f;
    // Reduced levels halve the size with the ceiling and multiply the gain by kMG2RootGain per
    // level, at most 64 times; magnified levels double the size, throwing past 32 bits, and take
    // kMG2MagnifiedRootGain to the power of the negative level. Example: 5 x 3 at level 2 becomes
    // 2 x 1.
    if (level >= 0) {
        for (int32_t i = 0; i < level && i < 64; ++i) {
            width = (width + 1) / 2;
            height = (height + 1) / 2;
            gain *= kMG2RootGain;
        }
    } else {
        constexpr int64_t limit = std::numeric_limits<int32_t>::max();
        for (int32_t i = 0; i > level; --i) {
            width *= 2;
            height *= 2;
            if (width > limit || height > limit)
                failArgument(Code::scaleOutOfRange);
        }
        gain = float(std::pow(kMG2MagnifiedRootGain, double(level)));
    }
    std::unique_ptr<Subband> root = build(bands, levels, int32_t(width), int32_t(height), gain,
                                          rectangle, level, level < 0, nullptr);
    root->numberLeaves();
    return root;
}

std::unique_ptr<Subband> Subband::build(int32_t bands, int32_t levels, int32_t fullWidth,
                                        int32_t fullHeight, float gain, const PlainRectangle& r,
                                        int32_t level, bool magnified, Subband* parent) {
    // The rectangle must be non-empty and lie inside the node's full size.
    if (r.x0 < 0 || r.y0 < 0 || r.x1 >= fullWidth || r.y1 >= fullHeight || r.x1 < r.x0 ||
        r.y1 < r.y0)
        failArgument(Code::invalidSupport);
    // Magnified trees may start at negative levels; others must start between 0 and levels.
    if (magnified && level > levels)
        failArgument(Code::scaleAboveLevels);
    if (!magnified && (level < 0 || level > levels))
        failArgument(Code::scaleOutOfRange);
    auto node = std::make_unique<Subband>(bands, levels, fullWidth, fullHeight, gain, level,
                                          magnified, parent);
    node->setRectangle(r);
    // A node at the last level is a leaf and ends the recursion.
    if (level == levels)
        return node;
    // h picks the horizontal high-pass half and v the vertical one; only the low-low child goes a
    // level deeper, the other three are leaves at level levels. Each child's gain is the parent's
    // times the low or high gain of both axes.
    for (int h = 0; h < 2; ++h) {
        for (int v = 0; v < 2; ++v) {
            const int32_t childWidth = halfSide(fullWidth, h);
            const int32_t childHeight = halfSide(fullHeight, v);
            const float childGain = float(double(gain) * (h ? kMG2HighGain : kMG2LowGain) *
                                          (v ? kMG2HighGain : kMG2LowGain));
            const int32_t childLevel = (h == 0 && v == 0) ? level + 1 : levels;
            std::unique_ptr<Subband> child;
            // Such a child gets no rectangle, so it holds no planes and merge2 treats its half as
            // empty.
            if (childWidth == 0 || childHeight == 0) {
                // A high-pass half of a one-sample side: nothing to hold.
                child = std::make_unique<Subband>(bands, levels, childWidth, childHeight, childGain,
                                                  levels, magnified, node.get());
            } else {
                PlainRectangle c;
                // Each axis takes margin 5 for its high-pass half and 3 for its low-pass half.
                childRange(r.x0, r.x1, h ? 5 : 3, childWidth, c.x0, c.x1);
                childRange(r.y0, r.y1, v ? 5 : 3, childHeight, c.y0, c.y1);
                child = build(bands, levels, childWidth, childHeight, childGain, c, childLevel,
                              magnified, node.get());
            }
            node->children_[std::size_t(h)][std::size_t(v)] = std::move(child);
        }
    }
    return node;
}

void Subband::numberLeaves() {
    // Leaf 0 is the deepest low-low leaf; the siblings of the node at level
    // q are 1 + 3 (L - 1 - q) onwards, HL, LH, HH.
    Subband* node = this;
    while (!node->isLeaf()) {
        // Example with levels 3 and a root at level 0: the root's HL, LH and HH get 7, 8 and 9,
        // the next node's 4, 5 and 6, the one after 1, 2 and 3, and the deepest low-low 0.
        const int32_t first = 1 + 3 * (node->levels_ - 1 - node->level_);
        node->child(1, 0)->leafIndex_ = first;
        node->child(0, 1)->leafIndex_ = first + 1;
        node->child(1, 1)->leafIndex_ = first + 2;
        node = node->child(0, 0);
    }
    node->leafIndex_ = 0;
}

void Subband::collectLeaves(std::vector<Subband*>& out) {
    if (isLeaf()) {
        out.push_back(this);
        return;
    }
    for (auto& column : children_)
        for (auto& c : column)
            c->collectLeaves(out);
}

std::vector<Subband*> Subband::leaves() {
    std::vector<Subband*> out;
    collectLeaves(out);
    // Sorting by index makes the order independent of the recursion, which visits children column
    // by column.
    std::sort(out.begin(), out.end(),
              [](const Subband* a, const Subband* b) { return a->leafIndex_ < b->leafIndex_; });
    return out;
}

Subband* Subband::deepestLowLow() {
    Subband* node = this;
    while (!node->isLeaf())
        node = node->child(0, 0);
    return node;
}

void Subband::synthesize(QM_ProcessCallbacks* callbacks) {
    if (isLeaf())
        return;
    // Children are synthesised first, so each merge reads finished planes; a node without a
    // rectangle merges nothing. The children are freed afterwards, so only the root's planes
    // remain and the tree cannot be synthesised again.
    for (auto& column : children_)
        for (auto& c : column)
            c->synthesize(callbacks);
    if (hasRectangle_)
        merge2(*this, callbacks);
    for (auto& column : children_)
        for (auto& c : column)
            c.reset();
}

void merge2(Subband& node, QM_ProcessCallbacks* callbacks) {
    Subband* lowLow = node.child(0, 0);
    Subband* highLow = node.child(1, 0);
    Subband* lowHigh = node.child(0, 1);
    Subband* highHigh = node.child(1, 1);
    // Nothing is merged without a low-low child.
    if (!lowLow)
        return;
    // Each vertical pass treats its two children as one set of columns, so low-low and low-high,
    // and high-low and high-high, must cover the same columns.
    if (lowLow->hasRectangle() && lowHigh->hasRectangle() && !sameColumns(*lowLow, *lowHigh))
        fail(Code::mergeLeftColumns);
    if (highLow->hasRectangle() && highHigh->hasRectangle() && !sameColumns(*highLow, *highHigh))
        fail(Code::mergeRightColumns);
    node.allocatePlanes(false); // the horizontal pass writes every sample

    const int64_t rows = node.height();
    // A band without a rectangle or plane gives an empty window, so any sample a pass needs from
    // it throws that pass's message.
    const auto window = [](const Subband& band, int32_t b, bool vertical) {
        MG2SampleWindow w;
        if (!band.hasRectangle() || !band.plane(b))
            return w;
        w.data = band.plane(b);
        w.first = vertical ? band.y0() : band.x0();
        w.count = vertical ? band.height() : band.width();
        w.stride = vertical ? band.rowStride() : 1;
        return w;
    };
    std::vector<float> scratch;
    // Vertical passes: every column of a half at once, row vector by row
    // vector, into planes as wide as the half and as high as the node; the
    // passes write every sample of them.
    const int64_t leftWidth = lowLow->hasRectangle() ? lowLow->width() : 0;
    const int64_t rightWidth = highLow->hasRectangle() ? highLow->width() : 0;
    // One block holds the left half, leftWidth x rows floats, and right after it the right half.
    const std::unique_ptr<float[]> halves(new float[std::size_t((leftWidth + rightWidth) * rows)]);
    float* const left = halves.get();
    float* const right = halves.get() + leftWidth * rows;
    for (int32_t b = 0; b < node.bandCount(); ++b) {
        // Each vertical pass rebuilds the node's rows y0 .. y1 for all columns of a half at once,
        // with leftWidth floats per row vector.
        if (leftWidth > 0)
            mg2Synthesize97(window(*lowLow, b, true), window(*lowHigh, b, true), node.fullHeight(),
                            node.y0(), node.y1(), leftWidth, left, leftWidth, Code::mergeLeftPass,
                            scratch);
        // Interruption is checked after each pass, so between bands and between rows.
        stopWhenAsked(callbacks);
        if (rightWidth > 0)
            mg2Synthesize97(window(*highLow, b, true), window(*highHigh, b, true),
                            node.fullHeight(), node.y0(), node.y1(), rightWidth, right, rightWidth,
                            Code::mergeRightPass, scratch);
        stopWhenAsked(callbacks);
        // Horizontal pass, row by row.
        for (int64_t r = 0; r < rows; ++r) {
            // Row r of each half becomes a low-pass and a high-pass window indexed from that
            // half's first column; an empty half gives an empty window.
            MG2SampleWindow low{leftWidth ? left + r * leftWidth : nullptr,
                                leftWidth ? lowLow->x0() : 0, leftWidth, 1};
            MG2SampleWindow high{rightWidth ? right + r * rightWidth : nullptr,
                                 rightWidth ? highLow->x0() : 0, rightWidth, 1};
            // The row is written into the node's plane for its columns x0 .. x1.
            mg2Synthesize97(low, high, node.fullWidth(), node.x0(), node.x1(), 1,
                            node.plane(b) + r * node.rowStride(), 1, Code::mergeRows, scratch);
            stopWhenAsked(callbacks);
        }
    }
}

std::unique_ptr<Subband> Subband::intersect(const Subband* a, const Subband* b, Subband* parent) {
    // The result has a's shape; each node covers what both a and b cover, and a node with nothing
    // in common gets no rectangle.
    if (!a || !b)
        return nullptr;
    if (a->bandCount() != b->bandCount())
        fail(Code::intersectBands);
    if (a->isLeaf() != b->isLeaf())
        fail(Code::intersectShape);
    auto node = std::make_unique<Subband>(a->bandCount(), a->levels_, a->fullWidth_, a->fullHeight_,
                                          a->gain_, a->level_, a->magnified_, parent);
    node->copyAttributes(*a);
    if (a->hasRectangle_ && b->hasRectangle_) {
        const PlainRectangle r{std::max(a->x0_, b->x0_), std::max(a->y0_, b->y0_),
                               std::min(a->x1_, b->x1_), std::min(a->y1_, b->y1_)};
        if (r.x0 <= r.x1 && r.y0 <= r.y1)
            node->setRectangle(r);
    }
    if (a->isLeaf()) {
        // Below the root, a leaf of a with samples but none shared with b throws.
        if (a->hasRectangle_ && !node->hasRectangle_ && parent)
            fail(Code::intersectMiss);
        if (node->hasRectangle_) {
            node->allocatePlanes();
            // When a holds no planes, the node's planes are allocated but nothing is copied.
            if (a->hasPlanes()) {
                for (int32_t band = 0; band < a->bandCount(); ++band) {
                    for (int32_t y = node->y0_; y <= node->y1_; ++y) {
                        const float* from = a->plane(band) + int64_t(y - a->y0_) * a->rowStride() +
                                            (node->x0_ - a->x0_);
                        float* to = node->plane(band) + int64_t(y - node->y0_) * node->rowStride();
                        std::memcpy(to, from, std::size_t(node->width()) * sizeof(float));
                    }
                }
            }
        }
    } else {
        for (int h = 0; h < 2; ++h)
            for (int v = 0; v < 2; ++v)
                node->children_[std::size_t(h)][std::size_t(v)] =
                    intersect(a->child(h, v), b->child(h, v), node.get());
    }
    // At the root, no shared deepest low-low leaf means the trees share nothing: the result is
    // null.
    if (!parent && !node->deepestLowLow()->hasRectangle_)
        return nullptr;
    return node;
}

std::unique_ptr<Subband> Subband::difference(const Subband* a, const Subband* b, Subband* parent) {
    // The nodes of a minus the rows b covers: b must have the same columns and first row and end
    // no lower. Example: a rows 0 .. 20 and b rows 0 .. 12 give rows 13 .. 20; b reaching row 20
    // leaves no rectangle. A null b keeps all of a. The result holds no planes.
    if (!a)
        return nullptr;
    if (b && a->bandCount() != b->bandCount())
        fail(Code::differenceBands);
    if (b && a->isLeaf() != b->isLeaf())
        fail(Code::differenceShape);
    auto node = std::make_unique<Subband>(a->bandCount(), a->levels_, a->fullWidth_, a->fullHeight_,
                                          a->gain_, a->level_, a->magnified_, parent);
    node->copyAttributes(*a);
    if (a->hasRectangle_) {
        if (b && b->hasRectangle_) {
            if (a->x0_ != b->x0_ || a->x1_ != b->x1_ || a->y0_ != b->y0_ || a->y1_ < b->y1_)
                fail(Code::differenceRows);
            if (b->y1_ < a->y1_)
                node->setRectangle({a->x0_, b->y1_ + 1, a->x1_, a->y1_});
        } else {
            node->setRectangle(a->rectangle());
        }
    }
    if (!a->isLeaf()) {
        for (int h = 0; h < 2; ++h)
            for (int v = 0; v < 2; ++v)
                node->children_[std::size_t(h)][std::size_t(v)] =
                    difference(a->child(h, v), b ? b->child(h, v) : nullptr, node.get());
    }
    return node;
}

void Subband::copy(const Subband& other, bool zeroFilled) {
    // Both trees must have the same shape; the copy recurses down to the leaves.
    if (isLeaf() != other.isLeaf())
        fail(Code::copyShape);
    if (!isLeaf()) {
        for (int h = 0; h < 2; ++h)
            for (int v = 0; v < 2; ++v)
                child(h, v)->copy(*other.child(h, v), zeroFilled);
        return;
    }
    // A leaf of other without a rectangle leaves this leaf untouched.
    if (!other.hasRectangle_)
        return;
    // other must have the same columns and lie within this leaf's rows; its rows are copied into
    // their place.
    if (!hasRectangle_ || other.x0_ != x0_ || other.x1_ != x1_ || other.y0_ < y0_ ||
        other.y1_ > y1_)
        fail(Code::copyPlace);
    if (other.bandCount() != bandCount())
        fail(Code::copyBands);
    allocatePlanes(zeroFilled);
    // When other holds no planes, only this leaf's planes are allocated.
    if (!other.hasPlanes())
        return;
    for (int32_t band = 0; band < bandCount(); ++band) {
        for (int32_t y = other.y0_; y <= other.y1_; ++y)
            std::memcpy(plane(band) + int64_t(y - y0_) * rowStride(),
                        other.plane(band) + int64_t(y - other.y0_) * other.rowStride(),
                        std::size_t(width()) * sizeof(float));
    }
}

} // namespace Quillmark
