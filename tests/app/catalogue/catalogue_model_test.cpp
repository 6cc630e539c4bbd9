/*
 * Checks the catalogue data model on its own, without files or dialogs: bounding-box overlap and
 * containment, a corner quad's corner order and rotation, and how CRasterCatalogue holds, moves
 * and refuses entries. Boxes take (minX, minY, maxX, maxY), and their edges count as inside.
 * Entries are owned through std::unique_ptr, so the tests also check where ownership goes. A
 * refused Add or InsertAt leaves the entry with the caller, and an out-of-range index changes
 * nothing. One rule of what a catalogue can store, IsStorableEntry, is shared by Add and InsertAt.
 */
#include "corner_quad.h"
#include "raster_catalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

// One pair of boxes and whether they should overlap; the name becomes the test's suffix.
struct OverlapCase {
    const char* name;
    CBoundingBox a;
    CBoundingBox b;
    bool overlaps;
};

class OverlapsTest : public ::testing::TestWithParam<OverlapCase> {};

// Overlap must be symmetric, and the overload taking four numbers must agree with the one taking a
// box.
TEST_P(OverlapsTest, AnswersTheSameInBothDirections) {
    const OverlapCase& c = GetParam();
    EXPECT_EQ(c.a.Overlaps(c.b), c.overlaps);
    EXPECT_EQ(c.b.Overlaps(c.a), c.overlaps);
    EXPECT_EQ(c.a.Overlaps(c.b.minX, c.b.minY, c.b.maxX, c.b.maxY), c.overlaps);
}

// Touching at an edge or a corner counts as overlapping; "DisjointInXOnly" shares the y range but
// not the x range, so it must not overlap.
INSTANTIATE_TEST_SUITE_P(
    Boxes, OverlapsTest,
    ::testing::Values(OverlapCase{"Contained", {0, 0, 10, 10}, {2, 2, 4, 4}, true},
                      OverlapCase{"Equal", {0, 0, 10, 10}, {0, 0, 10, 10}, true},
                      OverlapCase{"CornerInside", {0, 0, 10, 10}, {5, 5, 15, 15}, true},
                      OverlapCase{"CrossingLikeAPlus", {0, 4, 10, 6}, {4, 0, 6, 10}, true},
                      OverlapCase{"CrossingOneSide", {0, 0, 10, 10}, {-5, 2, 15, 4}, true},
                      OverlapCase{"TouchingEdge", {0, 0, 10, 10}, {10, 2, 20, 4}, true},
                      OverlapCase{"TouchingCorner", {0, 0, 10, 10}, {10, 10, 20, 20}, true},
                      OverlapCase{"DisjointRight", {0, 0, 10, 10}, {10.5, 0, 20, 10}, false},
                      OverlapCase{"DisjointAbove", {0, 0, 10, 10}, {0, 11, 10, 20}, false},
                      OverlapCase{"DisjointInXOnly", {0, 0, 10, 10}, {20, -5, 30, 15}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BoundingBox, ContainsIncludesEdges) {
    const CBoundingBox box(1, 2, 3, 4);
    EXPECT_TRUE(box.Contains(1, 2));
    EXPECT_TRUE(box.Contains(3, 4));
    EXPECT_TRUE(box.Contains(2, 3));
    EXPECT_FALSE(box.Contains(0.999, 3));
    EXPECT_FALSE(box.Contains(2, 4.001));
    // A default box equals the all-zero box.
    EXPECT_EQ(CBoundingBox(), CBoundingBox(0, 0, 0, 0));
}

TEST(CornerQuad, SetFromCornersGoesLowerLeftUpperLeftUpperRightLowerRight) {
    CCornerQuad quad;
    // The arguments are (minX, minY, maxX, maxY), and the corners come back starting at the lower
    // left.
    quad.SetFromCorners(1, 2, 5, 7);
    EXPECT_EQ(quad[0], (CCornerQuad::Point{1, 2}));
    EXPECT_EQ(quad[1], (CCornerQuad::Point{1, 7}));
    EXPECT_EQ(quad[2], (CCornerQuad::Point{5, 7}));
    EXPECT_EQ(quad[3], (CCornerQuad::Point{5, 2}));
    EXPECT_EQ(quad.GetBoundingBox(), CBoundingBox(1, 2, 5, 7));
    quad.Clear();
    // Clear brings the bounding box back to all zeros.
    EXPECT_EQ(quad.GetBoundingBox(), CBoundingBox(0, 0, 0, 0));
}

TEST(CornerQuad, RotateTurnsCounterClockwiseAboutTheFirstCorner) {
    CCornerQuad quad;
    // A quad 2 wide and 1 tall at (10, 20); a quarter turn about corner 0 makes it 1 wide and 2
    // tall, with its box from (9, 20) to (10, 22).
    quad.SetFromCorners(10, 20, 12, 21);
    quad.Rotate(std::numbers::pi / 2);
    EXPECT_EQ(quad[0], (CCornerQuad::Point{10, 20}));
    // (x0 + 2, y0) goes to (x0, y0 + 2); (x0, y0 + 1) goes to (x0 - 1, y0).
    EXPECT_NEAR(quad[3].x, 10, 1e-12);
    EXPECT_NEAR(quad[3].y, 22, 1e-12);
    EXPECT_NEAR(quad[1].x, 9, 1e-12);
    EXPECT_NEAR(quad[1].y, 20, 1e-12);
    const CBoundingBox box = quad.GetBoundingBox();
    EXPECT_NEAR(box.minX, 9, 1e-12);
    EXPECT_NEAR(box.minY, 20, 1e-12);
    EXPECT_NEAR(box.maxX, 10, 1e-12);
    EXPECT_NEAR(box.maxY, 22, 1e-12);

    // Corner 0 is compared exactly, not within a tolerance, for any angle, including negative ones
    // and angles above pi.
    for (const double angle : {0.3, -1.7, 4.0}) {
        CCornerQuad turned = quad;
        turned.Rotate(angle);
        EXPECT_EQ(turned[0], quad[0]);
    }
}

// The default box is all zeros, which is storable, since only non-finite coordinates are refused.
std::unique_ptr<CRasterCatalogueEntry> Entry(const std::string& path, CBoundingBox box = {}) {
    return std::make_unique<CRasterCatalogueEntry>(path, box);
}

std::vector<std::string> StoredPaths(const CRasterCatalogue& catalogue) {
    std::vector<std::string> paths;
    for (int i = 0; i < catalogue.GetCount(); ++i)
        paths.push_back(catalogue.GetAt(i)->GetStoredPath());
    return paths;
}

TEST(RasterCatalogue, BoundingBoxOfNoneOneAndManyEntries) {
    CRasterCatalogue catalogue("/maps/x.ric");
    EXPECT_EQ(catalogue.GetBoundingBox(), CBoundingBox(0, 0, 0, 0));
    // One entry comes back as it is, even with min above max.
    ASSERT_TRUE(catalogue.Add(Entry("a", {5, 6, 1, 2})));
    // A single entry's box is returned as given, without swapping min and max.
    EXPECT_EQ(catalogue.GetBoundingBox(), CBoundingBox(5, 6, 1, 2));
    catalogue.Clear();
    ASSERT_TRUE(catalogue.Add(Entry("a", {0, 10, 5, 20})));
    ASSERT_TRUE(catalogue.Add(Entry("b", {-3, 12, 4, 25})));
    ASSERT_TRUE(catalogue.Add(Entry("c", {1, 11, 9, 19})));
    // The union takes each side from a different entry: minX -3 and maxY 25 from b, minY 10 from
    // a, maxX 9 from c.
    EXPECT_EQ(catalogue.GetBoundingBox(), CBoundingBox(-3, 10, 9, 25));
}

TEST(RasterCatalogue, TakeAtAndInsertAtMoveAnEntryWithoutDeletingIt) {
    CRasterCatalogue catalogue;
    for (const char* name : {"a", "b", "c", "d"})
        ASSERT_TRUE(catalogue.Add(Entry(name)));
    // The raw pointer is kept to prove that TakeAt hands back the same object instead of a copy.
    CRasterCatalogueEntry* const moved = catalogue.GetAt(3);
    auto taken = catalogue.TakeAt(3);
    ASSERT_EQ(taken.get(), moved);
    // Inserting "d" at index 1 gives a, d, b, c.
    ASSERT_TRUE(catalogue.InsertAt(1, std::move(taken)));
    EXPECT_EQ(catalogue.GetAt(1), moved);
    EXPECT_EQ(StoredPaths(catalogue), (std::vector<std::string>{"a", "d", "b", "c"}));

    // An index equal to the count is allowed and appends.
    ASSERT_TRUE(catalogue.InsertAt(catalogue.GetCount(), Entry("e")));
    catalogue.RemoveEntry(0);
    EXPECT_EQ(StoredPaths(catalogue), (std::vector<std::string>{"d", "b", "c", "e"}));

    // Out-of-range indices change nothing.
    EXPECT_EQ(catalogue.GetAt(4), nullptr);
    EXPECT_EQ(catalogue.TakeAt(-1), nullptr);
    catalogue.RemoveEntry(4);
    auto outside = Entry("f");
    // Index 5 with 4 entries is refused, and the moved-from pointer still owns "f" because the
    // catalogue did not take it.
    EXPECT_FALSE(catalogue.InsertAt(5, std::move(outside)));
    EXPECT_NE(outside, nullptr);
    EXPECT_EQ(catalogue.GetCount(), 4);
}

TEST(RasterCatalogue, RefusesEntriesThatCannotBeWrittenUnambiguously) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Refused are double quotes, line breaks, NUL, Ctrl-Z, white space at either end, and any NaN
    // or infinite coordinate.
    const std::vector<CRasterCatalogueEntry> refused = {
        {"a\"b.tif", {}},
        {"a\nb.tif", {}},
        {"a\rb.tif", {}},
        {std::string("a\0b", 3), {}},
        {"a\x1A"
         "b.tif",
         {}},
        {" a.tif", {}},
        {"a.tif ", {}},
        {"\fa.tif", {}},
        {"a.tif\t", {}},
        {"\va.tif", {}},
        {"a.tif", {nan, 0, 1, 1}},
        {"a.tif", {0, 0, inf, 1}},
        {"a.tif", {0, -inf, 1, 1}},
    };
    CRasterCatalogue catalogue;
    for (const auto& entry : refused) {
        SCOPED_TRACE(entry.GetStoredPath());
        EXPECT_FALSE(IsStorableEntry(entry));
        auto owned = std::make_unique<CRasterCatalogueEntry>(entry);
        EXPECT_FALSE(catalogue.Add(std::move(owned)));
        EXPECT_NE(owned, nullptr) << "a refused entry stays with the caller";
        // The same entry, still owned after the refused Add, is tried again through InsertAt.
        EXPECT_FALSE(catalogue.InsertAt(0, std::move(owned)));
    }
    EXPECT_EQ(catalogue.GetCount(), 0);
    EXPECT_FALSE(catalogue.Add(nullptr));
    // Commas and inner blanks are accepted, since the path is written between quotes.
    EXPECT_TRUE(catalogue.Add(Entry("/maps/with, comma and blanks/a.tif", {1, 2, 3, 4})));
}

TEST(RasterCatalogue, FlagsAndRelativeEntries) {
    CRasterCatalogue catalogue("/maps/x.ric");
    EXPECT_FALSE(catalogue.IsModified());
    EXPECT_FALSE(catalogue.HasRelativeEntries());
    ASSERT_TRUE(catalogue.Add(Entry("a")));
    // Only entries marked relative make HasRelativeEntries true; a stored path that merely looks
    // relative does not.
    auto relative = Entry("../b");
    relative->relative = true;
    ASSERT_TRUE(catalogue.Add(std::move(relative)));
    EXPECT_TRUE(catalogue.HasRelativeEntries());
    catalogue.SetModified(true);
    EXPECT_TRUE(catalogue.IsModified());
    catalogue.SetPath("/other/y.ric");
    EXPECT_EQ(catalogue.GetPath(), "/other/y.ric");
    // Clear removes the entries, and with them the relative flag that they carried.
    catalogue.Clear();
    EXPECT_EQ(catalogue.GetCount(), 0);
    EXPECT_FALSE(catalogue.HasRelativeEntries());
}

} // namespace
