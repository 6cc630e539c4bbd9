// Files from the test-side writer decoded through the navigator and a scene
// buffer: pixel-exact at level 0, the writer's pyramid at every level,
// whole and in regions, magnified, for every colour type, sample size and
// transform type.
#include "decode_fixture.h"
#include "forward_colour.h"

#include "qm_colorTransformerRegistry.h"
#include "qm_exception.h"
#include "qm_mrsidNavigator.h"
#include "qm_sceneBuffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <thread>

namespace {

using namespace Quillmark;
using mg3test::Mg3ImageFile;
using mg3test::Plane;

// One file to write and check: its size, bands, writer colour type, bits per sample (8 or 16),
// writer transform type, stored levels, block size, and an optional rectangle whose levelOffset
// lowers the levels presented.
struct Case {
    const char* name;
    std::uint32_t width, height;
    unsigned bands;
    int colourType;
    unsigned bits;
    int transform;
    unsigned levels;
    unsigned blockSize;
    std::optional<mg3test::ImageDescription::Rectangle> rectangle;
};

// Fills every band with samples drawn uniformly over the whole range of the sample size, 0 to 255
// or 0 to 65535. They come from the shared generator, so the seed fixes every case.
std::vector<Plane> randomPixels(const Case& c, std::mt19937& random) {
    const std::int32_t top = c.bits == 16 ? 65535 : 255;
    std::uniform_int_distribution<std::int32_t> value(0, top);
    std::vector<Plane> planes(c.bands, Plane(c.width, c.height));
    for (Plane& p : planes)
        for (auto& v : p.samples)
            v = value(random);
    return planes;
}

Mg3ImageFile fileOf(const Case& c, const std::vector<Plane>& pixels) {
    Mg3ImageFile image;
    image.width = c.width;
    image.height = c.height;
    image.bands = c.bands;
    image.colourType = c.colourType;
    image.bitsPerSample = c.bits;
    image.transformType = c.transform;
    image.levels = c.levels;
    image.blockSize = c.blockSize;
    image.rectangle = c.rectangle;
    image.pixels = pixels;
    // Under transform 16, a CMYK file stores what cmykForUndercolour gives for each pixel, so the
    // decoder's undercolour rebuild has to give the random pixels back. The loop reads the
    // unconverted values from pixels while writing into image.pixels.
    if (c.colourType == mg3test::kColourCmyk && c.transform == 16) {
        // Stored so that the undercolour rebuild gives the pixels back.
        for (std::size_t i = 0; i < pixels[0].samples.size(); ++i) {
            const mg3test::Quad q =
                mg3test::cmykForUndercolour({pixels[0].samples[i], pixels[1].samples[i],
                                             pixels[2].samples[i], pixels[3].samples[i]});
            image.pixels[0].samples[i] = q.c;
            image.pixels[1].samples[i] = q.m;
            image.pixels[2].samples[i] = q.y;
            image.pixels[3].samples[i] = q.k;
        }
    }
    return image;
}

// ASSERT_EQ here only returns from this helper, so callers check HasFatalFailure after it before
// going on.
void expectPlanes(const mg3test::Decoded& decoded, const std::vector<Plane>& expected,
                  const std::string& what) {
    ASSERT_EQ(decoded.failure, "") << what;
    ASSERT_EQ(decoded.planes.size(), expected.size()) << what;
    for (std::size_t b = 0; b < expected.size(); ++b)
        ASSERT_EQ(decoded.planes[b].samples, expected[b].samples) << what << " band " << b;
}

// Rows per strip, picked at random for each region: a single row, a common block size, a height
// that splits blocks, and one taller than most regions.
const std::int32_t kStripHeights[] = {1, 16, 20, 128};

struct Region {
    std::int32_t x, y, width, height;
};

// Returns the whole level first, then count regions whose corners are drawn independently and put
// in order, so each is at least 1 by 1. For example, x draws 7 and 3 give x 3 and width 5. w and h
// must be at least 1 for the distributions; checkCase calls this only for sizes above 2.
std::vector<Region> regionsIn(std::uint32_t w, std::uint32_t h, int count, std::mt19937& random) {
    std::vector<Region> regions{{0, 0, std::int32_t(w), std::int32_t(h)}};
    std::uniform_int_distribution<std::int32_t> xs(0, std::int32_t(w) - 1),
        ys(0, std::int32_t(h) - 1);
    for (int i = 0; i < count; ++i) {
        std::int32_t x0 = xs(random), x1 = xs(random), y0 = ys(random), y1 = ys(random);
        if (x0 > x1)
            std::swap(x0, x1);
        if (y0 > y1)
            std::swap(y0, y1);
        regions.push_back({x0, y0, x1 - x0 + 1, y1 - y0 + 1});
    }
    return regions;
}

std::string describe(const Region& r, std::int32_t rows) {
    return "region " + std::to_string(r.x) + "," + std::to_string(r.y) + " " +
           std::to_string(r.width) + "x" + std::to_string(r.height) + " strips " +
           std::to_string(rows);
}

// Cuts with fill 0 outside the planes, the value a scene keeps where it gets no pixels.
std::vector<Plane> cut(const std::vector<Plane>& planes, const Region& r) {
    return mg3test::cutPlanes(planes, r.x, r.y, std::uint32_t(r.width), std::uint32_t(r.height));
}

// Every level the reconstruction serves (more than 2 pixels a side), whole
// and in random regions: the decoder tool's strips in the image's own
// samples, and the navigator's scenes (8-bit, 8-bit images unchanged).
void checkCase(const Case& c, std::mt19937& random, int regions, bool magnify) {
    SCOPED_TRACE(c.name);
    const std::vector<Plane> pixels = randomPixels(c, random);
    const Mg3ImageFile image = fileOf(c, pixels);
    const mg3test::CoefficientPyramid pyramid = mg3test::imagePyramid(image);
    const mg3test::Bytes bytes = mg3test::writeImageFile(image);
    // The tool and the navigator each open the bytes through a temporary file of their own, so
    // they share no stream.
    mg3test::OpenedTool tool(bytes);
    ASSERT_EQ(tool.status, 0);
    mg3test::OpenedFile opened(bytes);
    ASSERT_TRUE(opened.image);
    MrSIDNavigator navigator(*opened.image);
    // The full range of the sample size, which asScene maps onto the 8-bit scene.
    const double minimum = 0, maximum = c.bits == 16 ? 65535 : 255;
    const std::uint32_t width = mg3test::presentedWidth(image);
    const std::uint32_t height = mg3test::presentedHeight(image);
    // With a rectangle, presented level 0 is stored level levelOffset, so the tool reports that
    // many fewer levels: 4 stored levels and offset 1 give 3.
    const unsigned offset = c.rectangle ? c.rectangle->levelOffset : 0;
    ASSERT_EQ(tool.tool->getNumLevels(), std::int32_t(c.levels - offset));
    // Presented level L is stored level L + offset. The loop stops at the first level that has a
    // side of 2 pixels or less at the stored size. For example, 37 x 23 with 3 levels keeps all
    // four levels, down to 5 x 3.
    for (unsigned level = 0; level + offset <= c.levels; ++level) {
        if (mg3test::sizeAt(c.width, level + offset) <= 2 ||
            mg3test::sizeAt(c.height, level + offset) <= 2)
            break;
        SCOPED_TRACE("level " + std::to_string(level));
        const std::vector<Plane> expected = mg3test::presentedLevel(image, pyramid, level);
        // Without a rectangle, the writer's own level 0 must equal the input. A mismatch found
        // later then lies in the decoding, not in the expected planes.
        if (level == 0 && !c.rectangle) {
            for (std::size_t b = 0; b < pixels.size(); ++b)
                ASSERT_EQ(expected[b].samples, pixels[b].samples) << "writer's level 0";
        }
        // Region sizes come from the presented size, which is the rectangle's size when there is
        // one, halved per level with rounding up.
        const std::uint32_t w = mg3test::sizeAt(width, level), h = mg3test::sizeAt(height, level);
        for (const Region& r : regionsIn(w, h, regions, random)) {
            // random() calls the seeded generator itself, so strip heights also follow the seed.
            const std::int32_t rows = kStripHeights[random() % 4];
            const std::string what = describe(r, rows);
            const std::vector<Plane> want = cut(expected, r);
            // The tool's scene takes inclusive corners, hence the - 1 on the right and bottom.
            const mg3test::DecodedStrips strips =
                mg3test::decodeStrips(*tool.tool, std::int32_t(level),
                                      {r.x, r.y, r.x + r.width - 1, r.y + r.height - 1}, rows);
            ASSERT_EQ(strips.status, 0) << what;
            // One strip per rows of the region, rounded up: a 23-row region in 16-row strips gives
            // 2.
            ASSERT_EQ(strips.strips.size(), std::size_t((r.height + rows - 1) / rows)) << what;
            for (std::size_t b = 0; b < want.size(); ++b)
                ASSERT_EQ(strips.planes[b].samples, want[b].samples) << what << " band " << b;
            if (c.colourType == mg3test::kColourMultispectral)
                continue; // scenes take no multispectral samples
            // The same region through the navigator must match the expected samples after the
            // 8-bit scene conversion over the full range.
            expectPlanes(mg3test::decodeRegion(navigator, std::int32_t(level), r.x, r.y, r.width,
                                               r.height, rows),
                         mg3test::asScene(want, *opened.image, minimum, maximum), "scene " + what);
            // Leaves at the first fatal failure, because the assertion in expectPlanes only left
            // the helper.
            if (::testing::Test::HasFatalFailure())
                return;
        }
        if (c.colourType == mg3test::kColourMultispectral)
            continue;
        // A region past every edge: only the image's part is decoded.
        const Region past{-2, -3, std::int32_t(w) + 5, std::int32_t(h) + 4};
        // The region starts 2 columns left of and 3 rows above the level, and ends 3 columns past
        // the right and 1 row past the bottom. cut fills the outside with 0, matching what the
        // navigator leaves there.
        expectPlanes(mg3test::decodeRegion(navigator, std::int32_t(level), past.x, past.y,
                                           past.width, past.height, 16),
                     cut(mg3test::asScene(expected, *opened.image, minimum, maximum), past),
                     "past the edges");
        if (::testing::Test::HasFatalFailure())
            return;
    }
    if (!magnify)
        return;
    // Negative levels magnify: level -k shows each level-0 pixel as a 2^k square, so the whole
    // magnified image is width << k by height << k.
    const std::vector<Plane> full = mg3test::asScene(mg3test::presentedLevel(image, pyramid, 0),
                                                     *opened.image, minimum, maximum);
    for (unsigned k = 1; k <= 2; ++k) {
        SCOPED_TRACE("magnified " + std::to_string(k));
        const std::vector<Plane> big = mg3test::magnifiedPlanes(full, k);
        // Rows per strip are 16 for k = 1 and 20 for k = 2.
        expectPlanes(mg3test::decodeRegion(navigator, -std::int32_t(k), 0, 0,
                                           std::int32_t(width << k), std::int32_t(height << k),
                                           kStripHeights[k]),
                     big, "whole");
        // A region reaching past every edge: only the inside is decoded.
        const Region past{-3, 5, std::int32_t(width << k) + 7, 29};
        // Columns run from -3 over (width << k) + 7 columns, ending 3 past the right edge.
        expectPlanes(mg3test::decodeRegion(navigator, -std::int32_t(k), past.x, past.y, past.width,
                                           past.height, 20),
                     cut(big, past), "past the edges");
    }
}

class MG3FileDecode : public ::testing::Test {
protected:
    // Scene decodes through the navigator need the colour transformers registered; registering
    // once per suite covers every test below.
    static void SetUpTestSuite() { registerColorTransformers(); }
};

TEST_F(MG3FileDecode, EveryColourTypeSampleSizeAndTransform) {
    // Grey, RGB, CMYK and multispectral in 8 and 16 bits over several transform types, a 3 x 3
    // image with no reduced levels, and rectangles at level offsets 0, 1 and 2.
    const Case cases[] = {
        {"grey 8, type 1", 37, 23, 1, mg3test::kColourGrey, 8, 1, 3, 16, {}},
        {"grey 16, type 19", 64, 50, 1, mg3test::kColourGrey, 16, 19, 2, 32, {}},
        {"grey 8, type 20", 19, 41, 1, mg3test::kColourGrey, 8, 20, 3, 8, {}},
        {"RGB 8, type 10", 45, 33, 3, mg3test::kColourRgb, 8, 10, 3, 16, {}},
        {"RGB 16, type 13", 30, 27, 3, mg3test::kColourRgb, 16, 13, 2, 64, {}},
        {"RGB 8, type 20", 17, 18, 3, mg3test::kColourRgb, 8, 20, 2, 8, {}},
        {"CMYK 8, undercolour", 26, 21, 4, mg3test::kColourCmyk, 8, 16, 2, 16, {}},
        {"CMYK 16, undercolour", 21, 26, 4, mg3test::kColourCmyk, 16, 16, 2, 8, {}},
        {"CMYK 8, no undercolour", 22, 19, 4, mg3test::kColourCmyk, 8, 10, 2, 16, {}},
        {"CMYK 16, type 1", 18, 23, 4, mg3test::kColourCmyk, 16, 1, 1, 32, {}},
        {"multispectral 2 bands", 25, 20, 2, mg3test::kColourMultispectral, 8, 1, 2, 16, {}},
        {"multispectral 6 bands 16", 20, 17, 6, mg3test::kColourMultispectral, 16, 19, 2, 8, {}},
        {"3 x 3", 3, 3, 1, mg3test::kColourGrey, 8, 1, 0, 64, {}},
        {"odd, 5 levels", 71, 53, 3, mg3test::kColourRgb, 8, 13, 5, 16, {}},
        {"rectangle, offset 1", 80, 64, 3, mg3test::kColourRgb, 8, 10, 4, 16,
         mg3test::ImageDescription::Rectangle{5, 3, 33, 28, 1}},
        {"rectangle, offset 2, grey 16", 90, 70, 1, mg3test::kColourGrey, 16, 19, 4, 8,
         mg3test::ImageDescription::Rectangle{2, 1, 20, 16, 2}},
        {"rectangle, offset 0", 40, 36, 4, mg3test::kColourCmyk, 8, 16, 2, 16,
         mg3test::ImageDescription::Rectangle{3, 4, 30, 33, 0}},
    };
    // One fixed seed for all cases. Each case draws from where the one before stopped, so adding a
    // case changes the pixels of the cases after it.
    std::mt19937 random(301);
    for (const Case& c : cases) {
        checkCase(c, random, 4, false);
        if (HasFatalFailure())
            return;
    }
}

TEST_F(MG3FileDecode, MagnifiedLevelsRepeatLevelZero) {
    // With no random regions, each level is checked only whole and past its edges, followed by the
    // two magnifications.
    std::mt19937 random(302);
    const Case cases[] = {
        {"RGB 8", 13, 11, 3, mg3test::kColourRgb, 8, 10, 1, 8, {}},
        {"grey 16, rectangle", 40, 30, 1, mg3test::kColourGrey, 16, 1, 2, 8,
         mg3test::ImageDescription::Rectangle{3, 2, 14, 12, 1}},
    };
    for (const Case& c : cases) {
        checkCase(c, random, 0, true);
        if (HasFatalFailure())
            return;
    }
}

TEST_F(MG3FileDecode, LargeAndOddSizes) {
    std::mt19937 random(303);
    // 257 x 129 with 6 levels halves down to 5 x 3, so every level of it is checked.
    const Case cases[] = {
        {"300 x 7", 300, 7, 1, mg3test::kColourGrey, 8, 1, 1, 64, {}},
        {"5 x 300", 5, 300, 3, mg3test::kColourRgb, 8, 10, 1, 16, {}},
        {"257 x 129", 257, 129, 3, mg3test::kColourRgb, 8, 10, 6, 64, {}},
        // Blocks taller than the rows held at once: their rows come a
        // window at a time.
        {"blocks of 128", 300, 270, 1, mg3test::kColourGrey, 8, 1, 2, 128, {}},
        {"blocks of 200, RGB", 410, 405, 3, mg3test::kColourRgb, 8, 10, 1, 200, {}},
    };
    for (const Case& c : cases) {
        checkCase(c, random, 2, false);
        if (HasFatalFailure())
            return;
    }
}

// Decodes of one navigator from two threads are serialised by its lock;
// two navigators on one image decode at once. The container, its streams
// and the packets they share must stay race-free either way.
TEST_F(MG3FileDecode, TwoThreadsDecodeOneImageThroughOneNavigatorOrTwo) {
    std::mt19937 random(304);
    const Case c{"RGB 8", 70, 60, 3, mg3test::kColourRgb, 8, 10, 2, 16, {}};
    const Mg3ImageFile image = fileOf(c, randomPixels(c, random));
    mg3test::OpenedFile opened(mg3test::writeImageFile(image));
    ASSERT_TRUE(opened.image);
    // Level 1 of 70 x 60 is 35 x 30, and the 30 x 25 region at (4, 3) fits inside it. The scene
    // samples of an 8-bit RGB image equal the image's samples, so no asScene is needed.
    const std::vector<Plane> expected = mg3test::cutPlanes(
        mg3test::presentedLevel(image, mg3test::imagePyramid(image), 1), 4, 3, 30, 25);
    const PixelLayout layout = mg3test::sceneLayoutOf(*opened.image);
    // With one navigator, both threads use it and their decodes take turns; with two, each thread
    // has its own.
    for (const int count : {1, 2}) {
        SCOPED_TRACE(std::to_string(count) + " navigators");
        std::vector<std::unique_ptr<MrSIDNavigator>> navigators;
        for (int i = 0; i < count; ++i) {
            navigators.push_back(std::make_unique<MrSIDNavigator>(*opened.image));
            navigators.back()->setLevel(1);
            navigators.back()->resize(30, 25, Anchor::topLeft);
            navigators.back()->moveTo(4, 3, Anchor::topLeft);
        }
        // Each thread only adds to its own counter, so the two threads never write the same int.
        int wrong[2] = {0, 0};
        auto decodeRepeatedly = [&](int thread) {
            // thread % count sends both threads to navigator 0 when count is 1.
            MrSIDNavigator& navigator = *navigators[std::size_t(thread % count)];
            for (int i = 0; i < 6; ++i) {
                SceneBuffer scene(layout);
                // The threads start at different strip heights and cycle through all four.
                scene.setRowsPerStrip(kStripHeights[(i + thread) % 4]);
                try {
                    navigator.decode(scene);
                } catch (const Exception&) {
                    // An exception counts as one wrong decode, and that scene is not compared.
                    ++wrong[thread];
                    continue;
                }
                // pixelAddress(x, y) points at the pixel's three bands, which are read by index b.
                for (std::uint32_t y = 0; y < 25; ++y)
                    for (std::uint32_t x = 0; x < 30; ++x)
                        for (unsigned b = 0; b < 3; ++b)
                            wrong[thread] += scene.pixelAddress(x, y)[b] != expected[b].at(x, y);
            }
        };
        std::thread first(decodeRepeatedly, 0), second(decodeRepeatedly, 1);
        first.join();
        second.join();
        EXPECT_EQ(wrong[0], 0);
        EXPECT_EQ(wrong[1], 0);
    }
}

// Answers every interrupt check with interrupt, which stays true until the test clears it, and
// keeps the last progress fraction.
class Interrupting final : public QM_ProcessCallbacks {
public:
    void progress(float fraction) override { last = fraction; }
    bool isInterrupted() override { return interrupt; }
    bool interrupt = true;
    float last = -1;
};

TEST_F(MG3FileDecode, AnInterruptedDecodeThrowsInterruptAndTheNextOneSucceeds) {
    std::mt19937 random(305);
    const Case c{"grey 8", 64, 64, 1, mg3test::kColourGrey, 8, 1, 2, 16, {}};
    const Mg3ImageFile image = fileOf(c, randomPixels(c, random));
    mg3test::OpenedFile opened(mg3test::writeImageFile(image));
    ASSERT_TRUE(opened.image);
    MrSIDNavigator navigator(*opened.image);
    // The raw pointer stays with the test so the flag can be cleared after the callbacks are
    // handed to the navigator.
    auto* callbacks = new Interrupting;
    navigator.setProcessCallbacks(CountedPointer<QM_ProcessCallbacks>(callbacks));
    navigator.setLevel(0);
    navigator.resize(64, 64, Anchor::topLeft);
    navigator.moveTo(0, 0, Anchor::topLeft);
    SceneBuffer first(mg3test::sceneLayoutOf(*opened.image));
    // With interrupt set, decode throws Interrupt, and the scene is not left decoding.
    EXPECT_THROW(navigator.decode(first), Interrupt);
    EXPECT_FALSE(first.isDecoding());
    callbacks->interrupt = false;
    // Once the flag is cleared, the same navigator decodes the whole 64 x 64 level 0. The 8-bit
    // grey scene shows the written samples unchanged, and the last progress report is 1.
    expectPlanes(mg3test::decodeRegion(navigator, 0, 0, 0, 64, 64, 16), image.pixels, "after");
    EXPECT_EQ(callbacks->last, 1.0f);
}

// Counts the interrupt checks, one per sub-block decoded; interrupts once
// `left` checks have passed (never when negative).
class CountingCallbacks final : public QM_ProcessCallbacks {
public:
    void progress(float) override {}
    bool isInterrupted() override {
        ++checks;
        // With left = 3, the calls see 3, 2 and 1 and answer false. The fourth call sees 0 and
        // answers true, and left is then -1, so no later call interrupts.
        return left >= 0 && left-- == 0;
    }
    std::uint64_t checks = 0;
    std::int64_t left = -1;
};

// One pass: its level, its columns, and the height of each region in it. The regions go down the
// level from row 0.
struct Pass {
    std::int32_t level;
    std::int32_t x, width; // columns; width 0 for the whole level
    std::int32_t rows;     // region height
};

// Rows of regions one below the other, the last one reaching past the
// bottom, through one navigator: each as decoded through a navigator of its
// own and as the whole level shows it; every sub-block decoded once over the
// pass, as for one decode of the whole level.
TEST_F(MG3FileDecode, RegionsContinuingBelowTheLastOneDecodeEachSubBlockOnce) {
    std::mt19937 random(306);
    const Case cases[] = {
        {"RGB 8", 48, 101, 3, mg3test::kColourRgb, 8, 10, 3, 16, {}},
        {"grey 8", 33, 150, 1, mg3test::kColourGrey, 8, 1, 2, 64, {}},
    };
    // Whole-width passes at levels 0 and 1 with 1-row, block-high, taller-than-the-level and
    // uneven region heights, then two passes over only part of the columns.
    const Pass passes[] = {{0, 0, 0, 1},    {0, 0, 0, 16}, {0, 0, 0, 128}, {0, 0, 0, 37},
                           {1, 0, 0, 1},    {1, 0, 0, 16}, {1, 0, 0, 128}, {1, 0, 0, 23},
                           {0, 13, 25, 16}, {1, 5, 9, 11}};
    // Rows of 1 are checked against fresh decodes every few rows only.
    constexpr std::int32_t kFreshEvery = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Mg3ImageFile image = fileOf(c, randomPixels(c, random));
        const mg3test::CoefficientPyramid pyramid = mg3test::imagePyramid(image);
        mg3test::OpenedFile opened(mg3test::writeImageFile(image));
        ASSERT_TRUE(opened.image);
        for (const Pass& p : passes) {
            const std::uint32_t w = mg3test::sizeAt(c.width, unsigned(p.level));
            const std::uint32_t h = mg3test::sizeAt(c.height, unsigned(p.level));
            // A width of 0 stands for the whole level's width.
            const std::int32_t width = p.width > 0 ? p.width : std::int32_t(w);
            SCOPED_TRACE("level " + std::to_string(p.level) + " columns " + std::to_string(p.x) +
                         "+" + std::to_string(width) + " rows " + std::to_string(p.rows));
            // Both cases are 8-bit, so the scene range is 0 to 255.
            const std::vector<Plane> level = mg3test::asScene(
                mg3test::presentedLevel(image, pyramid, unsigned(p.level)), *opened.image, 0, 255);

            // One navigator decodes the pass's columns over the whole level height; its interrupt
            // checks set the count the continued pass must match.
            MrSIDNavigator whole(*opened.image);
            auto* wholeCounts = new CountingCallbacks;
            whole.setProcessCallbacks(CountedPointer<QM_ProcessCallbacks>(wholeCounts));
            expectPlanes(mg3test::decodeRegion(whole, p.level, p.x, 0, width, std::int32_t(h), 16),
                         cut(level, {p.x, 0, width, std::int32_t(h)}), "whole");

            MrSIDNavigator navigator(*opened.image);
            auto* counts = new CountingCallbacks;
            navigator.setProcessCallbacks(CountedPointer<QM_ProcessCallbacks>(counts));
            std::uint64_t freshChecks = 0;
            // y steps by the region height. When h is not a multiple of it, the last region runs
            // past the bottom: 150 rows in 16-row regions end with rows 144 to 159, and cut fills
            // the 10 rows beyond with 0.
            for (std::int32_t y = 0; y < std::int32_t(h); y += p.rows) {
                const Region r{p.x, y, width, p.rows};
                const std::int32_t strips = kStripHeights[random() % 4];
                const std::string what = describe(r, strips);
                const std::vector<Plane> want = cut(level, r);
                expectPlanes(
                    mg3test::decodeRegion(navigator, p.level, r.x, r.y, r.width, r.height, strips),
                    want, "continued " + what);
                if (HasFatalFailure())
                    return;
                // In 1-row passes, rows that are not a multiple of kFreshEvery skip the fresh
                // decode and add nothing to freshChecks.
                if (p.rows == 1 && y % kFreshEvery != 0)
                    continue;
                // A new navigator decodes the same region with no earlier region to continue.
                MrSIDNavigator fresh(*opened.image);
                auto* freshCounts = new CountingCallbacks;
                fresh.setProcessCallbacks(CountedPointer<QM_ProcessCallbacks>(freshCounts));
                expectPlanes(
                    mg3test::decodeRegion(fresh, p.level, r.x, r.y, r.width, r.height, strips),
                    want, "fresh " + what);
                freshChecks += freshCounts->checks;
                if (HasFatalFailure())
                    return;
            }
            // The continued pass must make as many interrupt checks as the single whole decode,
            // one per sub-block.
            EXPECT_EQ(counts->checks, wholeCounts->checks);
            // Separate fresh decodes must check more in total than the whole decode. This is not
            // asserted for 1-row passes, whose fresh decodes are sampled, or for passes made of a
            // single region.
            if (p.rows > 1 && p.rows < std::int32_t(h)) {
                EXPECT_GT(freshChecks, wholeCounts->checks);
            }
        }
    }
}

// After regions that continue one another, regions that do not (a gap, an
// overlap, other columns, another level, an earlier row) and an interrupted
// continuation: every one exact, and continuing works again after each.
TEST_F(MG3FileDecode, RegionsThatDoNotContinueAndInterruptsDecodeAfresh) {
    std::mt19937 random(307);
    const Case c{"RGB 8", 90, 150, 3, mg3test::kColourRgb, 8, 10, 3, 16, {}};
    const Mg3ImageFile image = fileOf(c, randomPixels(c, random));
    const mg3test::CoefficientPyramid pyramid = mg3test::imagePyramid(image);
    mg3test::OpenedFile opened(mg3test::writeImageFile(image));
    ASSERT_TRUE(opened.image);
    // Expected scenes of presented levels 0 and 1, indexed by each step's level.
    const std::vector<Plane> levels[] = {
        mg3test::asScene(mg3test::presentedLevel(image, pyramid, 0), *opened.image, 0, 255),
        mg3test::asScene(mg3test::presentedLevel(image, pyramid, 1), *opened.image, 0, 255)};
    // strips defaults to 16 rows when a step does not give it.
    struct Step {
        const char* what;
        std::int32_t level;
        Region r;
        std::int64_t interruptAfter; // checks before the interrupt; -1 none
        std::int32_t strips = 16;    // rows per scene strip
    };
    // The third region ends at row 40, and the gap starts at 45. The overlap starts at 70, inside
    // rows 61 to 76. The other level starts at 119 / 2 = 59 of the 75 rows of level 1. The
    // interrupted region covers rows 26 to 55, and the next step starts at 56. The last
    // continuation starts at 80 and runs past the 150 rows of level 0.
    const Step steps[] = {
        {"first", 0, {0, 0, 90, 16}, -1, 1},
        {"continued", 0, {0, 16, 90, 16}, -1, 20},
        {"continued", 0, {0, 32, 90, 9}, -1, 128},
        {"gap", 0, {0, 45, 90, 16}, -1},
        {"continued after the gap", 0, {0, 61, 90, 16}, -1},
        {"overlap", 0, {0, 70, 90, 16}, -1},
        {"continued after the overlap", 0, {0, 86, 90, 1}, -1},
        {"other columns", 0, {3, 87, 80, 16}, -1},
        {"continued after other columns", 0, {3, 103, 80, 16}, -1},
        {"other level", 1, {3, 119 / 2, 40, 8}, -1},
        {"continued at the other level", 1, {3, 67, 40, 8}, -1},
        {"earlier row", 1, {3, 10, 40, 8}, -1},
        {"continued after the earlier row", 1, {3, 18, 40, 8}, -1},
        {"interrupted continuation", 1, {3, 26, 40, 30}, 3},
        {"after the interrupt, continuing", 1, {3, 56, 40, 8}, -1},
        {"a new pass", 0, {0, 0, 90, 16}, -1},
        {"continued", 0, {0, 16, 90, 64}, 5},
        {"after the interrupt, the same region", 0, {0, 16, 90, 64}, -1},
        {"continued to past the bottom", 0, {0, 80, 90, 128}, -1, 128},
        {"from the top again", 0, {0, 0, 90, 128}, -1, 20},
    };
    MrSIDNavigator navigator(*opened.image);
    auto* callbacks = new CountingCallbacks;
    navigator.setProcessCallbacks(CountedPointer<QM_ProcessCallbacks>(callbacks));
    for (const Step& s : steps) {
        const std::string what = std::string(s.what) + " " + describe(s.r, s.strips);
        // Reset for every step; -1 turns interrupts off.
        callbacks->left = s.interruptAfter;
        // Interrupted steps set up the navigator directly, not through decodeRegion, so the
        // Interrupt itself reaches EXPECT_THROW.
        if (s.interruptAfter >= 0) {
            navigator.setLevel(s.level);
            navigator.resize(s.r.width, s.r.height, Anchor::topLeft);
            navigator.moveTo(s.r.x, s.r.y, Anchor::topLeft);
            SceneBuffer scene(mg3test::sceneLayoutOf(*opened.image));
            scene.setRowsPerStrip(s.strips);
            EXPECT_THROW(navigator.decode(scene), Interrupt) << what;
            // left only drops below 0 when the interrupt fires, so this shows the Interrupt came
            // from the callbacks during the decode.
            EXPECT_LT(callbacks->left, 0) << what; // interrupted while decoding
            continue;
        }
        // Every other step must match its expected level exactly, whatever step came before it.
        expectPlanes(mg3test::decodeRegion(navigator, s.level, s.r.x, s.r.y, s.r.width, s.r.height,
                                           s.strips),
                     cut(levels[s.level], s.r), what);
        if (HasFatalFailure())
            return;
    }
}

} // namespace
