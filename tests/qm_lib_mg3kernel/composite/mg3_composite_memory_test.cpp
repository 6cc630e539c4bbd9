// What a composite decode holds: only the tiles its strips are passing
// decode at once, and each tile's decoder lets go of what it cached when
// its part has been delivered, so a mosaic of 100 tiles decodes whole in no
// more memory than one of 4 tiles of the same width (and both tall enough
// for whole block rows of the mosaic's own image). Every allocation of
// this program is counted by the replaced operator new.
#include "allocation_counter.h"
#include "composite_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace mg3comp;

struct Pass {
    std::int64_t peak = 0;   // above what was live before the decode
    std::int64_t before = 0; // live bytes before and after, the decoder's own
    std::int64_t after = 0;
};

// A decode of the whole mosaic at level 0 that keeps nothing of the strips
// but their comparison with the expected mosaic.
Pass decodeWhole(Quillmark::MG3CompositeDecoder& decoder, const std::vector<Plane>& expected) {
    Pass pass;
    pass.before = pwtest::liveBytes();
    pwtest::resetPeak();
    std::int64_t wrong = 0;
    EXPECT_TRUE(decoder.setStripHeight(16));
    EXPECT_EQ(decoder.setScene({0, 0, decoder.getWidth() - 1, decoder.getHeight() - 1}, 0), 0);
    EXPECT_EQ(decoder.beginDecode(), 0);
    while (decoder.hasMoreStrips()) {
        MG3Rectangle strip;
        const std::uint8_t* samples = nullptr;
        std::size_t bytes = 0;
        const int status = decoder.decodeNextStrip(strip, samples, bytes);
        EXPECT_EQ(status, 0);
        if (status != 0)
            break;
        for (std::int32_t y = strip.y0; y <= strip.y1; ++y)
            for (std::int32_t x = strip.x0; x <= strip.x1; ++x)
                wrong += *samples++ != expected[0].at(std::uint32_t(x), std::uint32_t(y));
    }
    EXPECT_EQ(decoder.endDecode(), 0);
    pass.peak = pwtest::peakBytes() - pass.before;
    pass.after = pwtest::liveBytes();
    EXPECT_EQ(wrong, 0);
    return pass;
}

TEST(MG3CompositeMemory, AHundredTilesDecodeInNoMoreMemoryThanFour) {
    Pass passes[2];
    int n = 0;
    for (const unsigned rows : {1u, 25u}) {
        SCOPED_TRACE(std::to_string(4 * rows) + " tiles");
        mg3test::Mg3CompositeFile file;
        std::vector<Layer> layers;
        for (unsigned r = 0; r < rows; ++r)
            for (unsigned c = 0; c < 4; ++c) {
                mg3test::Mg3ImageFile tile;
                tile.width = 32;
                tile.height = 64;
                tile.levels = 2;
                tile.blockSize = 16;
                // Every row of tiles alike: what a decode holds at once
                // does not depend on which tiles it passes.
                tile.pixels = randomPicture(32, 64, 1, 8, c);
                file.tiles.push_back({tile, c * 32, r * 64});
                Layer layer;
                layer.pixels = tile.pixels;
                layer.column = c * 32;
                layer.row = r * 64;
                layer.comparison = {0};
                layers.push_back(layer);
            }
        OpenedComposite opened(mg3test::writeCompositeFile(file));
        ASSERT_EQ(opened.openStatus, 0);
        const std::vector<Plane> expected =
            mosaic(layers, {0}, {0, 0, 127, std::int32_t(64 * rows) - 1});
        passes[n] = decodeWhole(*opened.decoder, expected);
        // Nothing of the decode stays behind, and the next holds as much.
        EXPECT_EQ(passes[n].after, passes[n].before);
        const Pass again = decodeWhole(*opened.decoder, expected);
        EXPECT_EQ(again.peak, passes[n].peak);
        EXPECT_EQ(again.after, again.before);
        RecordProperty("peakBytes" + std::to_string(4 * rows), std::to_string(passes[n].peak));
        ++n;
    }
    EXPECT_GT(passes[0].peak, 0);
    EXPECT_LE(passes[1].peak, passes[0].peak);
}

} // namespace
