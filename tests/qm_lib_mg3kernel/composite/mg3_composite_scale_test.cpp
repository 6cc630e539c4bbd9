// Composites at the scale of real mosaics: more tiles than the process may
// open files, tiles that shrink to a pixel or two at coarse levels, and many
// tiles over one place, decoded through the navigator and compared with the
// mosaic of the tiles' own decodes.
#include "composite_fixture.h"
#include "open_files.h"
#include "qm_colorTransformerRegistry.h"
#include "qm_mrsidNavigator.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <random>
#include <string>

namespace {

using mg3comp::Layer;
using mg3test::Mg3CompositeFile;
using mg3test::Mg3ImageFile;
using mg3test::Plane;
using Quillmark::MrSIDNavigator;

class MG3CompositeScale : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Quillmark::registerColorTransformers(); }
};

Mg3ImageFile tile(std::uint32_t width, std::uint32_t height, unsigned levels, unsigned seed) {
    Mg3ImageFile image;
    image.width = width;
    image.height = height;
    image.levels = levels;
    image.blockSize = 16;
    image.pixels = mg3comp::randomPicture(width, height, 1, 8, seed);
    return image;
}

// The mosaic of the file's grey tiles at a level, over zeros.
std::vector<Plane> mosaicAt(const Mg3CompositeFile& file, std::uint32_t width, std::uint32_t height,
                            unsigned level) {
    std::vector<Layer> layers;
    for (const auto& t : file.tiles)
        layers.push_back({mg3comp::imageAtLevel(t.image, level),
                          mg3comp::atLevel(t.column, level),
                          mg3comp::atLevel(t.row, level),
                          {0}});
    return mg3comp::mosaic(layers, {0},
                           {0, 0, std::int32_t(mg3comp::atLevel(width, level)) - 1,
                            std::int32_t(mg3comp::atLevel(height, level)) - 1});
}

void expectPlanes(const mg3test::Decoded& decoded, const std::vector<Plane>& expected,
                  const std::string& what) {
    ASSERT_EQ(decoded.failure, "") << what;
    ASSERT_EQ(decoded.planes, expected) << what;
}

// Lowers the soft limit of open files for its lifetime.
class OpenFileLimit {
public:
    explicit OpenFileLimit(rlim_t files) {
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = files;
        ok_ = setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~OpenFileLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
    bool ok() const { return ok_; }

private:
    rlimit saved_{};
    bool ok_ = false;
};

TEST_F(MG3CompositeScale, MoreTilesThanTheProcessMayOpenFilesDecode) {
    // 8 x 6 tiles of 16 x 12; a few more files than the test holds now.
    Mg3CompositeFile file;
    for (unsigned row = 0; row < 6; ++row)
        for (unsigned column = 0; column < 8; ++column)
            file.tiles.push_back({tile(16, 12, 1, 100 + row * 8 + column), 16 * column, 12 * row});
    const mg3test::Bytes bytes = mg3test::writeCompositeFile(file);
    const OpenFileLimit limit(rlim_t(openFiles() + 12));
    ASSERT_TRUE(limit.ok());
    mg3test::OpenedFile opened(bytes);
    ASSERT_TRUE(opened.image);
    MrSIDNavigator navigator(*opened.image);
    for (unsigned level = 0; level <= 1; ++level) {
        const std::vector<Plane> expected = mosaicAt(file, 128, 72, level);
        expectPlanes(mg3test::decodeRegion(navigator, std::int32_t(level), 0, 0,
                                           std::int32_t(expected[0].width),
                                           std::int32_t(expected[0].height), 16),
                     expected, "level " + std::to_string(level));
    }
    expectPlanes(mg3test::decodeRegion(navigator, 0, 30, 20, 50, 30, 20),
                 mg3test::cutPlanes(mosaicAt(file, 128, 72, 0), 30, 20, 50, 30), "region");
}

TEST_F(MG3CompositeScale, ACompositeDecodesAtEveryLevelItsSizeHasWhateverItsTilesSize) {
    // 4 x 4 tiles of 64 x 64 with six levels: from level 5 on the tiles are
    // 2 pixels or less and are decimated from level 4, while the mosaic
    // stays 8 and 4 pixels wide. One smaller tile reaches its floor sooner.
    Mg3CompositeFile file;
    for (unsigned row = 0; row < 4; ++row)
        for (unsigned column = 0; column < 4; ++column)
            file.tiles.push_back({tile(64, 64, 6, 10 + row * 4 + column), 64 * column, 64 * row});
    file.tiles.push_back({tile(24, 40, 3, 99), 100, 30});
    mg3test::OpenedFile opened(mg3test::writeCompositeFile(file));
    ASSERT_TRUE(opened.image);
    ASSERT_EQ(opened.image->getNumLevels(), 6);
    MrSIDNavigator navigator(*opened.image);
    for (unsigned level = 0; level <= 6; ++level) {
        const std::vector<Plane> expected = mosaicAt(file, 256, 256, level);
        const std::int32_t side = std::int32_t(expected[0].width);
        expectPlanes(mg3test::decodeRegion(navigator, std::int32_t(level), 0, 0, side, side, 16),
                     expected, "level " + std::to_string(level));
    }
}

TEST_F(MG3CompositeScale, ManyOverlappingTilesAreDrawnInListOrder) {
    // 300 tiles of varied sizes, many over one place and a few large ones,
    // in regions of every size: the tiles a region meets, and only those,
    // come later over earlier.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> place(0, 90), side(3, 24), stacked(0, 3);
    Mg3CompositeFile file;
    std::int64_t right = 0, bottom = 0;
    for (unsigned i = 0; i < 300; ++i) {
        const bool large = i % 97 == 5;
        const bool onePlace = stacked(random) == 0;
        const std::uint32_t w = large ? 100 : std::uint32_t(side(random));
        const std::uint32_t h = large ? 60 : std::uint32_t(side(random));
        const std::int64_t column = onePlace ? 40 : place(random);
        const std::int64_t row = onePlace ? 40 : place(random);
        file.tiles.push_back({tile(w, h, 1, 500 + i), column, row});
        right = std::max(right, column + w);
        bottom = std::max(bottom, row + h);
    }
    mg3test::OpenedFile opened(mg3test::writeCompositeFile(file));
    ASSERT_TRUE(opened.image);
    ASSERT_EQ(opened.image->getWidth(), right);
    MrSIDNavigator navigator(*opened.image);
    for (unsigned level = 0; level <= 1; ++level) {
        const std::vector<Plane> expected =
            mosaicAt(file, std::uint32_t(right), std::uint32_t(bottom), level);
        const auto w = std::int32_t(expected[0].width), h = std::int32_t(expected[0].height);
        std::uniform_int_distribution<std::int32_t> x(-4, w - 1), y(-4, h - 1), extent(1, w);
        for (int n = 0; n < 12; ++n) {
            const std::int32_t x0 = x(random), y0 = y(random);
            const std::int32_t width = extent(random), height = extent(random);
            expectPlanes(
                mg3test::decodeRegion(navigator, std::int32_t(level), x0, y0, width, height, 16),
                mg3test::cutPlanes(expected, x0, y0, std::uint32_t(width), std::uint32_t(height)),
                "level " + std::to_string(level) + " region " + std::to_string(x0) + "," +
                    std::to_string(y0) + " " + std::to_string(width) + "x" +
                    std::to_string(height));
        }
    }
}

} // namespace
