// The ECW reader module over the fake decoder library, directly and
// through the imaging layer.

#include "ecw_test_support.h"
#include "file_bytes.h"
#include "module_symbols.h"
#include "px80.h"
#include "tiff_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace {

// Fixture shared by every test. Each test starts with the fake decoder's counts and failures
// cleared and must end with every decoder view closed. Containers go into dir_, while remote_
// holds the containers that ecwp addresses name.
class EcwReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module_.ready()) << module_.error();
        ASSERT_TRUE(sdk_.loaded());
        sdk_.reset();
        sdk_.setAddressFolder(remote_.path());
    }
    // Any path that forgets to close a view fails here. The address folder is emptied so it does
    // not keep pointing at this fixture's folder once the test is over.
    void TearDown() override {
        EXPECT_EQ(sdk_.openViews(), 0) << "a view was left open";
        sdk_.setAddressFolder("");
    }

    // Records the image under its name so tests can compute expected samples from the same
    // description. The seed is fixed at 5, so ncsTestSample(5, x, y, band) gives each cell's
    // value. A second call with the same name replaces the entry.
    std::string container(const std::string& name, uint32_t width, uint32_t height,
                          uint32_t bands = 1) {
        NcsTestImage image;
        image.width = width;
        image.height = height;
        image.bands = bands;
        image.seed = 5;
        images_[name] = image;
        return writeContainer(dir_, name, image);
    }

    EcwSettings settings_;
    FakeEcwSdk sdk_;
    EcwModule module_;
    TempFolder dir_{"pwecw"};
    TempFolder remote_{"pwecwremote"};
    // Keyed by container file name; tests look up the description of a container written earlier.
    std::map<std::string, NcsTestImage> images_;
};

TEST_F(EcwReaderTest, ExportsOnlyItsTwoEntryPoints) {
    // The module's dynamic symbol table must hold exactly these two names and nothing more.
    EXPECT_EQ(definedDynamicSymbols(productModulePath("pxecwrd80")),
              (std::set<std::string>{"moduleIdentify", "newPxFileAnalyzer"}));
    // identify answers indexes 0 and 1 only; it returns null past the end and below zero.
    const auto identify = module_.identify();
    EXPECT_STREQ(identify(0), "PX Image File Service");
    EXPECT_STREQ(identify(1), "PX Image File Reader");
    EXPECT_EQ(identify(2), nullptr);
    EXPECT_EQ(identify(-1), nullptr);

    PxFileAnalyzer& analyzer = module_.analyzer();
    EXPECT_STREQ(analyzer.formatName(), "ECW");
    EXPECT_STREQ(analyzer.description(), "ECW Reader");
    EXPECT_STREQ(analyzer.extensions()[0], "ecw");
    EXPECT_EQ(analyzer.extensions()[1], nullptr);
    EXPECT_NE(analyzer.legalNotice(), nullptr);
    // slot starts at 77 so the last check can show that an unanswered attribute leaves the value
    // untouched.
    PxAttributeValue slot{};
    slot.integer = 77;
    // The analyzer answers 1 for the two format flags. It answers 0 for ImageWidth, which it does
    // not report.
    EXPECT_EQ(analyzer.getAttribute(FormatFlag16893, &slot), 1);
    EXPECT_EQ(analyzer.getAttribute(FormatFlag16903, &slot), 1);
    EXPECT_EQ(analyzer.getAttribute(ImageWidth, &slot), 0);
    EXPECT_EQ(slot.integer, 77);
}

TEST_F(EcwReaderTest, IdentifiesByNameByContentAndByAddressFileFirstLine) {
    const std::string image = container("scan.ecw", 300, 200);
    writeContainer(remote_, "far.ecw", images_["scan.ecw"]);
    // The spaces and the CR LF around the address are tolerated. Only the first line counts: the
    // mentions file holds the same address later in its line and is rejected.
    const std::string address = dir_.write("first.txt", "  ecwp://test/far.ecw \r\nmore\n");
    const std::string mentions = dir_.write("later.txt", "see ecwp://test/far.ecw\n");
    const std::string missing = dir_.write("gone.txt", "ecwp://test/none.ecw\n");
    const std::string text = dir_.write("notes.txt", "plain text\n");
    // No file exists at this path. Its stream is opened like the others with the result ignored,
    // so identify must cope with a stream that did not open.
    const std::string unreadable = dir_.path("no such file.ecw");
    // identify answers 2 for a match and 0 otherwise. A format name of ECW in any letter case
    // matches even a plain text file, while a different name rejects a real container.
    const struct {
        const char* name;
        std::string path;
        const char* format;
        int expected;
    } cases[] = {
        {"name ECW", text, "ECW", 2},
        {"name ecw", text, "ecw", 2},
        {"name eCw", image, "eCw", 2},
        {"other name", image, "SID", 0},
        {"test container", image, nullptr, 2},
        {"address first", address, nullptr, 2},
        {"address mentioned later", mentions, nullptr, 0},
        {"address of a missing file", missing, nullptr, 0},
        {"plain text", text, nullptr, 0},
        {"unreadable", unreadable, nullptr, 0},
    };
    for (const auto& c : cases) {
        FilePxStream stream(c.path);
        stream.open(0);
        // Looking at content must not leave a view open, whether or not the file matched.
        EXPECT_EQ(module_.analyzer().identify(&stream, c.format), c.expected) << c.name;
        EXPECT_EQ(sdk_.openViews(), 0) << c.name;
    }
}

TEST_F(EcwReaderTest, OpensThroughTheImagingLayer) {
    const std::string image = container("scan.ecw", 300, 200, 3);
    writeContainer(remote_, "far.ecw", images_["scan.ecw"]);
    const std::string address = dir_.write("address.txt", "ecwp://test/far.ecw\n");
    const std::string mentions = dir_.write("later.txt", "at ecwp://test/far.ecw\n");
    // Makes the module available to the imaging layer for the rest of this test.
    ProductModules modules({"pxecwrd80"});
    // Unlike identify, the imaging layer opens a file only if a reader can be made for it. A text
    // file that only mentions an address fails even when ECW is given as its format.
    const struct {
        const char* name;
        std::string path;
        const char* format;
        bool opens;
    } cases[] = {
        {"by name", image, "ECW", true},
        {"by content", image, nullptr, true},
        {"address by content", address, nullptr, true},
        {"address by name", address, "ECW", true},
        {"mention by content", mentions, nullptr, false},
        {"mention by name", mentions, "ECW", false},
    };
    for (const auto& c : cases) {
        {
            // The inner block destroys the descriptor and its filter before the view count is
            // checked below.
            PxFileDesc file(c.path.c_str(), c.format, 0);
            ASSERT_EQ(file.isValid() != 0, c.opens) << c.name;
            if (c.opens) {
                EXPECT_STREQ(file.formatName(), "ECW") << c.name;
                EXPECT_EQ(file.size(), (PxSize{300, 200})) << c.name;
                EXPECT_EQ(file.pixelType(), 3) << c.name;
                const auto rows = readAllRows(file.getFilter(pxSizeFull));
                ASSERT_EQ(rows.size(), size_t(300) * 200 * 3) << c.name;
                // Column 299 is the last of the image and lies in the third, partial column of
                // tiles (256 to 383); this is band 1 of pixel (299, 150).
                EXPECT_EQ(rows[(size_t(150) * 300 + 299) * 3 + 1], ncsTestSample(5, 299, 150, 1))
                    << c.name;
            }
        }
        EXPECT_EQ(sdk_.openViews(), 0) << c.name;
    }
}

// The imaging layer presents the reader's pixels of three colours and a
// padding byte as RGB: a TIFF written from them has three samples, the
// image's own.
TEST_F(EcwReaderTest, ColourImagesAreWrittenAsThreeSampleTiffs) {
    ProductModules modules({"pxecwrd80"});
    // One band yields one TIFF sample and three bands yield three, with no extra sample for the
    // padding byte.
    for (uint32_t bands : {1u, 3u}) {
        const std::string path =
            container("scan" + std::to_string(bands) + ".ecw", 300, 200, bands);
        const std::string out = dir_.path("out" + std::to_string(bands) + ".tif");
        {
            PxFileDesc file(path.c_str(), nullptr, 0);
            ASSERT_TRUE(file.isValid()) << bands;
            // Both descriptors end with this block, before the TIFF is read back.
            PxFileDesc output(out.c_str(), "TIFF", 1);
            ASSERT_EQ(output.write(file.getFilter(pxSizeFull), 0), 1) << bands;
        }
        TiffFacts facts;
        ASSERT_TRUE(readTestTiff(out, facts)) << bands;
        EXPECT_EQ(facts.samplesPerPixel, bands) << bands;
        EXPECT_TRUE(facts.extraSamples.empty()) << bands;
        ASSERT_EQ(facts.rows.size(), size_t(300) * 200 * bands) << bands;
        // A single flag is kept instead of one check per sample, so a mismatch reports once per
        // band count.
        bool same = true;
        for (uint32_t y = 0; y < 200; ++y)
            for (uint32_t x = 0; x < 300; ++x)
                for (uint32_t b = 0; b < bands; ++b)
                    same = same && facts.rows[(size_t(y) * 300 + x) * bands + b] ==
                                       ncsTestSample(5, x, y, b);
        EXPECT_TRUE(same) << bands;
    }
}

TEST_F(EcwReaderTest, OutputSizeFollowsTheRequestedWidth) {
    EcwReaderSession session(module_.analyzer(), container("wide.ecw", 1000, 500));
    ASSERT_TRUE(session.opened());
    // Before setWidth the reader has no output size: ImageWidth reads as 0 and no tile is served.
    EXPECT_EQ(session.integer(ImageWidth), 0) << "no size before ImageWidth is set";
    EXPECT_TRUE(session.tile(0, 1).empty());
    // Height follows the width in the image's 2:1 proportion and never drops below 1. A width of
    // 250 gives 125; 1 gives 1 although half a line is due; 3 gives 2 from 1.5; 2000 magnifies to
    // 1000. A request of -1 asks for full size, while 0 and -2 are refused and keep the size
    // already set.
    const struct {
        int32_t request;
        int accepted;
        int32_t width, height;
    } cases[] = {
        {-1, 1, 1000, 500}, {250, 1, 250, 125}, {0, 0, 250, 125},      {-2, 0, 250, 125},
        {1, 1, 1, 1},       {3, 1, 3, 2},       {2000, 1, 2000, 1000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(session.setWidth(c.request), c.accepted) << c.request;
        EXPECT_EQ(session.integer(ImageWidth), c.width) << c.request;
        EXPECT_EQ(session.integer(ImageLength), c.height) << c.request;
    }
    ASSERT_EQ(session.setWidth(-1), 1);
    // 8 x 4 tiles: the last one is 31.
    EXPECT_FALSE(session.tile(31, 1).empty());
    EXPECT_TRUE(session.tile(32, 1).empty());
    EXPECT_TRUE(session.tile(-1, 1).empty());
    PxAttributeValue slot{};
    // StripByteCounts points at one count per tile, each 128*128 bytes for one band. The partial
    // last tile 31 therefore still counts 16384.
    ASSERT_EQ(session.reader().getAttribute(StripByteCounts, &slot), 1);
    const auto* counts = static_cast<const int32_t*>(slot.pointer);
    EXPECT_EQ(counts[0], 16384);
    EXPECT_EQ(counts[31], 16384);
    PxAttributeValue other{};
    other.integer = 300;
    // The height cannot be set on its own; only the width sets the size.
    EXPECT_EQ(session.reader().setAttribute(ImageLength, &other), 0);
}

TEST_F(EcwReaderTest, RefusesSizesItCannotServe) {
    // An image 0 cells wide cannot be opened at all.
    EcwReaderSession empty(module_.analyzer(), container("empty.ecw", 0, 10));
    EXPECT_FALSE(empty.opened());
    // Worked numbers: 4000000000 cells is beyond a signed 32-bit width, and width 1000 on it asks
    // for 1000/4000000000 of a line. At full size, 600000 square makes 4688*4688 = 21977344 tiles,
    // more than 2^24. INT32_MAX on 1000 by 500 asks for about 2^30 lines. Width 1 on a
    // 4000000000-line column asks for 4000000000 lines.
    const struct {
        uint32_t cellsX, cellsY;
        int32_t request;
        int accepted;
        int32_t width, height;
    } cases[] = {
        {4000000000u, 1, -1, 0, 0, 0},      // wider than a 32-bit width
        {4000000000u, 1, 1000, 1, 1000, 1}, // height at least 1
        {100000, 100000, -1, 1, 100000, 100000},
        // More than 2^24 tiles: as many as a tile index numbers are served.
        {600000, 600000, -1, 1, 600000, 600000},
        {600000, 600000, 300001, 1, 300001, 300001},
        {1000, 500, INT32_MAX, 0, 0, 0}, // too many tiles
        {1, 4000000000u, 1, 0, 0, 0},    // too high
    };
    for (const auto& c : cases) {
        const std::string name = "size" + std::to_string(c.cellsX) + "x" + std::to_string(c.cellsY);
        EcwReaderSession session(module_.analyzer(), container(name, c.cellsX, c.cellsY));
        ASSERT_TRUE(session.opened()) << name;
        EXPECT_EQ(session.setWidth(c.request), c.accepted) << name;
        EXPECT_EQ(session.integer(ImageWidth), c.width) << name;
        EXPECT_EQ(session.integer(ImageLength), c.height) << name;
        if (c.accepted) {
            EXPECT_FALSE(session.tile(0, 1).empty()) << name;
            // Tiles across times tiles down, so the last index is tried as well as tile 0. For
            // example, 100000 square gives 782*782 = 611524 tiles.
            const int64_t tiles = ((int64_t(c.width) + 127) / 128) * ((c.height + 127) / 128);
            EXPECT_FALSE(session.tile(int(tiles - 1), 1).empty()) << name;
            PxAttributeValue slot{};
            ASSERT_EQ(session.reader().getAttribute(StripByteCounts, &slot), 1) << name;
            const auto* counts = static_cast<const int32_t*>(slot.pointer);
            ASSERT_NE(counts, nullptr) << name;
            // The count array has one entry per tile, up to the very last.
            EXPECT_EQ(counts[tiles - 1], 16384) << name;
        }
    }
}

// The cells expected under the output pixels: the cell nearest each pixel's
// centre on the grid of the whole output, but down, where the grid starts
// a cell exactly only more than 1024 lines apart, the cell nearest its
// centre in the window of its row of tiles.
struct ExpectedCells {
    // across[x] and down[y] are the source column and source line under output column x and output
    // line y.
    std::vector<uint64_t> across, down;

    ExpectedCells(const NcsTestImage& image, uint64_t width, uint64_t height)
        : across(width), down(height) {
        const uint64_t X = image.width, Y = image.height;
        for (uint64_t x = 0; x < width; ++x)
            across[x] = (2 * x + 1) * X / (2 * width);
        // Output line k starts a source line exactly when height / gcd(Y, height) divides k. Y
        // 1500 to height 214 has a period of 107 lines. Y 20000 to height 19999 has a period of
        // 19999, and only such periods above 1024 take the windowed path.
        const bool rowWindows = height / std::gcd(Y, height) > 1024;
        for (uint64_t y = 0; y < height; ++y) {
            down[y] = (2 * y + 1) * Y / (2 * height);
            if (!rowWindows)
                continue;
            // Windowed path: the outH lines of the tile row are mapped across that row's own
            // source window, from top to bottom.
            const uint64_t row = y / 128, rows = (height + 127) / 128;
            // The last tile row keeps what is left of the height, for example 19999 - 128*156 = 31
            // lines.
            const uint64_t outH = row == rows - 1 ? height - 128 * row : 128;
            const uint64_t top = Y * 128 * row / height;
            // The window ends one line before the source position where the next tile row would
            // start. max keeps at least one line when that rounds back to top.
            const uint64_t bottom = std::max(top, (128 * row + outH) * Y / height - 1);
            // Picks the window line nearest the pixel's centre, with the window's bottom - top + 1
            // lines spread over outH output lines.
            down[y] = top + (2 * (y - 128 * row) + 1) * (bottom - top + 1) / (2 * outH);
        }
    }
};

TEST_F(EcwReaderTest, EveryTileHoldsTheResampledCells) {
    // The cases cover full size, reduction, magnification (200 cells to 450), and four bands, of
    // which only the first three reach the tile.
    const struct {
        uint32_t cellsX, cellsY, bands;
        int32_t request;
    } cases[] = {
        {300, 200, 1, -1},   {300, 200, 3, -1},  {1000, 500, 1, 250},
        {1000, 500, 3, 333}, {200, 150, 1, 450}, // magnified
        {260, 140, 4, -1},                       // four bands: the first three
    };
    for (const auto& c : cases) {
        const std::string name = "image" + std::to_string(c.cellsX) + "_" + std::to_string(c.bands);
        EcwReaderSession session(module_.analyzer(), container(name, c.cellsX, c.cellsY, c.bands));
        ASSERT_TRUE(session.opened());
        ASSERT_EQ(session.setWidth(c.request), 1);
        const NcsTestImage& image = images_[name];
        const uint32_t width = uint32_t(*session.integer(ImageWidth));
        const uint32_t height = uint32_t(*session.integer(ImageLength));
        const int across = int((width + 127) / 128), down = int((height + 127) / 128);
        // One byte per pixel below three bands, else four.
        const int bpp = bytesPerPixelOf(image);
        const ExpectedCells cells(image, width, height);
        int mismatches = 0;
        for (int row = 0; row < down; ++row)
            for (int column = 0; column < across; ++column) {
                const auto tile = session.tile(row * across + column, bpp);
                ASSERT_FALSE(tile.empty());
                for (uint32_t y = 0; y < 128; ++y)
                    for (uint32_t x = 0; x < 128; ++x)
                        for (int b = 0; b < bpp; ++b) {
                            const uint64_t px = uint64_t(column) * 128 + x;
                            const uint64_t py = uint64_t(row) * 128 + y;
                            uint8_t want = 0;
                            // Pixels beyond the output and the fourth byte must be 0. Every other
                            // byte must be the cell that ExpectedCells picks.
                            if (px < width && py < height && b < 3)
                                want = ncsTestSample(image.seed, cells.across[px], cells.down[py],
                                                     uint32_t(b));
                            // Mismatches are counted rather than asserted byte by byte, so a bad
                            // tile reports once per case.
                            mismatches += tile[(y * 128 + x) * bpp + b] != want;
                        }
            }
        EXPECT_EQ(mismatches, 0) << name << " at width " << c.request;
    }
}

// Every tile has the same pixels whether the tiles are read row by row or
// backwards, at widths that divide the image and at widths that do not (a
// seventh, one pixel less than full): each pixel is the cell nearest its
// centre on the one grid of the whole output, so tiles join up at their
// seams both ways; down, the last case keeps the windows of its rows (its
// grid starts a cell exactly only at line 0).
TEST_F(EcwReaderTest, TilesSampleTheOutputGridAsTheStripDoes) {
    const struct {
        uint32_t cellsX, cellsY, bands;
        int32_t width;
    } cases[] = {
        {3000, 1500, 1, 1500}, {3000, 1500, 1, 1000}, {3000, 1500, 1, 300},  {3000, 1500, 1, 428},
        {3000, 1500, 1, 2999}, {3000, 1500, 3, 1500}, {3000, 1500, 3, 1000}, {3000, 1500, 3, 300},
        {3000, 1500, 3, 428},  {3000, 1500, 3, 2999}, {1000, 500, 3, 333},   {20000, 300, 1, 19999},
        {1100, 1100, 1, 1099},
    };
    for (const auto& c : cases) {
        const std::string name = "grid" + std::to_string(c.cellsX) + "_" + std::to_string(c.bands);
        const std::string path = container(name, c.cellsX, c.cellsY, c.bands);
        const std::string label = name + " at " + std::to_string(c.width);
        const NcsTestImage& image = images_[name];
        const int bpp = bytesPerPixelOf(image);
        // Two sessions on the same file, so the reading order is the only difference between them.
        EcwReaderSession rows(module_.analyzer(), path), backwards(module_.analyzer(), path);
        ASSERT_TRUE(rows.opened() && backwards.opened());
        ASSERT_EQ(rows.setWidth(c.width), 1);
        ASSERT_EQ(backwards.setWidth(c.width), 1);
        const uint32_t height = uint32_t(*rows.integer(ImageLength));
        const int across = (c.width + 127) / 128, down = int((height + 127) / 128);
        // Every tile is read in index order first and kept for comparison.
        std::vector<std::vector<uint8_t>> rowTiles(size_t(across * down));
        for (int index = 0; index < across * down; ++index)
            rowTiles[size_t(index)] = rows.tile(index, bpp);
        const ExpectedCells cells(image, uint32_t(c.width), height);
        int off = 0, differ = 0;
        // The second pass runs from the last tile to the first. Each tile must equal its row-order
        // twin and also match the grid.
        for (int index = across * down - 1; index >= 0; --index) {
            const auto tile = backwards.tile(index, bpp);
            ASSERT_FALSE(tile.empty()) << label;
            differ += tile != rowTiles[size_t(index)];
            const uint64_t x0 = uint64_t(index % across) * 128, y0 = uint64_t(index / across) * 128;
            // Only pixels inside the output and the first three bytes are checked against the
            // grid. The rest is covered by the whole-tile equality above.
            for (uint64_t y = 0; y < 128 && y0 + y < height; ++y)
                for (uint64_t x = 0; x < 128 && x0 + x < uint64_t(c.width); ++x)
                    for (int b = 0; b < std::min(bpp, 3); ++b)
                        off += tile[(y * 128 + x) * bpp + b] !=
                               ncsTestSample(image.seed, cells.across[x0 + x], cells.down[y0 + y],
                                             uint32_t(b));
        }
        EXPECT_EQ(differ, 0) << label << ": tiles that differ between the two orders";
        EXPECT_EQ(off, 0) << label << ": samples off the output grid";
    }
}

// One window serves every tile of a row of tiles until another row is asked
// for, and reads on into the rows below; rows too wide to hold in memory are
// read a tile at a time.
TEST_F(EcwReaderTest, ReadsEachRowOfTilesInOneWindow) {
    // 384 by 384 makes 3 by 3 tiles and 384 by 512 makes 3 by 4; windows counts SetView calls.
    // Reading backwards costs one window per row, 3 in all. Rows 1 then 3 reads rows 0 and 1 in
    // one window and needs a second after skipping row 2. In the too-wide case a row holds 16407
    // tiles (2100000/128 = 16406.25, rounded up), so 16407, 16408 and 32812 lie in row 1, and each
    // of the five tiles costs a window.
    const struct {
        const char* name;
        uint32_t width, height;
        std::vector<int> tiles;
        int windows;
    } cases[] = {
        {"first row", 384, 384, {0, 1, 2}, 1},
        {"second row", 384, 384, {0, 1, 2, 3, 4, 5}, 1},
        {"every row", 384, 384, {0, 1, 2, 3, 4, 5, 6, 7, 8}, 1},
        {"one tile wide", 128, 512, {0, 1, 2, 3}, 1},
        {"a tile of each row", 384, 384, {0, 5, 8}, 1},
        {"back to the first row", 384, 512, {0, 1, 2, 3, 4, 2, 5}, 2},
        {"rows 1 then 3", 384, 512, {0, 1, 2, 3, 4, 5, 9, 10, 11}, 2},
        {"repeat a tile", 384, 384, {0, 1, 2, 3, 3, 4, 5}, 1},
        {"backwards", 384, 384, {8, 7, 6, 5, 4, 3, 2, 1, 0}, 3},
        {"too wide to hold", 2100000, 256, {0, 1, 16407, 16408, 32812}, 5},
    };
    for (const auto& c : cases) {
        const std::string path = container(std::string(c.name) + ".ecw", c.width, c.height);
        EcwReaderSession session(module_.analyzer(), path);
        ASSERT_TRUE(session.opened());
        ASSERT_EQ(session.setWidth(-1), 1);
        // Cleared after setWidth so only the windows opened by the tile reads below are counted.
        sdk_.reset();
        for (int index : c.tiles)
            EXPECT_EQ(session.tile(index, 1),
                      expectedFullSizeTile(images_[std::string(c.name) + ".ecw"], index))
                << c.name << ", tile " << index;
        EXPECT_EQ(sdk_.count(FakeEcwSetView), c.windows) << c.name;
    }
}

// The last row of tiles read first: its window starts where the output grid
// last starts a cell exactly, at most 1024 lines above it, or at the row
// itself where the grid allows none that near.
TEST_F(EcwReaderTest, ARowReadFirstDecodesLittleAboveIt) {
    const struct {
        uint32_t cellsX, cellsY;
        int32_t width;
        int lines;
    } cases[] = {
        {1000, 1000, 999, 999},    // from line 0 to line 998
        {3000, 1500, 428, 107},    // from line 107: 21 above row 1
        {3000, 1500, 1000, 116},   // the row itself
        {20000, 20000, 19999, 31}, // a cell starts exactly only at line 0
    };
    for (const auto& c : cases) {
        const std::string name = "lead" + std::to_string(c.width) + ".ecw";
        EcwReaderSession session(module_.analyzer(), container(name, c.cellsX, c.cellsY));
        ASSERT_TRUE(session.opened());
        ASSERT_EQ(session.setWidth(c.width), 1);
        const int32_t height = *session.integer(ImageLength);
        const int across = (c.width + 127) / 128, down = (height + 127) / 128;
        // Cleared after sizing so only the decoding for the single tile read is counted.
        sdk_.reset();
        ASSERT_FALSE(session.tile(across * down - 1, 1).empty()) << name;
        EXPECT_EQ(sdk_.count(FakeEcwSetView), 1) << name;
        EXPECT_EQ(sdk_.count(FakeEcwReadBil), c.lines) << name;
    }
}

TEST_F(EcwReaderTest, RgbRunsOfManyTilesStayInsideTheirBuffers) {
    // Widths 249, 377 and 5113 are each seven short of whole tiles. The last tile of every row is
    // therefore partial, and only 121 of its columns belong in the RGB rows.
    for (uint32_t tilesAcross : {2u, 3u, 40u}) {
        const std::string name = "run" + std::to_string(tilesAcross) + ".ecw";
        const std::string path = container(name, tilesAcross * 128 - 7, 300, 3);
        ProductModules modules({"pxecwrd80"});
        PxFileDesc file(path.c_str(), nullptr, 0);
        ASSERT_TRUE(file.isValid());
        // Cleared after opening so the window count covers only the reading of the rows.
        sdk_.reset();
        const auto rows = readAllRows(file.getFilter(pxSizeFull));
        const uint32_t width = tilesAcross * 128 - 7;
        // RGB rows: the tiles' padding byte does not reach them.
        ASSERT_EQ(rows.size(), size_t(width) * 300 * 3);
        int mismatches = 0;
        for (uint32_t y = 0; y < 300; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                const uint8_t* px = &rows[(size_t(y) * width + x) * 3];
                for (uint32_t b = 0; b < 3; ++b)
                    mismatches += px[b] != ncsTestSample(5, x, y, b);
            }
        EXPECT_EQ(mismatches, 0) << name;
        // One window for every row of tiles.
        EXPECT_EQ(sdk_.count(FakeEcwSetView), 1) << name;
    }
}

TEST_F(EcwReaderTest, AnswersItsAttributes) {
    // Samples are 1 below three bands, else 4 with one extra sample, and tile bytes are
    // 128*128*samples. Units 1 give ResolutionUnit 3 in cells per centimetre: 1/(0.5*100) = 0.02
    // and 1/(0.25*100) = 0.04. Units 3 give 2 in cells per inch: 1/(2*12) = 1/24. Other units give
    // 1 and 1/increment. The increment's sign is dropped, and a zero increment gives 0.
    const struct {
        const char* name;
        uint32_t bands;
        int32_t units;
        double incrementX, incrementY;
        int32_t samples, tileBytes, unit;
        float x, y;
    } cases[] = {
        {"metres", 3, 1, 0.5, -0.25, 4, 65536, 3, 0.02f, 0.04f},
        {"feet", 1, 3, 2, -4, 1, 16384, 2, float(1.0 / 24), float(1.0 / 48)},
        {"other unit", 1, 2, 4, 8, 1, 16384, 1, 0.25f, 0.125f},
        {"two bands", 2, 1, 1, -1, 1, 16384, 3, 0.01f, 0.01f},
        {"five bands", 5, 1, 1, -1, 4, 65536, 3, 0.01f, 0.01f},
        {"zero cell size", 1, 1, 0, -1, 1, 16384, 3, 0.0f, 0.01f},
    };
    for (const auto& c : cases) {
        NcsTestImage image;
        image.width = 200;
        image.height = 100;
        image.bands = c.bands;
        image.cellUnits = c.units;
        image.cellIncrementX = c.incrementX;
        image.cellIncrementY = c.incrementY;
        EcwReaderSession session(module_.analyzer(),
                                 writeContainer(dir_, std::string(c.name) + ".ecw", image));
        ASSERT_TRUE(session.opened()) << c.name;
        ASSERT_EQ(session.setWidth(-1), 1);
        EXPECT_EQ(session.integer(SamplesPerPixel), c.samples) << c.name;
        EXPECT_EQ(session.integer(ExtraSamples),
                  c.samples == 4 ? std::optional<int32_t>(1) : std::nullopt)
            << c.name;
        PxAttributeValue slot{};
        ASSERT_EQ(session.reader().getAttribute(StripByteCounts, &slot), 1);
        // Entry 1 is the second of the 2 tiles across 200 cells. Though partial, it still counts
        // the full 128*128 pixels.
        EXPECT_EQ(static_cast<const int32_t*>(slot.pointer)[1], c.tileBytes) << c.name;
        EXPECT_EQ(session.integer(ResolutionUnit), c.unit) << c.name;
        EXPECT_FLOAT_EQ(*session.real(XResolution), c.x) << c.name;
        EXPECT_FLOAT_EQ(*session.real(YResolution), c.y) << c.name;
        EXPECT_EQ(session.integer(BitsPerSample), 8);
        EXPECT_EQ(session.integer(Orientation), 0);
        EXPECT_EQ(session.integer(ReaderAttribute16884), 0);
        EXPECT_EQ(session.integer(TileWidth), 128);
        EXPECT_EQ(session.integer(TileLength), 128);
        PxAttributeValue name{};
        ASSERT_EQ(session.reader().getAttribute(Compression, &name), 1);
        EXPECT_STREQ(static_cast<const char*>(name.pointer), "UNCOMPRESSED");
        PxAttributeValue untouched{};
        untouched.integer = 9;
        // Neither call writes the slot. ReaderFlag16907 answers 1 without a value, and
        // NeverAnswered278 answers 0.
        EXPECT_EQ(session.reader().getAttribute(ReaderFlag16907, &untouched), 1);
        EXPECT_EQ(session.reader().getAttribute(NeverAnswered278, &untouched), 0);
        EXPECT_EQ(untouched.integer, 9);
        const int bpp = c.samples;
        const auto tile = session.tile(0, bpp);
        ASSERT_FALSE(tile.empty());
        // The seed is not set here, and the samples expected are those of seed 0. tile[bpp] is
        // band 0 of pixel (1, 0).
        EXPECT_EQ(tile[bpp], ncsTestSample(0, 1, 0, 0)) << c.name;
        if (bpp == 4) {
            EXPECT_EQ(tile[4 + 2], ncsTestSample(0, 1, 0, 2)) << c.name;
            // In four-byte pixels, byte 3 is padding and reads 0.
            EXPECT_EQ(tile[4 + 3], 0) << c.name;
        }
    }
}

TEST_F(EcwReaderTest, FailuresLeaveNoViewOpenAndDropTheCache) {
    const std::string path = container("fail.ecw", 384, 384, 3);
    // A failing open call or info call must leave no opened session and no view.
    for (FakeEcwCall call : {FakeEcwOpen, FakeEcwInfo}) {
        sdk_.fail(call, 1);
        EcwReaderSession session(module_.analyzer(), path);
        EXPECT_FALSE(session.opened()) << call;
        EXPECT_EQ(sdk_.openViews(), 0) << call;
    }
    // No reader is made for a null stream.
    EXPECT_EQ(module_.analyzer().createReader(nullptr), nullptr);
    {
        EcwReaderSession session(module_.analyzer(), path);
        ASSERT_TRUE(session.opened());
        // Mode 1 is refused.
        EXPECT_EQ(session.reader().open(1), 0) << "read only";
        ASSERT_EQ(session.setWidth(-1), 1);
        for (int index : {0, 1, 2})
            ASSERT_FALSE(session.tile(index, 4).empty());
        // Row 1, read on from row 0's window, fails on its 50th line; the
        // row is then read again in a window of its own.
        sdk_.fail(FakeEcwReadRgb, 50);
        EXPECT_TRUE(session.tile(3, 4).empty());
        // After this clear the reads below succeed and the counts start again from zero.
        sdk_.reset();
        EXPECT_EQ(session.tile(4, 4), expectedFullSizeTile(images_["fail.ecw"], 4));
        EXPECT_EQ(session.tile(5, 4), expectedFullSizeTile(images_["fail.ecw"], 5));
        EXPECT_EQ(session.tile(3, 4), expectedFullSizeTile(images_["fail.ecw"], 3));
        // Tiles 4, 5 and then 3 all come from the single new window.
        EXPECT_EQ(sdk_.count(FakeEcwSetView), 1) << "row 1 read again once";
        // The next window fails, so tile 0 is lost on the first try and served on the second. Row
        // 2's tile 6 follows without another failure.
        sdk_.fail(FakeEcwSetView, 1);
        EXPECT_TRUE(session.tile(0, 4).empty());
        EXPECT_EQ(session.tile(0, 4), expectedFullSizeTile(images_["fail.ecw"], 0));
        EXPECT_EQ(session.tile(6, 4), expectedFullSizeTile(images_["fail.ecw"], 6));
        // While the reader is open it holds one view; close releases it, and later tile requests
        // get nothing.
        EXPECT_EQ(sdk_.openViews(), 1);
        session.reader().close();
        EXPECT_EQ(sdk_.openViews(), 0);
        EXPECT_TRUE(session.tile(7, 4).empty()) << "closed";
    }
}

} // namespace
