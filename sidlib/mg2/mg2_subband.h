#pragma once

// The subband tree of one rectangle at one resolution level: the root holds
// the wanted rectangle, each inner node four children (the low-low child
// one level coarser, the three high-pass children leaves), each child's
// rectangle the parent's widened by the reach of the 9/7 filters. Leaves
// are pieces of the file's subbands; synthesis merges them bottom-up into
// the root's planes.

#include "mg2_array2d.h"
#include "qm_plainRectangle.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Quillmark {

class QM_ProcessCallbacks;

// Gains of the tree: the root's per level and the factors per direction.
inline constexpr float kMG2RootGain = 1.3215904f;
inline constexpr double kMG2MagnifiedRootGain = 1.321590367859372;
inline constexpr double kMG2LowGain = 1.1496044397354126;
inline constexpr double kMG2HighGain = 0.8698644206960049;

class Subband : public Array2D {
public:
    // The root of the tree for rectangle (pixels of level) of an image of
    // width x height with bands bands and levels levels; a negative level
    // builds a magnified tree. Throws InvalidArgumentException: 0x1000018
    // for a rectangle outside the level's plane or reversed, 0x1000019 and
    // 0x100002c for levels beyond the image's, and for magnified sizes that
    // do not fit in 31 bits.
    static std::unique_ptr<Subband> newTree(int32_t imageWidth, int32_t imageHeight, int32_t bands,
                                            int32_t levels, const PlainRectangle& rectangle,
                                            int32_t level);

    // For leaves the file subband they hold (0 the coarsest low-pass band,
    // then HL, LH, HH per level, coarsest first); 3L + 1 and above for
    // magnified levels that the file does not store.
    int32_t leafIndex() const { return leafIndex_; }
    int32_t fullWidth() const { return fullWidth_; }
    int32_t fullHeight() const { return fullHeight_; }
    float gain() const { return gain_; }
    int32_t level() const { return level_; }
    bool magnified() const { return magnified_; }
    // An empty node has no rectangle (and no planes).
    bool hasRectangle() const { return hasRectangle_; }
    int32_t x0() const { return x0_; }
    int32_t x1() const { return x1_; }
    int32_t y0() const { return y0_; }
    int32_t y1() const { return y1_; }
    PlainRectangle rectangle() const { return {x0_, y0_, x1_, y1_}; }

    bool isLeaf() const { return !children_[0][0]; }
    // [horizontal low 0 / high 1][vertical low 0 / high 1]; null for leaves.
    Subband* child(int horizontal, int vertical) const {
        return children_[std::size_t(horizontal)][std::size_t(vertical)].get();
    }
    Subband* parent() const { return parent_; }

    // The leaves in leaf-index order.
    std::vector<Subband*> leaves();

    // Synthesises the tree into this node's planes and deletes the
    // children. Asks callbacks (when given) whether to stop and throws
    // Interrupt if so.
    void synthesize(QM_ProcessCallbacks* callbacks);

    // Node by node the intersection of a's and b's rectangles, the leaves
    // with a's coefficients inside it; null when a or b is null or the
    // root's deepest low-low leaf is empty. Throws Exception 0x1000024
    // (band counts), 0x1000025 (shapes), 0x1000026 (a leaf of a that does
    // not meet b, below a root).
    static std::unique_ptr<Subband> intersect(const Subband* a, const Subband* b, Subband* parent);
    // Node by node the rows of a below b's last row, a's columns, without
    // coefficients; empty where b reaches a's last row. Throws Exception
    // 0x1000029 (columns or first row differ, or b ends below a), 0x100002a
    // (band counts), 0x100002b (shapes).
    static std::unique_ptr<Subband> difference(const Subband* a, const Subband* b, Subband* parent);
    // Copies other's leaf coefficients into this tree's leaves at their
    // place, allocating planes that are missing (zero-filled unless the
    // caller fills the other rows itself). Throws Exception 0x100001a
    // (shapes), 0x100001b (other's leaf not inside this one's columns and
    // rows), 0x100001c (band counts).
    void copy(const Subband& other, bool zeroFilled = true);

    // A single node without rectangle or children, for trees put together
    // by hand; newTree builds whole trees.
    Subband(int32_t bands, int32_t levels, int32_t fullWidth, int32_t fullHeight, float gain,
            int32_t level, bool magnified, Subband* parent);
    void setRectangle(const PlainRectangle& rectangle);
    void setChild(int horizontal, int vertical, std::unique_ptr<Subband> child) {
        children_[std::size_t(horizontal)][std::size_t(vertical)] = std::move(child);
    }
    void setLeafIndex(int32_t index) { leafIndex_ = index; }

private:
    friend void merge2(Subband& node, QM_ProcessCallbacks* callbacks);

    static std::unique_ptr<Subband> build(int32_t bands, int32_t levels, int32_t fullWidth,
                                          int32_t fullHeight, float gain,
                                          const PlainRectangle& rectangle, int32_t level,
                                          bool magnified, Subband* parent);
    void copyAttributes(const Subband& from);
    void numberLeaves();
    void collectLeaves(std::vector<Subband*>& out);
    Subband* deepestLowLow();

    int32_t leafIndex_ = 0;
    int32_t fullWidth_ = 0;
    int32_t fullHeight_ = 0;
    float gain_ = 1.0f;
    bool hasRectangle_ = false;
    int32_t x0_ = 0, x1_ = -1, y0_ = 0, y1_ = -1;
    std::array<std::array<std::unique_ptr<Subband>, 2>, 2> children_;
    Subband* parent_ = nullptr;
    bool magnified_ = false;
    int32_t level_ = 0;
    int32_t levels_ = 0;
};

// Merges the four children of node into node's planes: the vertical pass of
// the low-horizontal and of the high-horizontal children, then the
// horizontal pass. Throws Exception 0x100001d / 0x100001f when the
// vertically paired children have different columns, 0x100001e, 0x1000020
// and 0x1000021 when a pass lacks samples it needs, and Interrupt when the
// callbacks ask to stop.
void merge2(Subband& node, QM_ProcessCallbacks* callbacks);

} // namespace Quillmark
