// The record iterators against a brute-force scan of the records: the
// indexed structure yields exactly the records that meet a rectangle, also
// where the records do not form a grid; the plain one yields every record.
// Records that leave part of their plane uncovered are refused at the open.
#include "mg2_file_writer.h"
#include "mg2_opened_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using namespace Quillmark;
using namespace mg2struct;

// A record over rect with one table per band of empty blocks.
mg2test::Mg2Record recordOver(mg2test::Mg2Rect rect, std::uint32_t bands) {
    // Each band table uses 8x8 blocks and holds as many default blocks as mg2test::blockCount
    // reports for the rectangle.
    mg2test::Mg2Record record;
    record.rect = rect;
    for (std::uint32_t b = 0; b < bands; ++b) {
        mg2test::Mg2BandTable table;
        table.blockWidth = 8;
        table.blockHeight = 8;
        table.blocks.resize(mg2test::blockCount(rect, 8, 8));
        record.bands.emplace_back(std::move(table));
    }
    return record;
}

// Rows of records whose column splits differ from row to row, so that no
// grid has one record per cell.
std::vector<mg2test::Mg2Rect> bricks(mg2test::Mg2Size plane, std::uint32_t brickWidth,
                                     std::uint32_t brickHeight) {
    std::vector<mg2test::Mg2Rect> rects;
    for (std::uint32_t y = 0, row = 0; y < plane.height; y += brickHeight, ++row) {
        // The last row is clipped to the plane: with height 151 and brick height 7, rows start at
        // 0, 7, ..., 147, and the last one covers 147..150.
        const std::uint32_t y1 = std::min(y + brickHeight, plane.height) - 1;
        std::uint32_t x = 0;
        // Odd rows open with a half-width brick, which shifts their column splits by half a brick
        // against the even rows. With width 12 the first odd-row brick covers x 0..5 and the next
        // one starts at 6. The guard skips the shift when half a brick would not fit inside the
        // plane.
        if (row % 2 == 1 && brickWidth / 2 < plane.width) {
            rects.push_back({0, y, brickWidth / 2 - 1, y1});
            x = brickWidth / 2;
        }
        // The last brick of each row is clipped to the plane width.
        for (; x < plane.width; x += brickWidth)
            rects.push_back({x, y, std::min(x + brickWidth, plane.width) - 1, y1});
    }
    return rects;
}

// One way to rearrange the records of a written file, together with what opening the result is
// expected to show.
struct Layout {
    const char* name;
    // Replaces the records of the subbands it touches.
    void (*arrange)(mg2test::Mg2File& file);
    bool gridIndexed; // every non-empty subband has its cell index
    // The records leave part of a plane uncovered: the open refuses it.
    bool leavesHoles = false;
};

// These sizes are used both to write the files and to recompute each subband's plane inside the
// layouts, so the two must agree.
constexpr std::uint32_t kWidth = 203, kHeight = 151, kLevels = 3;

void keepGrid(mg2test::Mg2File&) {}

void brickSubbands(mg2test::Mg2File& file) {
    for (std::size_t s = 0; s < file.subbands.size(); ++s) {
        file.subbands[s].records.clear();
        for (const mg2test::Mg2Rect& rect :
             bricks(mg2test::subbandSize(kWidth, kHeight, kLevels, s), 12, 7))
            file.subbands[s].records.push_back(recordOver(rect, file.bands));
    }
}

// One record left out of every grid: a cell without a record.
void gridWithHoles(mg2test::Mg2File& file) {
    // Only subbands with more than two records lose one, the second in file order.
    for (mg2test::Mg2Subband& subband : file.subbands)
        if (subband.records.size() > 2)
            subband.records.erase(subband.records.begin() + 1);
}

// The grid shifted off column 0: the first interval has no record.
void gridOffTheEdge(mg2test::Mg2File& file) {
    for (std::size_t s = 0; s < file.subbands.size(); ++s) {
        const mg2test::Mg2Size plane = mg2test::subbandSize(kWidth, kHeight, kLevels, s);
        file.subbands[s].records.clear();
        for (mg2test::Mg2Rect rect :
             mg2test::gridRectangles({plane.width - 3, plane.height}, 9, 9)) {
            rect.x0 += 3;
            rect.x1 += 3;
            file.subbands[s].records.push_back(recordOver(rect, file.bands));
        }
    }
}

// Records in reverse file order and one subband without any.
void reversedAndEmpty(mg2test::Mg2File& file) {
    for (mg2test::Mg2Subband& subband : file.subbands)
        std::reverse(subband.records.begin(), subband.records.end());
    // Subband 2 is emptied outright, so the indexed structure must report no cell index for it.
    file.subbands[2].records.clear();
}

// Layouts with leavesHoles must fail at the open. The others must open, and gridIndexed says
// whether each non-empty subband is expected to have a cell index.
const Layout kLayouts[] = {
    {"grid", keepGrid, true},
    {"bricks", brickSubbands, false},
    {"grid with holes", gridWithHoles, false, true},
    {"grid off the edge", gridOffTheEdge, false, true},
    {"reversed, one subband empty", reversedAndEmpty, true},
};

// Brute-force reference that lists, in file order, every record whose inclusive rectangle overlaps
// rect. Two inclusive ranges overlap when each starts no later than the other ends, so x 3..5 and
// 5..9 share column 5.
std::vector<std::int32_t> meeting(const MG2SubbandHeader& header, const SupportRectangle& rect) {
    std::vector<std::int32_t> records;
    for (std::int32_t r = 0; r < header.recordCount(); ++r) {
        const MG2RecordEntry& e = header.record(r);
        if (e.x0 <= rect.x1() && e.x1 >= rect.x0() && e.y0 <= rect.y1() && e.y1 >= rect.y0())
            records.push_back(r);
    }
    return records;
}

std::vector<std::int32_t> yielded(MG2LevelStructure& levels, std::int32_t subband,
                                  const SupportRectangle& rect) {
    std::vector<std::int32_t> records;
    CountedPointer<MG2RecordIterator> iterator = levels.createRecordIterator(subband, rect);
    // Collects the record index of each yielded table and checks that the table belongs to the
    // subband that was asked for.
    while (const MG2RecordTables* tables = iterator->next()) {
        EXPECT_EQ(tables->subbandIndex(), subband);
        records.push_back(tables->recordIndex());
    }
    // An exhausted iterator must keep returning null rather than start over.
    EXPECT_EQ(iterator->next(), nullptr);
    return records;
}

TEST(MG2RecordIterator, IndexedYieldsExactlyTheRecordsMeetingARectangle) {
    // The fixed seed makes a failing rectangle recur on every run.
    std::mt19937 random(2117);
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        mg2test::Mg2File file = mg2test::gridFile(kWidth, kHeight, 3, kLevels, 10, 9, 8, 8);
        layout.arrange(file);
        const Bytes bytes = mg2test::writeFile(file).bytes;
        // Models 0, 5 and 6 are expected to give the indexed structure. A reference dynamic_cast
        // below throws std::bad_cast if they do not.
        for (const std::int32_t model : {0, 5, 6}) {
            OpenedImage opened(bytes, model);
            // Every model must refuse holes at the open with DataFormatException, so nothing
            // further is checked for those layouts.
            if (layout.leavesHoles) {
                ASSERT_TRUE(opened.thrown);
                EXPECT_EQ(opened.thrown->type, "DataFormatException");
                continue;
            }
            // The streamed message is evaluated only when the assertion fails, and thrown then
            // holds a value, so the dereference is valid.
            ASSERT_FALSE(opened.thrown) << opened.thrown->text;
            auto& levels = dynamic_cast<MG2IndexedLevelStructure&>(opened.levels());
            levels.prepareForDecode();
            for (std::int32_t s = 0; s < levels.subbandCount(); ++s) {
                const MG2SubbandHeader& header = levels.subbandHeader(s);
                EXPECT_EQ(levels.subbandIndex(s).present,
                          layout.gridIndexed && header.recordCount() > 0)
                    << "subband " << s;
                const std::int32_t w = header.size().width();
                const std::int32_t h = header.size().height();
                // Corners range 6 beyond the plane on every side, so rectangles that lie partly or
                // wholly outside it are tried too. With w = 20, x runs from -6 to 26.
                std::uniform_int_distribution<std::int32_t> xs(-6, w + 6);
                std::uniform_int_distribution<std::int32_t> ys(-6, h + 6);
                for (int trial = 0; trial < 60; ++trial) {
                    std::int32_t x0 = xs(random), x1 = xs(random);
                    std::int32_t y0 = ys(random), y1 = ys(random);
                    // The corners are ordered so the rectangle is never inverted. Equal draws give
                    // a rectangle one coefficient wide.
                    if (x1 < x0)
                        std::swap(x0, x1);
                    if (y1 < y0)
                        std::swap(y0, y1);
                    const SupportRectangle rect(SupportPoint{x0, y0, 0}, SupportPoint{x1, y1, 0});
                    std::vector<std::int32_t> expected = meeting(header, rect);
                    std::vector<std::int32_t> got = yielded(levels, s, rect);
                    // With a cell index the iterator yields records column by column, so the
                    // reference is sorted by left edge, then top edge. Without an index it must
                    // match file order as it stands.
                    if (levels.subbandIndex(s).present) {
                        // Column by column, top to bottom in each.
                        std::sort(expected.begin(), expected.end(),
                                  [&](std::int32_t a, std::int32_t b) {
                                      const MG2RecordEntry& ea = header.record(a);
                                      const MG2RecordEntry& eb = header.record(b);
                                      return std::pair(ea.x0, ea.y0) < std::pair(eb.x0, eb.y0);
                                  });
                    }
                    ASSERT_EQ(got, expected) << "subband " << s << " rect " << x0 << "," << y0
                                             << " - " << x1 << "," << y1;
                }
                // A default-constructed rectangle must yield no record.
                EXPECT_TRUE(yielded(levels, s, SupportRectangle()).empty());
            }
            levels.finishDecode();
        }
    }
}

TEST(MG2RecordIterator, PlainYieldsEveryRecordInFileOrder) {
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        mg2test::Mg2File file = mg2test::gridFile(kWidth, kHeight, 1, kLevels, 10, 9, 8, 8);
        layout.arrange(file);
        // Models 2 and 3 are expected to give the plain structure, which ignores the rectangle and
        // yields every record.
        for (const std::int32_t model : {2, 3}) {
            OpenedImage opened(mg2test::writeFile(file).bytes, model);
            if (layout.leavesHoles) {
                ASSERT_TRUE(opened.thrown);
                EXPECT_EQ(opened.thrown->type, "DataFormatException");
                continue;
            }
            ASSERT_FALSE(opened.thrown) << opened.thrown->text;
            MG2LevelStructure& levels = opened.levels();
            levels.prepareForDecode();
            for (std::int32_t s = 0; s < levels.subbandCount(); ++s) {
                // The expected list is 0, 1, ..., recordCount - 1, which is file order.
                std::vector<std::int32_t> all(std::size_t(levels.subbandHeader(s).recordCount()));
                for (std::size_t r = 0; r < all.size(); ++r)
                    all[r] = std::int32_t(r);
                // A one-coefficient rectangle still visits every record.
                const SupportRectangle corner(SupportPoint{0, 0, 0}, SupportPoint{0, 0, 0});
                EXPECT_EQ(yielded(levels, s, corner), all);
            }
            levels.finishDecode();
        }
    }
}

TEST(MG2RecordIterator, SubbandOutOfRange) {
    // For this one-level file, -1 and 4 are expected to fall just outside the valid subband
    // indices.
    OpenedImage opened(mg2test::writeFile(mg2test::gridFile(40, 40, 1, 1, 64, 64, 16, 16)).bytes);
    ASSERT_FALSE(opened.thrown);
    for (const std::int32_t s : {-1, 4}) {
        const auto thrown =
            thrownBy([&] { opened.levels().createRecordIterator(s, SupportRectangle()); });
        ASSERT_TRUE(thrown);
        EXPECT_EQ(thrown->type, "InvalidArgumentException");
    }
}

} // namespace
