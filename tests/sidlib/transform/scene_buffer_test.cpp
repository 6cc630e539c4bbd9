/*
 * Tests the scene buffer, which holds a decoded region in one pixel layout. It works out row
 * strides and buffer sizes, fills the region with a background pixel, and hands out fixed-height
 * strips in order. It also converts imported sample blocks into its own layout through the
 * registered colour transformers. A decode calls beginDecode, then hasStripPixels and nextStrip
 * per strip, with importSamples into the current strip, then endDecode. The buffer is either the
 * caller's, checked against its stated capacity and never detached, or the scene's own, which is
 * zero without a background and can be detached.
 */
#include "qm_colorTransformerRegistry.h"
#include "qm_exception.h"
#include "qm_sceneBuffer.h"

#include "transform_test_support.h"

#include <gtest/gtest.h>

#include <limits>
#include <type_traits>
#include <vector>

namespace Quillmark {
namespace {

using test::canary;
using test::layoutOf;
using Bytes = std::vector<uint8_t>;
using CS = ColorSpace;

class SceneBufferTest : public testing::Test {
protected:
    // Registration runs before each test and again after it, following any factory a test itself
    // has registered.
    void SetUp() override { registerColorTransformers(); }
    void TearDown() override { registerColorTransformers(); }
};

PixelLayout rgbx(int32_t alignment = 1) {
    PixelLayout layout = layoutOf(CS::rgb);
    layout.setBandCount(4);
    layout.setRowAlignment(alignment);
    return layout;
}

// Returns the thrown Exception's text, an empty string for a null text, or "no exception", so one
// string comparison covers each outcome.
std::string failureText(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.text() ? e.text() : "";
    }
    return "no exception";
}

TEST_F(SceneBufferTest, StridesSizesAndStrips) {
    SceneBuffer scene(rgbx(4));
    scene.setRegionSize(Dimensions(300, 200));
    // Reads -1 before beginDecode; with an owned buffer it reads 0 during and after a decode.
    EXPECT_EQ(scene.requiredBufferSize(), -1);
    scene.beginDecode();
    // 300 pixels of 4 bytes give 1200, already a multiple of the 4-byte alignment.
    EXPECT_EQ(scene.rowStride(), 1200);
    EXPECT_EQ(scene.bufferSize(), 200 * 1200);
    EXPECT_EQ(scene.requiredBufferSize(), 0); // decoding
    ASSERT_TRUE(scene.hasStripPixels());
    // Strips here are 128 rows: the first covers rows 0 to 127, the second rows 128 to 199, and
    // then none remains.
    EXPECT_EQ(scene.stripRectangle(),
              SupportRectangle(SupportPoint(0, 0, 0), SupportPoint(299, 127, 0)));
    scene.nextStrip();
    EXPECT_EQ(scene.stripRectangle(),
              SupportRectangle(SupportPoint(0, 128, 0), SupportPoint(299, 199, 0)));
    scene.nextStrip();
    EXPECT_FALSE(scene.hasStripPixels());
    scene.endDecode();
    EXPECT_EQ(scene.requiredBufferSize(), 0);
    EXPECT_EQ(scene.finishedDecodes(), 1);

    const struct {
        int32_t bands, width, alignment;
        int64_t stride;
    } strides[] = {{3, 5, 4, 16}, {3, 5, 1, 15}, {3, 5, 0, 15}, {1, 7, 8, 8}, {4, 1, 3, 6}};
    for (const auto& s : strides) {
        SCOPED_TRACE(testing::Message() << s.bands << " x " << s.width << " align " << s.alignment);
        PixelLayout layout = layoutOf(s.bands == 1 ? CS::grayscale : CS::rgb);
        layout.setBandCount(s.bands);
        layout.setRowAlignment(s.alignment);
        SceneBuffer small(layout);
        small.setRegionSize(Dimensions(s.width, 2));
        small.beginDecode();
        EXPECT_EQ(small.rowStride(), s.stride);
        small.endDecode();
    }
}

TEST_F(SceneBufferTest, OwnedBufferIsZeroFilledAndCanBeDetached) {
    SceneBuffer scene(layoutOf(CS::rgb));
    scene.setRegionSize(Dimensions(4, 3));
    scene.beginDecode();
    EXPECT_EQ(scene.requiredBufferSize(), 0);
    scene.endDecode();
    const uint8_t* address = scene.buffer();
    // Detaching hands over the same allocation of 4 x 3 x 3 = 36 zero bytes and leaves the scene
    // with no buffer, so a second detach gives null.
    std::unique_ptr<uint8_t[]> owned = scene.detachBuffer();
    ASSERT_EQ(owned.get(), address);
    EXPECT_EQ(Bytes(owned.get(), owned.get() + 36), Bytes(36, 0));
    EXPECT_EQ(scene.buffer(), nullptr);
    EXPECT_EQ(scene.detachBuffer(), nullptr);
}

TEST_F(SceneBufferTest, CallersBufferIsCheckedAndStaysTheCallers) {
    Bytes memory(36, canary);
    {
        // 35 bytes against the 36 that a 4 x 3 RGB region needs; the refusal leaves the memory
        // untouched.
        SceneBuffer scene(layoutOf(CS::rgb), memory.data(), 35);
        scene.setRegionSize(Dimensions(4, 3));
        EXPECT_EQ(failureText([&] { scene.beginDecode(); }), "[4][2400]Scene buffer is too small.");
        EXPECT_EQ(memory, Bytes(36, canary));
    }
    SceneBuffer scene(layoutOf(CS::rgb), memory.data(), int64_t(memory.size()));
    scene.setRegionSize(Dimensions(4, 3));
    const uint8_t grey[] = {9, 8, 7};
    scene.setBackgroundPixel(PixelValue(grey, layoutOf(CS::rgb), FLT_MAX, 0));
    scene.beginDecode();
    // Walking every strip fills all pixels with the background; the memory stays the caller's, so
    // detach gives null.
    while (scene.hasStripPixels())
        scene.nextStrip();
    scene.endDecode();
    EXPECT_EQ(scene.buffer(), memory.data());
    EXPECT_EQ(scene.detachBuffer(), nullptr);
    for (size_t i = 0; i < memory.size(); ++i)
        EXPECT_EQ(memory[i], grey[i % 3]) << i;
}

// A caller's buffer cannot be handed over without its capacity, which
// would make every decode into it fail as too small.
static_assert(!std::is_constructible_v<SceneBuffer, const PixelLayout&, uint8_t*>);
static_assert(std::is_constructible_v<SceneBuffer, const PixelLayout&, uint8_t*, int64_t>);

TEST_F(SceneBufferTest, NullCallersBufferMakesTheSceneAllocateItsOwn) {
    // A null caller's buffer with capacity 0 counts as none, so beginDecode allocates a buffer
    // that can be detached.
    SceneBuffer scene(layoutOf(CS::rgb), nullptr, 0);
    scene.setRegionSize(Dimensions(4, 3));
    scene.beginDecode();
    scene.endDecode();
    EXPECT_NE(scene.buffer(), nullptr);
    EXPECT_NE(scene.detachBuffer(), nullptr);
}

TEST_F(SceneBufferTest, OversizeRegionsAreRefusedBeforeAllocating) {
    SceneBuffer scene(rgbx());
    // Both sides at the int32 maximum with 4-byte pixels: beginDecode throws the size failure, and
    // no buffer exists afterwards.
    scene.setRegionSize(
        Dimensions(std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()));
    EXPECT_EQ(failureText([&] { scene.beginDecode(); }), "[4][2398]Invalid scene buffer size.");
    EXPECT_EQ(scene.buffer(), nullptr);
}

TEST_F(SceneBufferTest, BackgroundLandsAtBandMapPositions) {
    PixelLayout layout = rgbx();
    // The map puts red at byte 2, green at 1 and blue at 0, so (10,20,30) lands as 30,20,10, with
    // the unmapped fourth byte 0. In the 16-bit case each byte is the value divided by 256 with
    // the fraction dropped: 1000 gives 3, 5000 gives 19 and 10000 gives 39, before the map
    // reverses them.
    const int32_t bgr[] = {2, 1, 0};
    layout.setBandMap(bgr);
    const struct {
        const char* what;
        PixelValue background;
        Bytes pixel;
    } cases[] = {
        {"own layout",
         PixelValue(Bytes{10, 20, 30}.data(), layoutOf(CS::rgb), FLT_MAX, 0),
         {30, 20, 10, 0}},
        {"16-bit, converted",
         PixelValue(std::vector<uint16_t>{1000, 5000, 10000}.data(),
                    layoutOf(CS::rgb, SampleType::uint16), FLT_MAX, 0),
         {39, 19, 3, 0}},
        {"grayscale, converted",
         PixelValue(Bytes{77}.data(), layoutOf(CS::grayscale), FLT_MAX, 0),
         {77, 77, 77, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SceneBuffer scene(layout);
        scene.setRegionSize(Dimensions(3, 130));
        scene.setBackgroundPixel(c.background);
        scene.beginDecode();
        // 130 rows leave a second strip of two rows; checking rows 0, 127, 128 and 129 after
        // nextStrip covers both sides of the strip boundary.
        scene.nextStrip();
        for (int64_t y : {0, 127, 128, 129})
            for (int64_t x = 0; x < 3; ++x)
                ASSERT_EQ(Bytes(scene.pixelAddress(x, y), scene.pixelAddress(x, y) + 4), c.pixel)
                    << x << "," << y;
        scene.endDecode();
    }
}

// Answers null: any conversion through it fails.
class RefusingFactory final : public ColorTransformerFactory {
public:
    int32_t destinationColorSpace() const override { return CS::rgb; }
    int32_t sourceColorSpace() const override { return CS::grayscale; }
    std::unique_ptr<ColorTransformer> createForSampleType(const PixelLayout&,
                                                          const PixelLayout&) const override {
        return nullptr;
    }
};

TEST_F(SceneBufferTest, BackgroundIsConvertedOnceAndOnlyWhenItDiffers) {
    SceneBuffer scene(layoutOf(CS::rgb));
    scene.setRegionSize(Dimensions(2, 2));
    scene.setBackgroundPixel(PixelValue(Bytes{50}.data(), layoutOf(CS::grayscale), FLT_MAX, 0));
    scene.beginDecode();
    scene.endDecode();
    EXPECT_TRUE(scene.background().layout().colorSpace().is(CS::rgb));
    registerColorTransformerFactory(std::make_unique<RefusingFactory>());
    scene.beginDecode(); // would fail if it converted again
    scene.endDecode();
    // Grey 50 became (50,50,50) in each of the 4 pixels, 12 bytes in all.
    EXPECT_EQ(Bytes(scene.buffer(), scene.buffer() + 12), Bytes(12, 50));

    SceneBuffer same(layoutOf(CS::grayscale));
    same.setRegionSize(Dimensions(2, 2));
    same.setBackgroundPixel(PixelValue(Bytes{60}.data(), layoutOf(CS::grayscale), FLT_MAX, 0));
    same.setDestinationWindow(128); // a window that differs forces a conversion
    same.beginDecode();
    // Same colour space, but the destination window of 128 changes the value: 60 becomes 64 + 60 /
    // 2 = 94.
    EXPECT_EQ(same.buffer()[0], 64 + 60 / 2);
    same.endDecode();
}

TEST_F(SceneBufferTest, ImportsConvertBlocksIntoTheStrip) {
    SceneBuffer scene(rgbx());
    scene.setRegionSize(Dimensions(4, 4));
    // Two rows per strip: after nextStrip the strip is rows 2 and 3, and import positions count
    // from that strip's top.
    scene.setRowsPerStrip(2);
    scene.setBackgroundPixel(PixelValue(Bytes{1, 2, 3}.data(), layoutOf(CS::rgb), FLT_MAX, 0));
    scene.beginDecode();
    scene.nextStrip();
    // A 3 x 3 grey block at (2, 1) of the second strip: only 2 x 1 of it is
    // inside the region.
    const Bytes block(9, 200);
    scene.importSamples(block.data(), Dimensions(3, 3), 3, layoutOf(CS::grayscale),
                        SupportPoint(2, 1, 0));
    for (int64_t y = 2; y < 4; ++y)
        for (int64_t x = 0; x < 4; ++x) {
            // Only row 3, columns 2 and 3, receive the grey block, expanded to three equal bands
            // with the fourth byte 0; every other pixel keeps the background.
            const Bytes expected = (y == 3 && x >= 2) ? Bytes{200, 200, 200, 0} : Bytes{1, 2, 3, 0};
            EXPECT_EQ(Bytes(scene.pixelAddress(x, y), scene.pixelAddress(x, y) + 4), expected)
                << x << "," << y;
        }
    // A position outside the region writes nothing.
    scene.importSamples(block.data(), Dimensions(3, 3), 3, layoutOf(CS::grayscale),
                        SupportPoint(-1, 0, 0));
    EXPECT_EQ(scene.pixelAddress(0, 2)[0], 1);
    scene.endDecode();
}

TEST_F(SceneBufferTest, ImportsThroughTheScenesLookupTable) {
    PixelLayout index = layoutOf(CS::rgb);
    index.setBandCount(1);
    SceneBuffer scene(index);
    const uint8_t entries[] = {0, 0, 0, 250, 250, 250};
    scene.setLookupTable(ColorLookupTable(ColorSpace(CS::rgb), 2, SampleType::uint8, entries));
    scene.setRegionSize(Dimensions(2, 1));
    scene.beginDecode();
    const Bytes block = {10, 10, 10, 240, 240, 240};
    scene.importSamples(block.data(), Dimensions(2, 1), 6, layoutOf(CS::rgb), SupportPoint());
    // (10,10,10) is nearer entry 0 and (240,240,240) nearer entry 1, so the scene stores those
    // indices.
    EXPECT_EQ(Bytes(scene.buffer(), scene.buffer() + 2), (Bytes{0, 1}));
    scene.endDecode();
}

TEST_F(SceneBufferTest, Failures) {
    // Sets a 2 x 2 region and begins a decode, optionally importing one CMYK pixel.
    const auto decodeOnce = [](SceneBuffer& scene, bool import) {
        scene.setRegionSize(Dimensions(2, 2));
        scene.beginDecode();
        if (import) {
            const Bytes block(4, 1);
            scene.importSamples(block.data(), Dimensions(1, 1), 4, layoutOf(CS::cmyk),
                                SupportPoint());
        }
    };
    {
        SceneBuffer scene(layoutOf(CS::grayscale));
        EXPECT_EQ(failureText([&] { decodeOnce(scene, true); }),
                  "[4][2395]No transformer registered.");
        scene.endDecode();
    }
    {
        // This block and the two after it, with int32 samples, band-separated planes, and a band
        // offset of 3 in a three-byte pixel, each end in the same properties text.
        PixelLayout wide(PixelLayout::pixelInterleaved, ColorSpace(CS::grayscale),
                         SampleType::int32);
        SceneBuffer scene(wide);
        const uint32_t grey[] = {5};
        scene.setBackgroundPixel(PixelValue(grey, wide, FLT_MAX, 0));
        EXPECT_EQ(failureText([&] { decodeOnce(scene, false); }), "[4][2397]Invalid properties.");
        scene.endDecode();
    }
    {
        PixelLayout planes(PixelLayout::bandSeparated, ColorSpace(CS::rgb), SampleType::uint8);
        SceneBuffer scene(planes);
        EXPECT_EQ(failureText([&] { decodeOnce(scene, false); }), "[4][2397]Invalid properties.");
        scene.endDecode();
    }
    {
        PixelLayout wild = layoutOf(CS::rgb);
        const int32_t map[] = {0, 1, 3};
        wild.setBandMap(map);
        SceneBuffer scene(wild);
        EXPECT_EQ(failureText([&] { decodeOnce(scene, false); }), "[4][2397]Invalid properties.");
        scene.endDecode();
    }
}

} // namespace
} // namespace Quillmark
