// What a strip decode holds: memory that grows with the rectangle's width,
// not with the image's height, and nothing left after an interrupt. Every
// allocation of this program is counted by the replaced operator new.
#include "allocation_counter.h"
#include "decode_driver.h"
#include "mg3_decode_base.h"
#include "mg3_plane_store.h"
#include "pyramid_store.h"

#include <gtest/gtest.h>

namespace {

using namespace Quillmark;

// Peak bytes held above the start while one strip of 16 rows is decoded
// across the whole width.
std::int64_t stripPeak(std::uint32_t width, std::uint32_t height) {
    const MG3ImageInfo info = mg3test::pyramidInfo(width, height, 5, 1, 64, 19);
    mg3test::EmptyPlaneStore store;
    const std::int64_t start = pwtest::liveBytes();
    pwtest::resetPeak();
    std::int64_t peak = 0;
    {
        DecodeBase base(info, store);
        auto config = mg3test::rawSamples(1);
        config.dataType = 5;
        config.sampleMax = 255;
        const auto decoded = mg3test::decodeStrips(
            base, 0, {0, 40, static_cast<std::int32_t>(width) - 1, 55}, 16, config);
        EXPECT_EQ(decoded.status, 0);
        EXPECT_EQ(decoded.rows, 16u);
        // The result itself is the test's, not the decoder's.
        peak = pwtest::peakBytes() - start - static_cast<std::int64_t>(decoded.bytes.capacity());
    }
    EXPECT_EQ(pwtest::liveBytes(), start);
    return peak;
}

TEST(MG3StripMemory, GrowsWithTheWidthNotTheHeight) {
    // Every subband at least one block row high in all three.
    const std::int64_t narrow = stripPeak(8192, 4096);
    const std::int64_t wide = stripPeak(32768, 4096);
    const std::int64_t wideTall = stripPeak(32768, 1u << 20);
    RecordProperty("bytesPerColumn", std::to_string(wide / 32768));
    EXPECT_LT(wide, narrow * 9 / 2);
    EXPECT_GT(wide, narrow * 3);
    EXPECT_LT(wideTall, wide + wide / 10);
    // One block row per subband (64 rows of 32-bit samples, about four
    // level widths in all) and a few rows per stage.
    EXPECT_LT(wide, std::int64_t{32768} * 64 * 4 * 5);
}

TEST(MG3StripMemory, InterruptLeavesNothingAllocated) {
    const MG3ImageInfo info = mg3test::pyramidInfo(300, 200, 3, 3, 16, 10);
    const mg3test::Pyramid pyramid = mg3test::randomPyramid(info, 200, 4);
    mg3test::PyramidPlaneStore store(info, pyramid);
    for (int allowed : {0, 3, 40}) {
        store.resetCounts(); // the store's own bookkeeping
        const std::int64_t start = pwtest::liveBytes();
        {
            mg3test::CountdownInterrupt interrupt(allowed);
            DecodeBase base(info, store, nullptr, &interrupt);
            const auto decoded =
                mg3test::decodeStrips(base, 0, {0, 0, 299, 199}, 16, mg3test::rawSamples(3));
            EXPECT_EQ(decoded.status, 2007);
        }
        store.resetCounts();
        EXPECT_EQ(pwtest::liveBytes(), start) << allowed;
    }
}

} // namespace
