// Sub-block numbering and the three plane-set orderings.
#include "mg3_image_info.h"
#include "mg3_subblock_index.h"
#include "mg3_subblock_iterator.h"
#include "qm_exception.h"
#include "subblock_order.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace Quillmark;

// Builds image info for the iterator tests with one band and 16 planes, using the given size,
// level count, block edge and coding mode. The coding mode defaults to 0, and only the refusal
// test at the end sets it.
MG3ImageInfo imageInfo(std::uint32_t width, std::uint32_t height, std::uint8_t levels,
                       std::uint16_t blockSize, std::int32_t codingMode = 0) {
    MG3ImageInfo::Fields f;
    f.width = width;
    f.height = height;
    f.levels = levels;
    f.bands = 1;
    f.blockSize = blockSize;
    f.planeCount = 16;
    f.codingMode = codingMode;
    return MG3ImageInfo(f);
}

// One image shape under test: its pixel size, its level count and the edge of a square block in
// pixels.
struct Geometry {
    std::uint32_t width, height;
    unsigned levels, blockSize;
};

// Returns twelve chosen shapes followed by 150 random ones. The chosen shapes cover a 1x1 image
// with block 1, single-row and single-column images, images without levels, and block edges that
// don't divide the sides. The random shapes are 1 to 400 pixels a side, with 0 to 6 levels and
// block edges of 1 to 40.
std::vector<Geometry> geometries() {
    std::vector<Geometry> all = {
        {1, 1, 0, 1},      {5, 3, 1, 2},     {1000, 600, 2, 64}, {64, 64, 1, 64},
        {65, 129, 3, 16},  {1, 300, 4, 8},   {300, 1, 4, 8},     {257, 255, 5, 4},
        {4096, 64, 6, 64}, {100, 100, 0, 7}, {33, 97, 2, 1},     {640, 480, 8, 32},
    };
    // The fixed seed gives the same random shapes on every run, so a failure reported with its
    // SCOPED_TRACE can be run again.
    std::mt19937 random(17);
    for (int i = 0; i < 150; ++i)
        all.push_back({1 + static_cast<std::uint32_t>(random() % 400),
                       1 + static_cast<std::uint32_t>(random() % 400),
                       static_cast<unsigned>(random() % 7),
                       1 + static_cast<unsigned>(random() % 40)});
    return all;
}

// For every shape, each (subband, row, column) must get the number mg3test::interleavedNumber
// gives, below the total, and no number may be given twice. Since every block is visited and the
// count equals the total, every number from 0 to total-1 is hit exactly once. locate must then map
// each number back to its own triple.
TEST(MG3SubblockIndex, RunningNumberIsABijectionAndLocateItsInverse) {
    for (const Geometry& g : geometries()) {
        SCOPED_TRACE(testing::Message() << g.width << "x" << g.height << " levels " << g.levels
                                        << " block " << g.blockSize);
        std::unique_ptr<MG3SubblockIndex> index;
        ASSERT_EQ(MG3SubblockIndex::build(static_cast<std::uint16_t>(g.blockSize),
                                          static_cast<std::uint8_t>(g.levels), g.height, g.width,
                                          index),
                  0);
        // The expected total is summed in 64 bits as blocks wide times blocks high over all
        // subbands, and the index must report the same count.
        const auto sizes = mg3test::subbandSizes(g.width, g.height, g.levels, g.blockSize);
        std::uint64_t total = 0;
        for (const auto& s : sizes)
            total += std::uint64_t{s.blocksWide} * s.blocksHigh;
        ASSERT_EQ(index->total(), total);
        // Marks the numbers handed out so far, so a second hit on one number fails at once.
        std::vector<bool> seen(total, false);
        for (unsigned s = 0; s < sizes.size(); ++s)
            for (std::uint32_t r = 0; r < sizes[s].blocksHigh; ++r)
                for (std::uint32_t c = 0; c < sizes[s].blocksWide; ++c) {
                    const std::uint64_t n = index->runningNumber(s, r, c);
                    ASSERT_EQ(n, mg3test::interleavedNumber(g.width, g.height, g.levels,
                                                            g.blockSize, s, r, c));
                    ASSERT_LT(n, total);
                    ASSERT_FALSE(seen[n]) << "number " << n << " given twice";
                    seen[n] = true;
                    unsigned ls = 0;
                    std::uint32_t lr = 0, lc = 0;
                    ASSERT_TRUE(index->locate(n, ls, lr, lc));
                    ASSERT_EQ(std::make_tuple(ls, lr, lc), std::make_tuple(s, r, c));
                }
        unsigned s = 0;
        std::uint32_t r = 0, c = 0;
        // One past the last number must be rejected by locate, which also bounds the numbering
        // from above.
        EXPECT_FALSE(index->locate(total, s, r, c));
    }
}

TEST(MG3SubblockIndex, PartialRowsComeAfterAllFullRows) {
    // 1000 x 600, 2 levels, block 64: subbands of 250 x 150 (rows 0-1 full,
    // row 2 partial) and 500 x 300 (rows 0-3 full, row 4 partial).
    std::unique_ptr<MG3SubblockIndex> index;
    ASSERT_EQ(MG3SubblockIndex::build(64, 2, 600, 1000, index), 0);
    // Subbands 0-4 are 4 x 3 blocks and subbands 5-8 are 8 x 5 blocks, so there are 60 + 160 = 220
    // blocks. The full rows hold 5 * 8 + 4 * 32 = 168 blocks, and the partial rows are numbered
    // from 168 on.
    const std::uint64_t full = 5 * (2 * 4) + 4 * (4 * 8);
    EXPECT_EQ(index->runningNumber(0, 2, 0), full);
    // Subband 0's partial row holds 4 blocks, so subband 1, row 2, column 3 is 168 + 4 + 3 = 175:
    // partial rows follow one another, subband by subband.
    EXPECT_EQ(index->runningNumber(1, 2, 3), full + 4 + 3);
    // The first large subband's partial row begins after five small partial rows of 4 blocks each:
    // 168 + 20 = 188.
    EXPECT_EQ(index->runningNumber(5, 4, 0), full + 5 * 4);
    // The last block of the last partial row takes the last number, 219.
    EXPECT_EQ(index->runningNumber(8, 4, 7), 220u - 1);
    // Without levels the blocks are numbered row by row.
    ASSERT_EQ(MG3SubblockIndex::build(64, 0, 600, 1000, index), 0);
    // 1000 / 64 rounds up to 16 blocks a row, so row 3, column 5 gets 3 * 16 + 5 = 53.
    EXPECT_EQ(index->runningNumber(0, 3, 5), 3u * 16 + 5);
}

// Resets the iterator, then records (subband, index) at each stop while advancing by step, until
// valid() is false. Once the walk is over, index() must read kNoIndex. Setup failures are recorded
// through EXPECT, and the walk still runs.
std::vector<std::pair<unsigned, std::uint32_t>> walk(MG3SubblockIterator& it,
                                                     std::uint64_t step = 1) {
    std::vector<std::pair<unsigned, std::uint32_t>> visited;
    EXPECT_EQ(it.reset(), 0);
    while (it.valid()) {
        visited.emplace_back(it.subband(), it.index());
        it.advance(step);
    }
    EXPECT_EQ(it.index(), MG3SubblockIterator::kNoIndex);
    return visited;
}

// For each of orderings 1, 2 and 5, a walk must match mg3test::subblockOrder exactly. A walk in
// steps of 7 must then visit entries 0, 7, 14 and so on of that same list, so advance(n) equals n
// single steps.
TEST(MG3SubblockIterator, EachOrderingVisitsTheSubblocksInItsOrder) {
    for (const Geometry& g : geometries()) {
        // Shapes with roughly more than 20000 blocks (the pixel count over the block area) are
        // skipped to keep the run short.
        if (g.width * std::uint64_t{g.height} / (g.blockSize * g.blockSize) > 20000)
            continue;
        const MG3ImageInfo info = imageInfo(g.width, g.height, static_cast<std::uint8_t>(g.levels),
                                            static_cast<std::uint16_t>(g.blockSize));
        for (int ordering : {1, 2, 5}) {
            SCOPED_TRACE(testing::Message() << "ordering " << ordering << " " << g.width << "x"
                                            << g.height << " levels " << g.levels);
            auto it = makeSubblockIterator(ordering);
            ASSERT_TRUE(it && it->attach(info));
            const auto expected =
                mg3test::subblockOrder(ordering, g.width, g.height, g.levels, g.blockSize);
            ASSERT_EQ(walk(*it), expected);
            // Longer steps land on the same sub-blocks.
            std::vector<std::pair<unsigned, std::uint32_t>> every7;
            for (std::size_t i = 0; i < expected.size(); i += 7)
                every7.push_back(expected[i]);
            ASSERT_EQ(walk(*it, 7), every7);
        }
    }
}

// For 2000 x 1500 with 5 levels and block 16, advance(total - 1) from reset must land on the last
// entry of the reference order. A step of 2^54 must then end the walk, both from there and
// straight after a reset. That count is far beyond any block total, so walking it block by block
// would not finish.
TEST(MG3SubblockIterator, HugeStepsTakeNoTimeAndEndTheWalk) {
    const MG3ImageInfo info = imageInfo(2000, 1500, 5, 16);
    for (int ordering : {1, 2, 5}) {
        auto it = makeSubblockIterator(ordering);
        ASSERT_TRUE(it->attach(info));
        ASSERT_EQ(it->reset(), 0);
        const std::uint64_t total = info.totalBlocks();
        it->advance(total - 1); // the last sub-block
        ASSERT_TRUE(it->valid());
        const auto order = mg3test::subblockOrder(ordering, 2000, 1500, 5, 16);
        EXPECT_EQ(std::make_pair(unsigned{it->subband()}, it->index()), order.back());
        it->advance(std::uint64_t{1} << 54);
        EXPECT_FALSE(it->valid());
        ASSERT_EQ(it->reset(), 0);
        it->advance(std::uint64_t{1} << 54);
        EXPECT_FALSE(it->valid());
    }
}

// Without levels, 100 x 50 in blocks of 32 is 4 x 2 = 8 blocks, all in subband 0. Every ordering
// must number them 0 to 7 in turn.
TEST(MG3SubblockIterator, SingleSubbandImages) {
    const MG3ImageInfo info = imageInfo(100, 50, 0, 32);
    for (int ordering : {1, 2, 5}) {
        auto it = makeSubblockIterator(ordering);
        ASSERT_TRUE(it->attach(info));
        const std::vector<std::pair<unsigned, std::uint32_t>> expected = {
            {0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}};
        EXPECT_EQ(walk(*it), expected) << "ordering " << ordering;
    }
}

// Only orderings 1, 2 and 5 yield an iterator, and any other number gives nullptr. The indexed
// iterator accepts coding mode 3 and throws UnimplementedException for 2 and 4. It returns false
// for 7.
TEST(MG3SubblockIterator, UnknownOrderingsAndCodingModesAreRefused) {
    for (int ordering : {0, 3, 4, 6, 255})
        EXPECT_EQ(makeSubblockIterator(ordering), nullptr) << ordering;
    MG3IndexedSubblockIterator indexed;
    EXPECT_TRUE(indexed.attach(imageInfo(64, 64, 1, 16, 3)));
    EXPECT_THROW(indexed.attach(imageInfo(64, 64, 1, 16, 2)), UnimplementedException);
    EXPECT_THROW(indexed.attach(imageInfo(64, 64, 1, 16, 4)), UnimplementedException);
    EXPECT_FALSE(indexed.attach(imageInfo(64, 64, 1, 16, 7)));
    EXPECT_NE(indexed.reset(), 0); // not attached
}

} // namespace
