/*
 * Checks Subband, a tree whose nodes each cover a rectangle at one level and whose four children
 * hold the low and high halves of the level below, down to leaves numbered in file subband order.
 * newTree widens every child rectangle by the reach of the synthesis filter; the tests check those
 * rectangles, the gains, magnified levels and argument checks. synthesize then merges the leaves
 * back into the root, asking the callbacks whether to stop as it goes. For trees of two
 * neighbouring horizontal strips, intersect, difference and copy move the coefficients they share,
 * and each shape mismatch throws its own catalogue message.
 */
#include "mg2_subband.h"
#include "qm_exception.h"
#include "qm_messageCatalogue.h"
#include "qm_processCallbacks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace Quillmark {
namespace {

using ::testing::HasSubstr;

constexpr double kK = 1.230174104914001; // DC gain of the unscaled low-pass lifting

// The text of the exception f throws; callers look for a catalogue text in
// it (exceptions with a detail put their own text in front).
template <typename E> std::string thrownText(const std::function<void()>& f) {
    // Returns the text of an E thrown by f, an empty string for a null text, or "(nothing thrown)"
    // when f returns; an exception of any other type leaves the helper and fails the test.
    try {
        f();
    } catch (const E& e) {
        return e.text() ? e.text() : "";
    }
    return "(nothing thrown)";
}

std::string text(MessageCode code) {
    return lookupMessage(code);
}

TEST(MG2SubbandTree, ChildRectanglesFollowTheFilterReach) {
    struct Case {
        PlainRectangle root;
        PlainRectangle low, high; // columns of (0,0) and (1,0) children, rows of (0,0) and (0,1)
    };
    // Low children start at ceil((s - 3) / 2) and high ones at ceil((s - 5) / 2), both ending at
    // (e + 3) / 2 clamped to the half plane: columns 100..199 give low 49..101 and high 48..101,
    // and 390..399 at the plane's end give low 194..199 after clamping 201.
    const Case cases[] = {
        {{100, 100, 199, 199}, {49, 49, 101, 101}, {48, 48, 101, 101}},
        {{0, 0, 9, 9}, {0, 0, 6, 6}, {0, 0, 6, 6}},
        // One column: at least 5 wide.
        {{100, 20, 100, 20}, {49, 9, 53, 13}, {48, 8, 52, 12}},
        // The end of the plane (400 x 300: halves of 200 and 150).
        {{390, 290, 399, 299}, {194, 144, 199, 149}, {193, 143, 199, 149}},
    };
    for (const Case& c : cases) {
        // newTree takes plane width, height, band count, level count, root rectangle and root
        // level; a level-0 root of 400 x 300 has children with 200 x 150 full planes.
        auto root = Subband::newTree(400, 300, 1, 3, c.root, 0);
        const Subband* ll = root->child(0, 0);
        const Subband* hl = root->child(1, 0);
        const Subband* lh = root->child(0, 1);
        EXPECT_EQ(ll->x0(), c.low.x0);
        EXPECT_EQ(ll->x1(), c.low.x1);
        EXPECT_EQ(ll->y0(), c.low.y0);
        EXPECT_EQ(ll->y1(), c.low.y1);
        EXPECT_EQ(hl->x0(), c.high.x0);
        EXPECT_EQ(hl->x1(), c.high.x1);
        // HL shares the low-pass rows and LH the low-pass columns, each being low-pass along one
        // axis.
        EXPECT_EQ(hl->y0(), c.low.y0);
        EXPECT_EQ(lh->x0(), c.low.x0);
        EXPECT_EQ(lh->y0(), c.high.y0);
        EXPECT_EQ(lh->y1(), c.high.y1);
        EXPECT_EQ(ll->fullWidth(), 200);
        EXPECT_EQ(hl->fullWidth(), 200);
        EXPECT_EQ(lh->fullHeight(), 150);
    }
}

TEST(MG2SubbandTree, LeavesAreNumberedAsTheFileSubbands) {
    // 3 levels of HL, LH and HH plus the final low-low give 3 x 3 + 1 = 10 leaves.
    auto tree = Subband::newTree(301, 201, 3, 3, {0, 0, 300, 200}, 0);
    std::vector<Subband*> leaves = tree->leaves();
    ASSERT_EQ(leaves.size(), 10u);
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(leaves[std::size_t(k)]->leafIndex(), k);
    // 0 is the coarsest low-low, 1..3 HL, LH, HH of the coarsest level, 7..9
    // the root's high-pass children.
    EXPECT_EQ(tree->child(1, 0)->leafIndex(), 7);
    EXPECT_EQ(tree->child(0, 1)->leafIndex(), 8);
    EXPECT_EQ(tree->child(1, 1)->leafIndex(), 9);
    EXPECT_EQ(leaves[0]->level(), 3);
    EXPECT_EQ(leaves[0]->fullWidth(), 38); // 301 -> 151 -> 76 -> 38
    EXPECT_EQ(leaves[1]->fullWidth(), 38); // HL of level 2: 76 / 2
    // Low-pass halves round up (301 to 151), while the root's HH child gets 301 / 2 = 150 by 201 /
    // 2 = 100, so high-pass halves round down.
    EXPECT_EQ(leaves[9]->fullWidth(), 150);
    EXPECT_EQ(leaves[9]->fullHeight(), 100);
    EXPECT_EQ(leaves[9]->bandCount(), 3);

    // A level-1 root has a full plane of the level-1 size, 151 x 101, and two levels below it: 3 x
    // 2 + 1 = 7 leaves, numbered 0..6.
    auto one = Subband::newTree(301, 201, 1, 3, {0, 0, 150, 100}, 1);
    EXPECT_EQ(one->leaves().size(), 7u);
    EXPECT_EQ(one->fullWidth(), 151);
    EXPECT_EQ(one->fullHeight(), 101);
    EXPECT_EQ(one->leaves().back()->leafIndex(), 6);

    // At level 3 of a 3-level tree the root is the coarsest low-low and so a leaf with index 0.
    auto coarsest = Subband::newTree(301, 201, 1, 3, {0, 0, 37, 25}, 3);
    EXPECT_TRUE(coarsest->isLeaf());
    EXPECT_EQ(coarsest->leafIndex(), 0);
}

TEST(MG2SubbandTree, Gains) {
    auto root = Subband::newTree(64, 64, 1, 3, {0, 0, 15, 15}, 2);
    // 1.3215904 is the square of the low factor 1.1496044397354126 used below, so a level-2 root
    // carries that square once per level; the level-0 root further down has gain 1.
    EXPECT_EQ(root->gain(), 1.3215904f * 1.3215904f);
    const Subband* hh = root->child(1, 1);
    // Each child multiplies its parent's gain by one factor per axis: the high factor along a
    // high-pass axis, the low factor along a low-pass one.
    EXPECT_FLOAT_EQ(hh->gain(),
                    float(double(root->gain()) * 0.8698644206960049 * 0.8698644206960049));
    const Subband* hl = root->child(1, 0);
    EXPECT_FLOAT_EQ(hl->gain(),
                    float(double(root->gain()) * 0.8698644206960049 * 1.1496044397354126));
    EXPECT_EQ(Subband::newTree(64, 64, 1, 3, {0, 0, 63, 63}, 0)->gain(), 1.0f);
    // A magnified root at level -1 divides the level-0 gain of 1 by the low factor squared.
    EXPECT_FLOAT_EQ(Subband::newTree(64, 64, 1, 3, {0, 0, 127, 127}, -1)->gain(),
                    float(1.0 / 1.321590367859372));
}

TEST(MG2SubbandTree, MagnifiedTreesHaveZeroLeavesAboveTheFile) {
    // Level -1 gives a root twice the file per axis; its level-0 low-low child matches the 100 x
    // 100 file, and the extra level adds 3 leaves to the 7 of two levels.
    auto root = Subband::newTree(100, 100, 1, 2, {0, 0, 199, 199}, -1);
    EXPECT_TRUE(root->magnified());
    EXPECT_EQ(root->fullWidth(), 200);
    EXPECT_EQ(root->fullHeight(), 200);
    std::vector<Subband*> leaves = root->leaves();
    ASSERT_EQ(leaves.size(), 10u);
    EXPECT_EQ(root->child(1, 0)->leafIndex(), 7); // 3L + 1
    EXPECT_EQ(root->child(1, 1)->leafIndex(), 9);
    EXPECT_EQ(root->child(0, 0)->fullWidth(), 100);

    // A level far below zero on a very wide plane is refused as an InvalidArgumentException.
    EXPECT_THAT(thrownText<InvalidArgumentException>([] {
                    Subband::newTree(1 << 20, 10, 1, 2, {0, 0, 0, 0}, -12);
                }),
                HasSubstr(text(0x100002c)));
}

TEST(MG2SubbandTree, InvalidRectanglesAndLevels) {
    struct Case {
        PlainRectangle rect;
        int32_t level;
        MessageCode code;
    };
    // Each case breaks one rule for a 100 x 80 plane of 3 levels: a negative corner, a corner past
    // column 99 or row 79, reversed corners, a level beyond 3, or a level-1 rectangle past the 50
    // x 40 half plane.
    const Case cases[] = {
        {{-1, 0, 5, 5}, 0, 0x1000018},  {{0, -1, 5, 5}, 0, 0x1000018},
        {{0, 0, 100, 5}, 0, 0x1000018}, {{0, 0, 5, 80}, 0, 0x1000018},
        {{5, 0, 4, 5}, 0, 0x1000018},   {{0, 5, 5, 4}, 0, 0x1000018},
        {{0, 0, 0, 0}, 4, 0x100002c},   {{0, 0, 50, 40}, 1, 0x1000018},
    };
    for (const Case& c : cases)
        EXPECT_THAT(thrownText<InvalidArgumentException>(
                        [&] { Subband::newTree(100, 80, 1, 3, c.rect, c.level); }),
                    HasSubstr(text(c.code)))
            << c.rect.x0 << "," << c.rect.y0 << " " << c.level;
}

// Fills the deepest low-low leaf with value and every other leaf with 0.
void fillConstant(Subband& tree, float value) {
    for (Subband* leaf : tree.leaves()) {
        // Every leaf gets planes, since synthesis reads all of them; only leaf 0 is written, each
        // band's plane holding planeStride values.
        leaf->allocatePlanes();
        if (leaf->leafIndex() != 0)
            continue;
        for (int32_t b = 0; b < leaf->bandCount(); ++b)
            for (int64_t i = 0; i < leaf->planeStride(); ++i)
                leaf->plane(b)[i] = value;
    }
}

TEST(MG2SubbandSynthesis, ConstantLowLowGivesAConstantRoot) {
    struct Case {
        int32_t width, height, levels, level;
        PlainRectangle rect;
    };
    const Case cases[] = {
        {64, 48, 2, 0, {0, 0, 63, 47}},  {101, 37, 3, 0, {10, 5, 90, 30}},
        {101, 37, 3, 1, {0, 0, 50, 18}}, {9, 7, 3, 0, {0, 0, 8, 6}},
        {40, 40, 1, -1, {0, 0, 79, 79}},
    };
    for (const Case& c : cases) {
        auto tree = Subband::newTree(c.width, c.height, 2, c.levels, c.rect, c.level);
        // For 64 x 48 with 2 levels from level 0, depth 2 fills the leaf with kK^4 and two merges
        // bring it to 1; the magnified case has depth 1 - (-1) = 2.
        const int depth = c.levels - c.level;
        // Each unscaled low-pass synthesis divides a constant by K per axis;
        // a magnified level has no file data above, and its lifting too.
        fillConstant(*tree, float(std::pow(kK, 2 * depth)));
        try {
            tree->synthesize(nullptr);
        } catch (const Exception& e) {
            FAIL() << c.width << " x " << c.height << ": " << e.text();
        }
        // After synthesis the root has no children left and holds the merged planes itself.
        EXPECT_TRUE(tree->isLeaf());
        ASSERT_TRUE(tree->hasPlanes());
        // The bands are one block, so that their distances are defined.
        EXPECT_EQ(tree->plane(1), tree->plane(0) + tree->planeStride());
        for (int32_t b = 0; b < 2; ++b)
            for (int64_t i = 0; i < tree->planeStride(); ++i)
                ASSERT_NEAR(tree->plane(b)[i], 1.0f, 2e-5) << c.width << " " << i;
    }
}

class CountingCallbacks : public QM_ProcessCallbacks {
public:
    // Reports an interrupt from the stopAt-th query on, counting every query in asked_; progress
    // is ignored.
    explicit CountingCallbacks(int stopAt) : stopAt_(stopAt) {}
    void progress(float) override {}
    bool isInterrupted() override { return ++asked_ >= stopAt_; }
    int asked_ = 0;
    int stopAt_;
};

TEST(MG2SubbandSynthesis, InterruptStopsTheMerge) {
    auto tree = Subband::newTree(64, 64, 1, 2, {0, 0, 63, 63}, 0);
    fillConstant(*tree, 1.0f);
    CountingCallbacks stop(5);
    EXPECT_THROW(tree->synthesize(&stop), Interrupt);
    // The count stays at 5, so synthesis asks nothing more after the first true answer.
    EXPECT_EQ(stop.asked_, 5);
    CountingCallbacks never(1 << 30);
    auto other = Subband::newTree(64, 64, 1, 2, {0, 0, 63, 63}, 0);
    fillConstant(*other, 1.0f);
    // A limit never reached lets synthesis finish while the count records how often it asked.
    other->synthesize(&never);
    // Asked after each vertical pass and each row of the horizontal pass.
    EXPECT_GE(never.asked_, 64 + 32);
}

std::unique_ptr<Subband> node(int32_t fullW, int32_t fullH, PlainRectangle r, int32_t level = 1) {
    // A bare node with unit gain, the given full size and level, no children and the given
    // rectangle.
    auto n = std::make_unique<Subband>(1, 1, fullW, fullH, 1.0f, level, false, nullptr);
    n->setRectangle(r);
    return n;
}

TEST(MG2SubbandSynthesis, Merge2RefusesMismatchedChildren) {
    // Builds a level-0 root of 20 x 20 whose four children cover full 10 x 10 planes, except for
    // the rectangles given to the LH and HH children.
    const auto build = [](PlainRectangle lowHigh, PlainRectangle highHigh) {
        auto root = std::make_unique<Subband>(1, 1, 20, 20, 1.0f, 0, false, nullptr);
        root->setRectangle({0, 0, 19, 19});
        root->setChild(0, 0, node(10, 10, {0, 0, 9, 9}));
        root->setChild(1, 0, node(10, 10, {0, 0, 9, 9}));
        root->setChild(0, 1, node(10, 10, lowHigh));
        root->setChild(1, 1, node(10, 10, highHigh));
        // merge2 reads all four children's planes, so each gets its own.
        for (int h = 0; h < 2; ++h)
            for (int v = 0; v < 2; ++v)
                root->child(h, v)->allocatePlanes();
        return root;
    };
    const PlainRectangle all{0, 0, 9, 9};
    // Each case breaks one child so its message can be told apart: an LH child one column short,
    // then an HH child starting one column late.
    EXPECT_THAT(thrownText<Exception>([&] {
                    merge2(*build({0, 0, 8, 9}, all), nullptr);
                }),
                HasSubstr(text(0x100001d)));
    EXPECT_THAT(thrownText<Exception>([&] {
                    merge2(*build(all, {1, 0, 9, 9}), nullptr);
                }),
                HasSubstr(text(0x100001f)));
    // Rows the vertical pass needs are missing in the low-horizontal half.
    EXPECT_THAT(thrownText<Exception>([&] {
                    merge2(*build({0, 0, 9, 3}, all), nullptr);
                }),
                HasSubstr(text(0x100001e)));
    EXPECT_THAT(thrownText<Exception>([&] {
                    merge2(*build(all, {0, 0, 9, 3}), nullptr);
                }),
                HasSubstr(text(0x1000020)));
    // With every child complete merge2 throws nothing.
    EXPECT_EQ(thrownText<Exception>([&] { merge2(*build(all, all), nullptr); }),
              "(nothing thrown)");
}

// Two strips of 16 rows of a 64 x 64 image with 2 levels.
struct Strips {
    // Rows 0..15 and 16..31 at level 0 of a 64 x 64 plane with 2 levels.
    std::unique_ptr<Subband> current = Subband::newTree(64, 64, 1, 2, {0, 0, 63, 15}, 0);
    std::unique_ptr<Subband> next = Subband::newTree(64, 64, 1, 2, {0, 16, 63, 31}, 0);
};

TEST(MG2SubbandStrips, IntersectionHoldsTheSharedCoefficients) {
    Strips s;
    for (Subband* leaf : s.current->leaves()) {
        leaf->allocatePlanes();
        // Each sample is labelled leafIndex * 10000 + y * 100 + x; coordinates stay below 100, so
        // a copied value names its source leaf and position.
        for (int32_t y = leaf->y0(); y <= leaf->y1(); ++y)
            for (int32_t x = leaf->x0(); x <= leaf->x1(); ++x)
                leaf->plane(0)[(y - leaf->y0()) * leaf->rowStride() + (x - leaf->x0())] =
                    float(leaf->leafIndex() * 10000 + y * 100 + x);
    }
    // The leaves meet although the roots do not, since every child rectangle reaches past its
    // parent's rows by the filter's reach.
    auto overlap = Subband::intersect(s.current.get(), s.next.get(), nullptr);
    ASSERT_TRUE(overlap);
    EXPECT_FALSE(overlap->hasRectangle()); // the root rows do not meet
    std::vector<Subband*> a = s.current->leaves(), b = s.next->leaves(), o = overlap->leaves();
    ASSERT_EQ(o.size(), a.size());
    for (std::size_t k = 0; k < o.size(); ++k) {
        ASSERT_TRUE(o[k]->hasRectangle());
        EXPECT_EQ(o[k]->y0(), std::max(a[k]->y0(), b[k]->y0()));
        EXPECT_EQ(o[k]->y1(), std::min(a[k]->y1(), b[k]->y1()));
        EXPECT_EQ(o[k]->x0(), a[k]->x0());
        EXPECT_EQ(o[k]->leafIndex(), a[k]->leafIndex());
        // The last value of each overlap plane is the current tree's label of its bottom-right
        // corner, so intersect copied those rows from the tree that had planes.
        const float expected = float(o[k]->leafIndex() * 10000 + o[k]->y1() * 100 + o[k]->x1());
        EXPECT_EQ(o[k]->plane(0)[o[k]->planeStride() - 1], expected);
    }
    // The difference of the next tree and the overlap: the rows below it.
    auto rest = Subband::difference(s.next.get(), overlap.get(), nullptr);
    std::vector<Subband*> d = rest->leaves();
    for (std::size_t k = 0; k < d.size(); ++k) {
        // When the overlap already runs to the end of the next tree's leaf, nothing is left and
        // that leaf has no rectangle.
        if (o[k]->y1() == b[k]->y1()) {
            EXPECT_FALSE(d[k]->hasRectangle());
            continue;
        }
        EXPECT_EQ(d[k]->y0(), o[k]->y1() + 1);
        EXPECT_EQ(d[k]->y1(), b[k]->y1());
        EXPECT_FALSE(d[k]->hasPlanes());
    }
    // Copying both into the next tree fills every leaf row.
    s.next->copy(*overlap);
    // Leaf 6's first value is the current tree's label at that leaf's top-left corner, so copy put
    // the overlap rows into the next tree.
    const Subband* leaf = s.next->leaves()[6];
    EXPECT_EQ(leaf->plane(0)[0], float(6 * 10000 + leaf->y0() * 100 + leaf->x0()));

    // With the root a leaf (the coarsest level) the strips share nothing.
    auto top = Subband::newTree(64, 64, 1, 2, {0, 0, 15, 3}, 2);
    auto below = Subband::newTree(64, 64, 1, 2, {0, 4, 15, 7}, 2);
    // Rows 0..3 and 4..7 at the coarsest level, where the root is a leaf, share no rows, so
    // intersect returns null, as it does with no second tree.
    EXPECT_EQ(Subband::intersect(top.get(), below.get(), nullptr), nullptr);
    EXPECT_EQ(Subband::intersect(top.get(), nullptr, nullptr), nullptr);
}

TEST(MG2SubbandStrips, ShapeErrorsOfIntersectDifferenceAndCopy) {
    Strips s;
    // twoBands differs from s.current in band count, flat in level count, and leafOnly is a lone
    // level-2 node; each call must fail with its own code.
    auto twoBands = Subband::newTree(64, 64, 2, 2, {0, 0, 63, 15}, 0);
    auto flat = Subband::newTree(64, 64, 1, 1, {0, 0, 63, 15}, 0);
    auto leafOnly = node(64, 64, {0, 0, 63, 15}, 2);
    EXPECT_THAT(thrownText<Exception>(
                    [&] { Subband::intersect(s.current.get(), twoBands.get(), nullptr); }),
                HasSubstr(text(0x1000024)));
    EXPECT_THAT(thrownText<Exception>(
                    [&] { Subband::intersect(s.current.get(), leafOnly.get(), nullptr); }),
                HasSubstr(text(0x1000025)));
    // A leaf that does not meet the other tree below the root.
    auto far = Subband::newTree(64, 64, 1, 2, {0, 48, 63, 63}, 0);
    // Rows 48..63 lie far enough below rows 0..15 that some leaf shares no rows even with the
    // filter reach.
    EXPECT_THAT(
        thrownText<Exception>([&] { Subband::intersect(s.current.get(), far.get(), nullptr); }),
        HasSubstr(text(0x1000026)));

    auto overlap = Subband::intersect(s.current.get(), s.next.get(), nullptr);
    // Difference wants b inside a from a's first row: the current tree ends
    // above the overlap's start.
    EXPECT_THAT(thrownText<Exception>(
                    [&] { Subband::difference(s.current.get(), overlap.get(), nullptr); }),
                HasSubstr(text(0x1000029)));
    // Difference also refuses trees with another band or level count.
    EXPECT_THAT(thrownText<Exception>(
                    [&] { Subband::difference(twoBands.get(), s.current.get(), nullptr); }),
                HasSubstr(text(0x100002a)));
    EXPECT_THAT(
        thrownText<Exception>([&] { Subband::difference(s.current.get(), flat.get(), nullptr); }),
        HasSubstr(text(0x100002b)));
    // copy refuses a tree of another level count and the next strip, whose rectangles differ from
    // the current one's.
    EXPECT_THAT(thrownText<Exception>([&] { s.current->copy(*flat); }), HasSubstr(text(0x100001a)));
    EXPECT_THAT(thrownText<Exception>([&] { s.current->copy(*s.next); }),
                HasSubstr(text(0x100001b)));
}

} // namespace
} // namespace Quillmark
