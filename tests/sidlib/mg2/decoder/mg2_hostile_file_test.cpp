// Files that claim more than they hold, from the test-side writers. A block
// of one data byte that claims a whole plane of up to 2^31 - 1 x 2^31 - 1
// pixels decodes any region with time and memory that follow the region;
// a header whose size the records do not fill is refused at the open with
// nothing allocated for what it claims.
#include "allocation_counter.h"
#include "mg2_hostile_files.h"
#include "mg2_opened_image.h"

#include "qm_colorTransformerRegistry.h"
#include "qm_exception.h"
#include "qm_messageCatalogue.h"
#include "qm_mrsidNavigator.h"
#include "qm_sceneBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace Quillmark;
using mg2struct::OpenedImage;

struct Region {
    int64_t x, y, width, height;
};

// The grey pixels of a region at a level, decoded through a navigator as
// the reader decodes its tiles.
std::vector<uint8_t> decodeRegion(MG2Image& image, int32_t level, const Region& r) {
    registerColorTransformers();
    MrSIDNavigator navigator(image);
    navigator.setLevel(level);
    navigator.resize(int32_t(r.width), int32_t(r.height), Anchor::topLeft);
    navigator.moveTo(int32_t(r.x), int32_t(r.y), Anchor::topLeft);
    SceneBuffer scene(PixelLayout(PixelLayout::pixelInterleaved, ColorSpace(ColorSpace::grayscale),
                                  SampleType::uint8));
    navigator.decode(scene);
    std::vector<uint8_t> pixels;
    for (int64_t y = 0; y < r.height; ++y) {
        const uint8_t* row = scene.pixelAddress(0, y);
        pixels.insert(pixels.end(), row, row + r.width);
    }
    return pixels;
}

// Pixels (at level 0) after which the coefficients of a runaway file of
// `levels` levels repeat away from the first ones of each plane: the value
// 20 everywhere, dithered by a pattern that repeats every 128 coefficients
// of every subband.
int64_t patternPeriod(uint32_t levels) {
    return int64_t(128) << levels;
}

// A side of a file whose coefficients, read from its bytes, match those of
// a side n near both ends and in the middle.
uint32_t referenceSide(uint32_t n, uint32_t levels) {
    const int64_t period = patternPeriod(levels);
    const int64_t least = 2 * period + 2048;
    return n < least ? n : uint32_t(least + n % period);
}

int64_t atLevel(int64_t n, int32_t level) {
    return (n + (int64_t(1) << level) - 1) >> level;
}

// Where a coordinate of a side of n pixels (at level) lies in the
// reference side: the same distance from the nearer edge, or in the middle
// at the same place of the pattern.
int64_t referenceCoordinate(int64_t v, int64_t length, uint32_t n, uint32_t levels, int32_t level) {
    const int64_t side = atLevel(n, level);
    const int64_t reference = atLevel(referenceSide(n, levels), level);
    if (side == reference || v < reference / 2)
        return v;
    if (v + length > side - reference / 2)
        return v - (side - reference);
    const int64_t period = patternPeriod(levels) >> level;
    return period + v % period;
}

std::string sizeName(uint32_t width, uint32_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

TEST(MG2HostileFiles, ARunawayBlockDecodesWhatTheRegionNeeds) {
    struct Size {
        uint32_t width, height, levels;
    };
    const Size sizes[] = {
        {60000, 60000, 1},
        {200000, 200000, 1},
        {mg2test::kLargestSide, mg2test::kLargestSide, 1},
        {mg2test::kLargestSide, 150, 1},
        {150, mg2test::kLargestSide, 1},
        {mg2test::kLargestSide, mg2test::kLargestSide, 3},
    };
    std::map<std::tuple<uint32_t, uint32_t, uint32_t>, std::unique_ptr<OpenedImage>> references;
    std::map<std::string, int64_t> largestHeld;
    for (const Size& size : sizes) {
        SCOPED_TRACE(sizeName(size.width, size.height) + ", " + std::to_string(size.levels) +
                     " levels");
        const mg2test::Mg2Written written =
            mg2test::runawayBlockFile(size.width, size.height, size.levels);
        EXPECT_EQ(written.bytes.size(), 25 + 71 * (3 * size.levels + 1)); // 309 for one level
        const uint32_t refWidth = referenceSide(size.width, size.levels);
        const uint32_t refHeight = referenceSide(size.height, size.levels);
        std::unique_ptr<OpenedImage>& reference = references[{refWidth, refHeight, size.levels}];
        if (!reference)
            reference = std::make_unique<OpenedImage>(
                mg2test::runawayBlockFileSpelledOut(refWidth, refHeight, size.levels).bytes);
        ASSERT_FALSE(reference->thrown) << reference->thrown->text;

        for (const int32_t model : {0, 2}) {
            OpenedImage opened(written.bytes, model);
            ASSERT_FALSE(opened.thrown) << opened.thrown->text;
            for (int32_t level = 0; level <= int32_t(size.levels); ++level) {
                const Dimensions d = opened.image->dimensionsAtLevel(level);
                const int64_t w = d.width(), h = d.height();
                std::vector<Region> regions = {
                    {0, 0, 40, 30},
                    {w / 2, h / 2, 40, 30},
                    {w - 40, h - 30, 40, 30},
                };
                if (level == 0 && model == 0)
                    regions.push_back({w / 2, h / 2, std::min<int64_t>(w / 2, 1024), 128});
                for (Region r : regions) {
                    r.width = std::min(r.width, w - r.x);
                    r.height = std::min(r.height, h - r.y);
                    SCOPED_TRACE("model " + std::to_string(model) + ", level " +
                                 std::to_string(level) + ", region at " + std::to_string(r.x) +
                                 ", " + std::to_string(r.y));
                    pwtest::resetPeak();
                    const int64_t before = pwtest::liveBytes();
                    const std::vector<uint8_t> pixels = decodeRegion(*opened.image, level, r);
                    const int64_t held = pwtest::peakBytes() - before;
                    // What the region's tree and scene take, whatever the
                    // image's size.
                    EXPECT_LE(held, 1000000 + 100 * r.width * r.height);
                    int64_t& largest = largestHeld[r.width * r.height > 1200 ? "a row of tiles"
                                                                             : "40 x 30 or less"];
                    largest = std::max(largest, held);
                    const Region there{
                        referenceCoordinate(r.x, r.width, size.width, size.levels, level),
                        referenceCoordinate(r.y, r.height, size.height, size.levels, level),
                        r.width, r.height};
                    EXPECT_EQ(pixels, decodeRegion(*reference->image, level, there));
                }
            }
            // Magnified, a side of 2^31 - 1 leaves 31 bits: refused (by the
            // navigator's zoom or the decoder).
            if (std::max(size.width, size.height) > 0x40000000u) {
                EXPECT_THROW(decodeRegion(*opened.image, -1, {0, 0, 40, 30}), Exception);
            }
        }
    }
    for (const auto& [regions, bytes] : largestHeld)
        std::cout << "largest held decoding " << regions << ": " << bytes << " bytes\n";
}

// Subbands without records hold nothing to read: a header that claims
// 2^31 - 1 x 2^31 - 1 over them decodes regions anywhere as what a small
// file without records gives, holding what the region needs.
TEST(MG2HostileFiles, AFileWithoutRecordsDecodesWhatTheRegionNeeds) {
    const OpenedImage small(mg2test::recordlessFile(64, 64).bytes);
    ASSERT_FALSE(small.thrown) << small.thrown->text;
    const std::vector<uint8_t> expected = decodeRegion(*small.image, 0, {10, 10, 40, 30});
    ASSERT_EQ(std::count(expected.begin(), expected.end(), expected[0]), 40 * 30);
    const OpenedImage large(
        mg2test::recordlessFile(mg2test::kLargestSide, mg2test::kLargestSide).bytes);
    ASSERT_FALSE(large.thrown) << large.thrown->text;
    const int64_t side = mg2test::kLargestSide;
    for (const Region& r : {Region{0, 0, 40, 30}, Region{side / 2, side / 3, 40, 30},
                            Region{side - 40, side - 30, 40, 30}}) {
        pwtest::resetPeak();
        const int64_t before = pwtest::liveBytes();
        EXPECT_EQ(decodeRegion(*large.image, 0, r), expected);
        EXPECT_LE(pwtest::peakBytes() - before, 1000000);
    }
}

TEST(MG2HostileFiles, AWidthTheRecordsDoNotFillIsRefusedAtTheOpen) {
    const struct {
        const char* name;
        mg2test::Mg2Written written;
        uint32_t claimedWidth;
    } cases[] = {
        {"grey", mg2test::widthDamagedGreyFile(), 16580808},
        {"RGB", mg2test::widthDamagedRgbFile(), 6422708},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const mg2struct::Bytes& bytes = c.written.bytes;
        ASSERT_EQ(uint32_t(bytes[15]) << 24 | uint32_t(bytes[16]) << 16 | uint32_t(bytes[17]) << 8 |
                      bytes[18],
                  c.claimedWidth);
        for (const int32_t model : {0, 2, 7}) {
            pwtest::resetPeak();
            const int64_t before = pwtest::liveBytes();
            const OpenedImage opened(bytes, model);
            EXPECT_LE(pwtest::peakBytes() - before, int64_t(bytes.size()) + 65536);
            ASSERT_TRUE(opened.thrown) << "model " << model;
            EXPECT_EQ(opened.thrown->type, "DataFormatException");
            EXPECT_EQ(opened.thrown->text, mg2struct::messageText(Message::markerProblem));
        }
        // The same file with its width byte as written opens.
        mg2struct::Bytes intact = bytes;
        intact[16] = 0;
        const OpenedImage opened(intact);
        ASSERT_FALSE(opened.thrown) << opened.thrown->text;
        EXPECT_EQ(uint32_t(opened.image->getWidth()), c.claimedWidth & 0xFFFF);
    }
}

} // namespace
