// What the tiled reader holds for an image of many tiles: its size alone,
// as a header claims it, costs nothing until the tile byte counts are
// asked for.

#include "allocation_counter.h"
#include "file_px_stream.h"
#include "px_attributes.h"
#include "sid_file_analyzer.h"
#include "sid_file_reader.h"
#include "sid_region_source.h"
#include "sid_test_files.h"

#include <gtest/gtest.h>

namespace {

TEST(SidReaderMemoryTest, ByteCountsAreMadeOnlyWhenAskedFor) {
    TempFolder dir{"pwsidmemory"};
    // 4097 x 4096 tiles at full size, headers only.
    const std::string path =
        sidtest::writeImage(dir, "wide.sid", sidtest::patternImage(524289, 524288, 1, 3, false));
    FilePxStream stream(path);
    auto image = sid::openTiledImage(path.c_str());
    ASSERT_TRUE(image);
    auto source = std::make_unique<sid::NavigatorRegionSource>(*image);
    sid::SidFileReader reader(&stream, std::move(image), std::move(source));
    ASSERT_EQ(reader.open(0), 1);

    pwtest::resetPeak();
    const int64_t before = pwtest::liveBytes();
    PxAttributeValue width{};
    width.integer = -1;
    ASSERT_EQ(reader.setAttribute(ImageWidth, &width), 1);
    PxAttributeValue slot{};
    ASSERT_EQ(reader.getAttribute(ImageWidth, &slot), 1);
    EXPECT_EQ(slot.integer, 524289);
    EXPECT_LT(pwtest::peakBytes() - before, int64_t(1) << 20);

    ASSERT_EQ(reader.getAttribute(StripByteCounts, &slot), 1);
    const auto* counts = static_cast<const int32_t*>(slot.pointer);
    ASSERT_NE(counts, nullptr);
    EXPECT_EQ(counts[4097 * 4096 - 1], 16384);
    EXPECT_GE(pwtest::liveBytes() - before, int64_t(4097) * 4096 * 4);
}

} // namespace
