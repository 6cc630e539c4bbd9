/*
 * Tests the MG2 region decoder on files written by the test-side encoder, comparing decoded
 * pixels, subband planes and leaves with the encoder's own planes, with the source pixels, or with
 * a fresh decode. The helpers encode pixels, open the bytes as an OpenedImage, and drive a
 * RegionDecoder through setLevel, setRegion, setCallbacks, initialize, decode and finish inside a
 * SceneBuffer's beginDecode and endDecode. Other tests check that strips and carried-on regions
 * read each block once, that all memory models agree, and how progress and interrupts are
 * reported. The last ones cover damaged files, declared keys and the scene's dynamic range.
 */
#include "mg2_encoder.h"
#include "mg2_hostile_files.h"
#include "mg2_image.h"
#include "mg2_leaf_decoder.h"
#include "mg2_level_structure.h"
#include "mg2_opened_image.h"
#include "mg2_region_decoder.h"

#include "qm_colorTransformerRegistry.h"
#include "qm_exception.h"
#include "qm_messageCatalogue.h"
#include "qm_mrsidNavigator.h"
#include "qm_processCallbacks.h"
#include "qm_sceneBuffer.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

namespace {

using namespace Quillmark;
using mg2struct::OpenedImage;

std::vector<uint8_t> photo(uint32_t width, uint32_t height, uint32_t bands, uint32_t seed = 1) {
    return mg2test::photoLikePixels(width, height, bands, seed);
}

// Only levels, step and dither are set; every other Mg2EncodeOptions field keeps its default.
mg2test::Mg2Encoded encode(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height,
                           uint32_t bands, uint32_t levels, float step = 1.0f, bool dither = true) {
    mg2test::Mg2EncodeOptions options;
    options.levels = levels;
    options.step = step;
    options.dither = dither;
    return mg2test::encodeImage(pixels, width, height, bands, options);
}

// Three bands give an RGB scene and any other count a grey one, always 8-bit and
// pixel-interleaved.
PixelLayout sceneLayout(uint32_t bands) {
    return PixelLayout(PixelLayout::pixelInterleaved,
                       ColorSpace(bands == 3 ? ColorSpace::rgb : ColorSpace::grayscale),
                       SampleType::uint8);
}

// Everything one decode yields: the packed pixels, each progress fraction in the order reported,
// and the block counts the MG2 decoder kept.
struct Decoded {
    std::vector<uint8_t> pixels; // pixel-interleaved rows of the scene
    std::vector<float> progress;
    MG2DecodedBlocks::Counts counts;
};

// Keeps every progress fraction and reports an interrupt once the number of reports reaches
// stopAfterReports; the default of -1 never interrupts. With 5, each check after the fifth report
// returns true.
class RecordingCallbacks : public QM_ProcessCallbacks {
public:
    explicit RecordingCallbacks(int stopAfterReports = -1) : stopAfter_(stopAfterReports) {}
    void progress(float fraction) override { reports.push_back(fraction); }
    bool isInterrupted() override { return stopAfter_ >= 0 && int(reports.size()) >= stopAfter_; }
    std::vector<float> reports;

private:
    int stopAfter_;
};

// Decodes a region (pixels of level) through decoder the way the navigator
// does.
Decoded decodeWith(RegionDecoder& decoderBase, int32_t level, const SupportRectangle& region,
                   uint32_t bands, int32_t rowsPerStrip = 128) {
    // Taking the base by reference lets one decoder be reused across calls, which the carried-on
    // region test needs.
    RegionDecoder* decoder = &decoderBase;
    // Only the MG2 decoder offers decodedCounts, read once the decode is over.
    auto* mg2 = dynamic_cast<MG2RegionDecoder*>(decoder);
    EXPECT_NE(mg2, nullptr);
    // The raw pointer stays usable after holder takes it, so the reports can be read after the
    // decode; holder lives to the end of this function.
    auto* callbacks = new RecordingCallbacks;
    CountedPointer<QM_ProcessCallbacks> holder(callbacks);
    SceneBuffer scene(sceneLayout(bands));
    // The scene's size and strip height are set before beginDecode; the strip height is what the
    // strip and progress tests vary.
    scene.setRegionSize(Dimensions(int32_t(region.width()), int32_t(region.height())));
    scene.setRowsPerStrip(rowsPerStrip);
    scene.beginDecode();
    // Level, region and callbacks all precede initialize.
    decoder->setLevel(level);
    decoder->setRegion(region);
    decoder->setCallbacks(holder);
    decoder->initialize();
    try {
        decoder->decode(scene);
    } catch (...) {
        // finish and endDecode run on every throw too, so an interrupted decoder gives up its
        // decode state before the exception reaches the test.
        decoder->finish();
        scene.endDecode();
        throw;
    }
    decoder->finish();
    scene.endDecode();
    Decoded out;
    out.progress = callbacks->reports;
    out.counts = mg2->decodedCounts();
    // Only width × bands bytes of each row are kept, so out.pixels is tightly packed row after
    // row.
    const std::size_t rowBytes = std::size_t(region.width()) * bands;
    for (int64_t y = 0; y < region.height(); ++y) {
        const uint8_t* row = scene.pixelAddress(0, y);
        out.pixels.insert(out.pixels.end(), row, row + rowBytes);
    }
    return out;
}

// The same through a new decoder of the image.
Decoded decodeRegion(MG2Image& image, int32_t level, const SupportRectangle& region, uint32_t bands,
                     int32_t rowsPerStrip = 128) {
    // Registration happens here before each new decoder, so tests calling this need not register
    // first.
    registerColorTransformers();
    std::unique_ptr<RegionDecoder> decoder = image.createRegionDecoder();
    return decodeWith(*decoder, level, region, bands, rowsPerStrip);
}

// Both corners are inclusive: rect(0, 0, 63, 63) is 64 × 64, which is why callers pass width - 1
// and height - 1.
SupportRectangle rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return SupportRectangle(SupportPoint(x0, y0, 0), SupportPoint(x1, y1, 0));
}

TEST(MG2RegionDecoder, PhotographsDecodeAtLevelZeroWithHighFidelity) {
    struct Case {
        uint32_t width, height, bands, levels;
    };
    // Odd sides such as 257 and five levels leave subbands of uneven halves at every level.
    const Case cases[] = {{300, 260, 1, 4}, {257, 300, 3, 5}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> pixels = photo(c.width, c.height, c.bands);
        const mg2test::Mg2Encoded encoded = encode(pixels, c.width, c.height, c.bands, c.levels);
        OpenedImage opened(encoded.written.bytes);
        ASSERT_FALSE(opened.thrown) << opened.thrown->text;
        const Decoded decoded = decodeRegion(
            *opened.image, 0, rect(0, 0, int32_t(c.width) - 1, int32_t(c.height) - 1), c.bands);
        const double quality = mg2test::psnr8(pixels, decoded.pixels);
        EXPECT_GE(quality, 45.0) << c.bands << " bands";
        // The measured PSNR goes into the test report under a name per band count.
        RecordProperty(c.bands == 1 ? "psnr_grey" : "psnr_rgb", std::to_string(quality));
    }
}

// A constant image has zero high-pass bands, so every level from -1 (magnified) up to the last
// must give back the constant exactly.
TEST(MG2RegionDecoder, AConstantImageDecodesExactlyAtEveryLevel) {
    const uint32_t width = 90, height = 70, levels = 4;
    for (uint32_t bands : {1u, 3u}) {
        std::vector<uint8_t> pixels(std::size_t(width) * height * bands);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(bands == 1 ? 131 : (i % 3 == 0 ? 200 : i % 3 == 1 ? 90 : 30));
        const mg2test::Mg2Encoded encoded = encode(pixels, width, height, bands, levels, 0.5f);
        OpenedImage opened(encoded.written.bytes);
        ASSERT_FALSE(opened.thrown) << opened.thrown->text;
        for (int32_t level = -1; level <= int32_t(levels); ++level) {
            const Dimensions size = opened.image->dimensionsAtLevel(level);
            const Decoded decoded = decodeRegion(
                *opened.image, level, rect(0, 0, size.width() - 1, size.height() - 1), bands, 16);
            // Rows are interleaved, so sample i holds band i % bands: for RGB 200, 90 or 30 as i %
            // 3 is 0, 1 or 2.
            for (std::size_t i = 0; i < decoded.pixels.size(); ++i)
                ASSERT_EQ(decoded.pixels[i], pixels[i % bands])
                    << "level " << level << " bands " << bands << " sample " << i;
        }
    }
}

TEST(MG2RegionDecoder, LevelsEqualTheForwardLowPassScaledByTheGains) {
    const uint32_t width = 150, height = 110, levels = 4;
    const std::vector<uint8_t> pixels = photo(width, height, 1, 5);
    // Small values and a fine step, no dither: the levels then differ from
    // the unquantised forward low-pass planes by little more than rounding.
    mg2test::Mg2Plane plane(width, height);
    // Dividing by 16 keeps samples within 0 to 15.94, so the 0.008 step leaves quantisation error
    // far below the 1e-3 relative bound.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        plane.samples[i] = float(pixels[i]) / 16.0f;
    mg2test::Mg2EncodeOptions options;
    options.levels = levels;
    options.step = 0.008f;
    options.dither = false;
    const mg2test::Mg2Encoded encoded = mg2test::encodePlanes({plane}, options);
    OpenedImage opened(encoded.written.bytes);
    ASSERT_FALSE(opened.thrown) << opened.thrown->text;
    // prepareForDecode must come before any subband tree is built or decoded; finishDecode closes
    // it at the end.
    MG2LevelStructure& structure = opened.levels();
    structure.prepareForDecode();
    for (int32_t p = 0; p <= int32_t(levels); ++p) {
        // encoded.levels[p][0] is band 0 of the encoder's forward low-pass plane at level p.
        const mg2test::Mg2Plane& expected = encoded.levels[std::size_t(p)][0];
        auto tree = newSubbandTree(
            structure, {0, 0, int32_t(expected.width) - 1, int32_t(expected.height) - 1}, p);
        MG2DecodedBlocks blocks;
        try {
            // Leaves are decoded first, then synthesize builds the region's plane from them; any
            // library exception names the level it failed at.
            decodeSubbandLeaves(*tree, structure, p, blocks, nullptr);
            tree->synthesize(nullptr);
        } catch (const Exception& e) {
            FAIL() << "level " << p << ": " << e.text();
        }
        // The width check keeps the y * width + x indexing below in step with the tree's row-major
        // plane.
        ASSERT_EQ(tree->width(), int32_t(expected.width));
        double worst = 0, largest = 0;
        for (uint32_t y = 0; y < expected.height; ++y) {
            for (uint32_t x = 0; x < expected.width; ++x) {
                worst = std::max(worst, std::abs(double(tree->plane(0)[y * expected.width + x]) -
                                                 expected.at(x, y)));
                largest = std::max(largest, std::abs(double(expected.at(x, y))));
            }
        }
        // The bound is relative to the largest expected value, since the levels' gains change the
        // planes' scale.
        EXPECT_LT(worst, 1e-3 * largest) << "level " << p;
    }
    // Magnified: the reference synthesis of zero high-pass bands.
    const std::vector<mg2test::Mg2Plane> magnified = mg2test::referenceDecode(encoded, -1);
    auto tree =
        newSubbandTree(structure, {0, 0, 2 * int32_t(width) - 1, 2 * int32_t(height) - 1}, -1);
    MG2DecodedBlocks blocks;
    decodeSubbandLeaves(*tree, structure, -1, blocks, nullptr);
    tree->synthesize(nullptr);
    double worst = 0, largest = 0;
    for (uint32_t y = 0; y < 2 * height; ++y) {
        for (uint32_t x = 0; x < 2 * width; ++x) {
            const double expected = magnified[0].at(x, y);
            worst = std::max(worst, std::abs(tree->plane(0)[y * 2 * width + x] - expected));
            largest = std::max(largest, std::abs(expected));
        }
    }
    EXPECT_LT(worst, 1e-3 * largest) << "level -1";
    structure.finishDecode();
}

// Leaves must equal the encoder's dequantised coefficients bit for bit, so with dither on the
// decoder has to rebuild the same dither the encoder added.
TEST(MG2RegionDecoder, LeavesHoldTheDequantisedCoefficientsWithAndWithoutDither) {
    const uint32_t width = 70, height = 50, levels = 2;
    const std::vector<uint8_t> pixels = photo(width, height, 3, 9);
    for (bool dither : {true, false}) {
        const mg2test::Mg2Encoded encoded = encode(pixels, width, height, 3, levels, 1.5f, dither);
        OpenedImage opened(encoded.written.bytes);
        ASSERT_FALSE(opened.thrown) << opened.thrown->text;
        ASSERT_EQ(opened.image->dither(), dither);
        MG2LevelStructure& structure = opened.levels();
        structure.prepareForDecode();
        auto tree = newSubbandTree(structure, {0, 0, int32_t(width) - 1, int32_t(height) - 1}, 0);
        MG2DecodedBlocks blocks;
        decodeSubbandLeaves(*tree, structure, 0, blocks, nullptr);
        for (Subband* leaf : tree->leaves()) {
            for (int32_t b = 0; b < 3; ++b) {
                const mg2test::Mg2Plane& expected =
                    encoded.dequantised[std::size_t(leaf->leafIndex())][std::size_t(b)];
                // Leaf planes start at the leaf's own origin with rowStride samples per row, while
                // expected is read in the level's coordinates.
                for (int32_t y = leaf->y0(); y <= leaf->y1(); ++y)
                    for (int32_t x = leaf->x0(); x <= leaf->x1(); ++x)
                        ASSERT_EQ(
                            leaf->plane(b)[(y - leaf->y0()) * leaf->rowStride() + (x - leaf->x0())],
                            expected.at(uint32_t(x), uint32_t(y)))
                            << "dither " << dither << " leaf " << leaf->leafIndex() << " band " << b
                            << " at " << x << "," << y;
            }
        }
        structure.finishDecode();
    }
}

// Decoding 300 rows in strips of 128 must read the same blocks and bytes as one strip of 300 and
// restart none, so each block is decoded once even when strips share it.
TEST(MG2RegionDecoder, StripsEqualSeparateDecodesAndEveryBlockIsDecodedOnce) {
    const uint32_t width = 200, height = 300, levels = 3;
    const std::vector<uint8_t> pixels = photo(width, height, 3, 3);
    const mg2test::Mg2Encoded encoded = encode(pixels, width, height, 3, levels);
    OpenedImage opened(encoded.written.bytes);
    ASSERT_FALSE(opened.thrown) << opened.thrown->text;
    const SupportRectangle whole = rect(0, 0, width - 1, height - 1);
    const Decoded strips = decodeRegion(*opened.image, 0, whole, 3, 128);
    const Decoded single = decodeRegion(*opened.image, 0, whole, 3, int32_t(height));
    EXPECT_EQ(strips.counts.blocksRestarted, 0u);
    EXPECT_EQ(strips.counts.bytesDecoded, single.counts.bytesDecoded);
    EXPECT_EQ(strips.counts.blocksStarted, single.counts.blocksStarted);
    // Strips at 0, 128, 256, each as a region of its own.
    for (int32_t y0 = 0; y0 < int32_t(height); y0 += 128) {
        const int32_t y1 = std::min<int32_t>(y0 + 127, int32_t(height) - 1);
        const Decoded alone = decodeRegion(*opened.image, 0, rect(0, y0, width - 1, y1), 3);
        const std::size_t rowBytes = std::size_t(width) * 3;
        // Each strip decoded alone must equal the same rows of the strip-by-strip decode, starting
        // y0 × 600 bytes in.
        ASSERT_TRUE(std::equal(alone.pixels.begin(), alone.pixels.end(),
                               strips.pixels.begin() + std::ptrdiff_t(y0 * rowBytes)))
            << "strip at " << y0;
    }
}

// One decoder is reused over a run of regions; only a region directly below the previous one, at
// the same level and columns and of the same height, carries on from the blocks it already read.
TEST(MG2RegionDecoder, ARegionBelowTheLastCarriesOnItsDecode) {
    const uint32_t width = 200, height = 300, levels = 3;
    const std::vector<uint8_t> pixels = photo(width, height, 3, 5);
    const mg2test::Mg2Encoded encoded = encode(pixels, width, height, 3, levels);
    OpenedImage opened(encoded.written.bytes);
    ASSERT_FALSE(opened.thrown) << opened.thrown->text;
    struct Step {
        int32_t level, x0, y0, x1, y1;
        bool continues;
    };
    // Rows of 40 (the last one shorter at the bottom), as a tiled reader asks.
    const Step steps[] = {
        {0, 0, 0, 199, 39, false},   {0, 0, 40, 199, 79, true},
        {0, 0, 80, 199, 119, true},  {0, 0, 200, 199, 239, false}, // rows skipped
        {0, 0, 240, 199, 279, true}, {0, 0, 280, 199, 299, true},  // to the bottom
        {0, 0, 0, 199, 39, false},                                 // back up
        {0, 0, 40, 99, 79, false},                                 // other columns
        {0, 0, 80, 99, 119, true},   {1, 0, 60, 99, 99, false},    // another level
        {1, 0, 100, 99, 139, true},  {1, 0, 140, 99, 149, true},
        {1, 0, 100, 99, 149, false}, // a region of another height
    };
    // Both strip heights are run so that carrying on does not depend on how strips split the
    // region.
    for (const int32_t rowsPerStrip : {16, 128}) {
        std::unique_ptr<RegionDecoder> decoder = opened.image->createRegionDecoder();
        for (const Step& step : steps) {
            const SupportRectangle region = rect(step.x0, step.y0, step.x1, step.y1);
            // carried reuses the decoder across steps, fresh starts from a new one; pixels must
            // match either way.
            const Decoded carried = decodeWith(*decoder, step.level, region, 3, rowsPerStrip);
            const Decoded fresh = decodeRegion(*opened.image, step.level, region, 3, rowsPerStrip);
            EXPECT_EQ(carried.pixels, fresh.pixels) << rowsPerStrip << " " << step.y0;
            EXPECT_EQ(carried.counts.blocksRestarted, 0u) << rowsPerStrip << " " << step.y0;
            // Carried on, the blocks above the region are not read again.
            if (step.continues)
                EXPECT_LT(carried.counts.bytesDecoded, fresh.counts.bytesDecoded)
                    << rowsPerStrip << " " << step.y0;
            else
                EXPECT_EQ(carried.counts.bytesDecoded, fresh.counts.bytesDecoded)
                    << rowsPerStrip << " " << step.y0;
        }
    }
}

// Small records and blocks give several records per subband, so the eight memory models handle
// records and blocks differently yet must decode the same pixels.
TEST(MG2RegionDecoder, EveryMemoryModelDecodesTheSamePixels) {
    const uint32_t width = 90, height = 80;
    mg2test::Mg2EncodeOptions options;
    options.levels = 3;
    options.recordWidth = 32; // several records per subband
    options.recordHeight = 24;
    options.blockWidth = 16;
    options.blockHeight = 8;
    const mg2test::Mg2Encoded encoded =
        mg2test::encodeImage(photo(width, height, 3, 6), width, height, 3, options);
    std::vector<uint8_t> first;
    for (int32_t model = 0; model <= 7; ++model) {
        OpenedImage opened(encoded.written.bytes, model);
        ASSERT_FALSE(opened.thrown) << opened.thrown->text;
        Decoded decoded = decodeRegion(*opened.image, 0, rect(7, 5, 80, 70), 3, 32);
        const Decoded again = decodeRegion(*opened.image, 1, rect(3, 2, 40, 35), 3, 16);
        // Each model's level 0 and level 1 regions are joined so that one comparison covers both.
        decoded.pixels.insert(decoded.pixels.end(), again.pixels.begin(), again.pixels.end());
        if (model == 0)
            first = decoded.pixels;
        else
            EXPECT_EQ(decoded.pixels, first) << "memory model " << model;
    }
}

// Strips of 32 rows split the 64 × 64 image into two equal strips, each owning half of the
// progress.
TEST(MG2RegionDecoder, ProgressOfTwoEqualStrips) {
    const mg2test::Mg2Encoded encoded = encode(photo(64, 64, 1), 64, 64, 1, 2);
    OpenedImage opened(encoded.written.bytes);
    ASSERT_FALSE(opened.thrown) << opened.thrown->text;
    const Decoded decoded = decodeRegion(*opened.image, 0, rect(0, 0, 63, 63), 1, 32);
    // The second strip's reports are the first's shifted by 0.5: 0, 0.2, 0.35 and 0.5 become 0.5,
    // 0.7, 0.85 and 1.0.
    const std::vector<float> expected = {0, 0, 0.2f, 0.35f, 0.5f, 0.5f, 0.7f, 0.85f, 1.0f};
    ASSERT_EQ(decoded.progress.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_FLOAT_EQ(decoded.progress[i], expected[i]) << i;
}

TEST(MG2RegionDecoder, RegionsOutsideTheImageAndMagnifiedLevels) {
    const std::vector<uint8_t> pixels = photo(100, 100, 1, 4);
    const mg2test::Mg2Encoded encoded = encode(pixels, 100, 100, 1, 3);
    OpenedImage opened(encoded.written.bytes);
    ASSERT_FALSE(opened.thrown) << opened.thrown->text;
    const Decoded whole = decodeRegion(*opened.image, 0, rect(0, 0, 99, 99), 1);
    // Half outside to the left and bottom: the inside matches, the rest is
    // the background (0).
    const Decoded part = decodeRegion(*opened.image, 0, rect(-30, 60, 49, 139), 1);
    for (int32_t y = 0; y < 80; ++y) {
        for (int32_t x = 0; x < 80; ++x) {
            const int32_t ix = x - 30, iy = y + 60;
            const uint8_t got = part.pixels[std::size_t(y * 80 + x)];
            if (ix < 0 || iy > 99)
                ASSERT_EQ(got, 0) << x << "," << y;
            else
                ASSERT_NEAR(got, whole.pixels[std::size_t(iy * 100 + ix)], 1) << x << "," << y;
        }
    }
    // Level -1: 200 x 200, each pixel near its source pixel's value.
    const Decoded magnified = decodeRegion(*opened.image, -1, rect(0, 0, 199, 199), 1);
    ASSERT_EQ(magnified.pixels.size(), 200u * 200u);
    double sum = 0;
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 200; ++x)
            sum += std::abs(double(magnified.pixels[std::size_t(y * 200 + x)]) -
                            whole.pixels[std::size_t((y / 2) * 100 + x / 2)]);
    EXPECT_LT(sum / (200.0 * 200.0), 12.0);
    // A level whose magnified size leaves 31 bits.
    EXPECT_THROW(decodeRegion(*opened.image, -25, rect(0, 0, 9, 9), 1), InvalidArgumentException);
}

TEST(MG2RegionDecoder, InterruptInTheSecondStripLeavesNothingBehind) {
    const mg2test::Mg2Encoded encoded = encode(photo(64, 256, 1), 64, 256, 1, 3);
    OpenedImage opened(encoded.written.bytes);
    ASSERT_FALSE(opened.thrown) << opened.thrown->text;
    registerColorTransformers();
    MrSIDNavigator navigator(*opened.image);
    navigator.setLevel(0);
    navigator.moveTo(0, 0, Anchor::topLeft);
    navigator.resize(64, 256, Anchor::topLeft);
    // Strip 1 reports 3 times, strip 2 twice before its leaves are decoded.
    auto* callbacks = new RecordingCallbacks(5);
    navigator.setProcessCallbacks(CountedPointer<QM_ProcessCallbacks>(callbacks));
    SceneBuffer scene(sceneLayout(1));
    EXPECT_THROW(navigator.decode(scene), Interrupt);
    ASSERT_GE(callbacks->reports.size(), 5u);
    EXPECT_FLOAT_EQ(callbacks->reports[4], 0.5f); // the second strip's first report

    // The decoder the navigator keeps holds no trees or block states, and
    // decodes the next time in full.
    std::unique_ptr<RegionDecoder> decoder = opened.image->createRegionDecoder();
    auto& mg2 = dynamic_cast<MG2RegionDecoder&>(*decoder);
    auto* stopping = new RecordingCallbacks(5);
    mg2.setCallbacks(CountedPointer<QM_ProcessCallbacks>(stopping));
    mg2.setRegion(rect(0, 0, 63, 255));
    SceneBuffer second(sceneLayout(1));
    second.setRegionSize(Dimensions(64, 256));
    second.beginDecode();
    mg2.initialize();
    EXPECT_THROW(mg2.decode(second), Interrupt);
    EXPECT_TRUE(mg2.holdsDecodeState());
    mg2.finish();
    second.endDecode();
    EXPECT_FALSE(mg2.holdsDecodeState());

    // An empty CountedPointer removes the callbacks, so this decode runs to the end and must match
    // a decode on a fresh decoder.
    navigator.setProcessCallbacks(CountedPointer<QM_ProcessCallbacks>());
    SceneBuffer third(sceneLayout(1));
    navigator.decode(third);
    const Decoded reference = decodeRegion(*opened.image, 0, rect(0, 0, 63, 255), 1);
    // With one band each pixel is one byte, so the first 64 × 256 bytes of the buffer are the
    // whole image.
    EXPECT_EQ(std::vector<uint8_t>(third.buffer(), third.buffer() + 64 * 256), reference.pixels);
}

// Two bands whose colour scheme claims RGB: the file opens, and the decode fails with a message
// containing the unknownColorSpace text.
TEST(MG2RegionDecoder, AColourSchemeOfAnotherBandCountIsRefused) {
    mg2test::Mg2EncodeOptions options;
    options.levels = 2;
    options.colourSchemeKey = false;
    std::vector<mg2test::Mg2Plane> planes(2, mg2test::Mg2Plane(40, 30, 100.0f));
    mg2test::Mg2Encoded encoded = mg2test::encodePlanes(planes, options);
    encoded.file.colourScheme = 0; // RGB: three bands, the file has two
    const mg2test::Mg2Written written = mg2test::writeFile(encoded.file);
    OpenedImage opened(written.bytes);
    ASSERT_FALSE(opened.thrown) << opened.thrown->text;
    try {
        decodeRegion(*opened.image, 0, rect(0, 0, 39, 29), 3);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.text()).find(lookupMessage(Message::unknownColorSpace)),
                  std::string::npos)
            << e.text();
    }
}

// "IMAGE::BITS_PER_SAMPLE" below 2 means 8 bits: the pixels are those of a
// file without the key, near the source's (not all white).
TEST(MG2RegionDecoder, BitsPerSampleBelowTwoMeanEight) {
    const uint32_t width = 64, height = 48;
    const std::vector<uint8_t> pixels = photo(width, height, 1, 2);
    double sourceMean = 0;
    for (const uint8_t p : pixels)
        sourceMean += p;
    sourceMean /= double(pixels.size());
    // No key comes first, so withoutKey is filled before the declared 8, 0 and 1 are compared with
    // it.
    const std::optional<uint16_t> declared[] = {std::nullopt, 8, 0, 1};
    std::vector<uint8_t> withoutKey;
    for (const std::optional<uint16_t>& bits : declared) {
        SCOPED_TRACE(bits ? "BITS_PER_SAMPLE " + std::to_string(*bits) : "no BITS_PER_SAMPLE");
        mg2test::Mg2Encoded encoded = encode(pixels, width, height, 1, 2);
        encoded.file.bitsPerSample = bits;
        OpenedImage opened(mg2test::writeFile(encoded.file).bytes);
        ASSERT_FALSE(opened.thrown) << opened.thrown->text;
        // Each value is read as 8 bits, and the decoded mean must stay within 0.5 of the source's.
        EXPECT_EQ(opened.image->pixelLayout().bitsPerSample(), 8);
        const Decoded decoded = decodeRegion(*opened.image, 0, rect(0, 0, 63, 47), 1);
        double mean = 0;
        for (const uint8_t p : decoded.pixels)
            mean += p;
        mean /= double(decoded.pixels.size());
        EXPECT_NEAR(mean, sourceMean, 0.5);
        if (!bits)
            withoutKey = decoded.pixels;
        else
            EXPECT_EQ(decoded.pixels, withoutKey);
    }
}

// A leaf whose one block holds many symbols asks whether to stop while the
// block decodes, not only before and after it.
TEST(MG2RegionDecoder, ALongBlockAsksWhetherToStopWhileItDecodes) {
    const mg2test::Mg2Written written = mg2test::runawayBlockFileSpelledOut(1024, 1024);
    OpenedImage opened(written.bytes);
    ASSERT_FALSE(opened.thrown) << opened.thrown->text;
    MG2LevelStructure& structure = opened.levels();
    structure.prepareForDecode();
    auto tree = newSubbandTree(structure, {0, 0, 1023, 1023}, 0);
    // The 1024 × 1024 file's low-pass leaf is one 512 × 512 block, leaf 0, so any ask beyond the
    // two around it comes from inside the block.
    Subband& lowPass = *tree->leaves().front(); // one block of 512 x 512
    ASSERT_EQ(lowPass.leafIndex(), 0);
    struct Counting : QM_ProcessCallbacks {
        void progress(float) override {}
        // asked grows on every check; with stopAt 0 the check never returns true, with 3 the third
        // check interrupts.
        bool isInterrupted() override { return ++asked == stopAt; }
        int asked = 0;
        int stopAt = 0;
    };
    Counting counting;
    MG2DecodedBlocks blocks;
    decodeSubbandLeaf(lowPass, structure, 0, blocks, &counting);
    EXPECT_GT(counting.asked, 2); // before and after the block, and within it
    // Stopping within the block leaves nothing to resume.
    Counting stopping;
    stopping.stopAt = 3;
    MG2DecodedBlocks none;
    // An interrupt inside the block must leave none empty, with no partly decoded block kept to
    // resume.
    EXPECT_THROW(decodeSubbandLeaf(lowPass, structure, 0, none, &stopping), Interrupt);
    EXPECT_EQ(none.size(), 0u);
    structure.finishDecode();
}

TEST(MG2RegionDecoder, DamagedFilesThrowOnlyTheLibraryExceptions) {
    const mg2test::Mg2Encoded encoded = encode(photo(48, 40, 3, 8), 48, 40, 3, 2);
    const mg2struct::Bytes& bytes = encoded.written.bytes;
    // An open that throws ends the attempt; a decode may throw only the library's Exception, and
    // anything else escapes and fails the test.
    const auto attempt = [](const mg2struct::Bytes& damaged) {
        OpenedImage opened(damaged);
        if (opened.thrown)
            return;
        try {
            decodeRegion(*opened.image, 0, rect(0, 0, 47, 39), 3, 16);
            decodeRegion(*opened.image, 1, rect(0, 0, 23, 19), 3, 8);
        } catch (const Exception&) {
        }
    };
    // Truncated at every 7th length, and with bytes of the blocks and
    // tables flipped one at a time.
    for (std::size_t length = 0; length < bytes.size(); length += 7)
        attempt(mg2struct::Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(length)));
    // A fixed seed makes the 300 flipped bits the same on each run.
    std::mt19937 random(5);
    for (int i = 0; i < 300; ++i) {
        mg2struct::Bytes damaged = bytes;
        // Flips start at offset 23, leaving the first 23 bytes as written.
        const std::size_t at = 23 + random() % (damaged.size() - 23);
        damaged[at] ^= uint8_t(1u << (random() % 8));
        attempt(damaged);
    }
}

} // namespace

// The scene keeps a dynamic range its caller set; otherwise it takes the
// image's window and level.
TEST(MG2RegionDecoder, TheSceneTakesTheImageDynamicRangeOnlyWhenUnset) {
    mg2test::Mg2EncodeOptions options;
    options.levels = 1;
    options.metadata = {{"IMAGE::DYNAMIC_RANGE_WINDOW", std::vector<double>{200.0}},
                        {"IMAGE::DYNAMIC_RANGE_LEVEL", std::vector<double>{100.0}}};
    const mg2test::Mg2Encoded encoded = mg2test::encodeImage(photo(16, 16, 1), 16, 16, 1, options);
    OpenedImage opened(encoded.written.bytes);
    ASSERT_FALSE(opened.thrown) << opened.thrown->text;
    registerColorTransformers();
    struct Case {
        float presetWindow, presetLevel, window, level;
    };
    // A window of FLT_MAX counts as unset: the first case expects the image's 200 and 100, the
    // second keeps the caller's 50 and 60.
    const Case cases[] = {{FLT_MAX, 0.0f, 200.0f, 100.0f}, {50.0f, 60.0f, 50.0f, 60.0f}};
    for (const Case& c : cases) {
        std::unique_ptr<RegionDecoder> decoder = opened.image->createRegionDecoder();
        CountedPointer<QM_ProcessCallbacks> holder(new RecordingCallbacks);
        SceneBuffer scene(sceneLayout(1));
        scene.setRegionSize(Dimensions(16, 16));
        scene.setRowsPerStrip(16);
        // The presets go in before beginDecode, which is when the decode can see them.
        scene.setSourceWindow(c.presetWindow);
        scene.setSourceLevel(c.presetLevel);
        scene.beginDecode();
        decoder->setLevel(0);
        decoder->setRegion(rect(0, 0, 15, 15));
        decoder->setCallbacks(holder);
        decoder->initialize();
        decoder->decode(scene);
        decoder->finish();
        scene.endDecode();
        EXPECT_EQ(scene.sourceWindow(), c.window);
        EXPECT_EQ(scene.sourceLevel(), c.level);
    }
}
