// Forward wavelet and colour step on the test side, coded into a plane-set
// stream, read back through the container and the file plane store and
// rebuilt by the production synthesis: every level, whole and in parts,
// must come back exactly.
#include "coefficient_pyramid.h"
#include "decode_driver.h"
#include "mg3_decode_base.h"
#include "planeset_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace {

using namespace Quillmark;
using mg3test::CoefficientPyramid;
using mg3test::Plane;
using mg3test::PyramidSpec;

// One coded image: its size, level count, bands, transform type, sample depth, block size and the
// correction magnitude given to the pyramid builder.
struct Case {
    std::uint32_t width, height;
    unsigned levels;
    unsigned bands;
    int transform;
    bool sixteenBits;
    unsigned blockSize;
    std::int32_t correction;
};

// Text for SCOPED_TRACE messages, so a failure names every parameter of its case.
std::string describe(const Case& c) {
    return std::to_string(c.width) + "x" + std::to_string(c.height) + " levels " +
           std::to_string(c.levels) + " bands " + std::to_string(c.bands) + " type " +
           std::to_string(c.transform) + (c.sixteenBits ? " 16-bit" : " 8-bit") + " block " +
           std::to_string(c.blockSize) + " correction " + std::to_string(c.correction);
}

// Every band gets uniform samples over the full 8-bit or 16-bit range.
std::vector<Plane> randomImage(const Case& c, std::mt19937& random) {
    const std::int32_t top = c.sixteenBits ? 65535 : 255;
    std::uniform_int_distribution<std::int32_t> value(0, top);
    std::vector<Plane> image(c.bands, Plane(c.width, c.height));
    for (Plane& p : image)
        for (auto& v : p.samples)
            v = value(random);
    return image;
}

// An opened stream of the case's pyramid with a decode base over it.
struct Coded {
    CoefficientPyramid pyramid;
    mg3test::OpenedPlaneset opened;
    std::unique_ptr<DecodeBase> base;

    // The pyramid is built before the stream and the stream before the base, following member
    // order. base stays null when opening or scanning fails, so users check both statuses before
    // dereferencing it.
    Coded(const std::vector<Plane>& image, const Case& c, std::uint32_t seed,
          const mg3test::PlaneCoding& coding = {})
        : pyramid(mg3test::buildPyramid(image, spec(c, seed))),
          opened(mg3test::pyramidStream(pyramid, options(seed), coding)) {
        if (opened.openStatus == 0 && opened.scanStatus == 0)
            base = std::make_unique<DecodeBase>(*opened.info, opened.store());
    }

    // The correction magnitude and seed go into the pyramid spec along with the level and sample
    // settings.
    static PyramidSpec spec(const Case& c, std::uint32_t seed) {
        PyramidSpec s;
        s.levels = c.levels;
        s.blockSize = c.blockSize;
        s.transformType = c.transform;
        s.sampleMax = c.sixteenBits ? 65535 : 255;
        s.bitsPerSample = c.sixteenBits ? 16 : 8;
        s.correctionMagnitude = c.correction;
        s.correctionSeed = seed;
        return s;
    }
    // The seed picks the ordering from 1, 5 and 2, and sets kind to 2 for odd seeds and 0 for even
    // ones. Runs with different seeds therefore exercise different stream layouts.
    static mg3test::PlanesetOptions options(std::uint32_t seed) {
        mg3test::PlanesetOptions o;
        const std::uint8_t orderings[] = {1, 5, 2};
        o.ordering = orderings[seed % 3];
        o.kind = seed % 2 ? 2 : 0;
        return o;
    }
};

MG3Rectangle levelRect(const MG3ImageInfo& info, unsigned level) {
    return {0, 0, static_cast<std::int32_t>(mg3test::sizeAtLevel(info.width(), level)) - 1,
            static_cast<std::int32_t>(mg3test::sizeAtLevel(info.height(), level)) - 1};
}

// Returns one plane's samples inside r, row by row, with inclusive bounds.
std::vector<std::int32_t> cut(const Plane& p, const MG3Rectangle& r) {
    std::vector<std::int32_t> out;
    for (std::int32_t y = r.y0; y <= r.y1; ++y)
        for (std::int32_t x = r.x0; x <= r.x1; ++x)
            out.push_back(p.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)));
    return out;
}

// Every level the decoder serves, whole (raw samples and stored in the
// image's type, against the original at level 0) and in rectangles.
void checkCase(const Case& c, std::mt19937& random, int rectangles, bool everyRectangle = false) {
    SCOPED_TRACE(describe(c));
    const std::vector<Plane> image = randomImage(c, random);
    Coded coded(image, c, static_cast<std::uint32_t>(random()));
    ASSERT_EQ(coded.opened.openStatus, 0);
    ASSERT_EQ(coded.opened.scanStatus, 0);
    DecodeBase& base = *coded.base;
    const MG3ImageInfo& info = base.info();
    const int heights[] = {1, 2, 3, 16, 128};
    for (unsigned level = 0; level <= c.levels; ++level) {
        const MG3Rectangle all = levelRect(info, level);
        // x1 < 2 means the width is 2 pixels or less, and likewise for y1 and the height.
        if (all.x1 < 2 || all.y1 < 2)
            continue; // levels of 2 pixels or less are refused
        SCOPED_TRACE("level " + std::to_string(level));
        // Each level is compared with the pyramid's own level image for that level, band by band.
        const auto& expected = coded.pyramid.levelImages[level];
        const auto raw = mg3test::decodeStrips(base, level, all, heights[random() % 5],
                                               mg3test::rawSamples(c.bands));
        ASSERT_EQ(raw.status, 0);
        for (unsigned b = 0; b < c.bands; ++b)
            ASSERT_EQ(raw.bands[b], expected[b].samples) << "band " << b;
        // At level 0 the samples, stored in the image's own type and interleaved per pixel, must
        // equal the random source image exactly.
        if (level == 0) {
            auto config = mg3test::rawSamples(c.bands);
            config.dataType = c.sixteenBits ? 7 : 5;
            config.sampleMin = 0;
            config.sampleMax = c.sixteenBits ? 65535 : 255;
            const auto stored = mg3test::decodeStrips(base, 0, all, heights[random() % 5], config);
            ASSERT_EQ(stored.status, 0);
            const std::size_t count = std::size_t{c.width} * c.height;
            for (std::size_t i = 0; i < count; ++i)
                for (unsigned b = 0; b < c.bands; ++b) {
                    std::int32_t v = 0;
                    if (c.sixteenBits) {
                        std::uint16_t s;
                        // 16-bit samples are read with memcpy at offset (pixel * bands + band) *
                        // 2, in native byte order.
                        std::memcpy(&s, &stored.bytes[(i * c.bands + b) * 2], 2);
                        v = s;
                    } else {
                        v = stored.bytes[i * c.bands + b];
                    }
                    ASSERT_EQ(v, image[b].samples[i]) << "sample " << i << " band " << b;
                }
        }
        // Every rectangle is listed when asked, and the random draws are always appended to it.
        std::vector<MG3Rectangle> rects =
            everyRectangle ? mg3test::everyRectangleIn(all) : std::vector<MG3Rectangle>{};
        const std::vector<MG3Rectangle> drawn =
            mg3test::randomRectanglesIn(all, rectangles, random);
        rects.insert(rects.end(), drawn.begin(), drawn.end());
        for (const MG3Rectangle& r : rects) {
            const auto part = mg3test::decodeStrips(base, level, r, heights[random() % 5],
                                                    mg3test::rawSamples(c.bands));
            ASSERT_EQ(part.status, 0);
            for (unsigned b = 0; b < c.bands; ++b)
                ASSERT_EQ(part.bands[b], cut(expected[b], r))
                    << "band " << b << " rect " << r.x0 << "," << r.y0 << "-" << r.x1 << ","
                    << r.y1;
        }
    }
}

// Band counts below 3 take one of three transform types; colour images take one of eight.
int transformFor(unsigned bands, unsigned pick) {
    static const int grey[] = {19, 1, 20};
    static const int colour[] = {10, 13, 16, 4, 7, 19, 20, 1};
    return bands < 3 ? grey[pick % 3] : colour[pick % 8];
}

TEST(MG3Lossless, AllSmallSizes) {
    std::mt19937 random(101);
    const unsigned bandChoices[] = {1, 3, 4};
    for (std::uint32_t w = 1; w <= 12; ++w)
        for (std::uint32_t h = 1; h <= 12; ++h) {
            // pick derives every parameter. For example, w = 1, h = 2 gives pick 15: levels 1, one
            // band, transform grey[5 % 3] = 20, 16-bit, block 4 and correction 60.
            const unsigned pick = w * 13 + h;
            const unsigned bands = bandChoices[pick % 3];
            const Case c{w,
                         h,
                         pick % 7,
                         bands,
                         transformFor(bands, pick / 3),
                         pick % 5 == 0,
                         pick % 2 ? 4u : 8u,
                         pick % 4 == 0 ? 0 : 60};
            checkCase(c, random, 2);
            if (HasFatalFailure())
                return;
        }
}

TEST(MG3Lossless, RandomSizesUpTo70) {
    std::mt19937 random(102);
    std::uniform_int_distribution<std::uint32_t> size(1, 70);
    const unsigned bandChoices[] = {1, 3, 4};
    const unsigned blocks[] = {4, 8, 16, 32, 64};
    for (int i = 0; i < 26; ++i) {
        const unsigned bands = bandChoices[random() % 3];
        const Case c{size(random),
                     size(random),
                     static_cast<unsigned>(random() % 7),
                     bands,
                     transformFor(bands, static_cast<unsigned>(random())),
                     random() % 3 == 0,
                     blocks[random() % 5],
                     random() % 2 ? 0 : 200};
        checkCase(c, random, 3);
        if (HasFatalFailure())
            return;
    }
}

TEST(MG3Lossless, EverySubRectangleOfSmallImages) {
    std::mt19937 random(103);
    for (const Case& c : {Case{6, 5, 1, 3, 10, false, 4, 30}, Case{5, 7, 2, 1, 19, true, 4, 0},
                          Case{7, 6, 3, 4, 20, false, 8, 100}}) {
        checkCase(c, random, 0, true);
        if (HasFatalFailure())
            return;
    }
}

TEST(MG3Lossless, ReducedLevelsWithAndWithoutCorrections) {
    // Level images at every reduced level of a 64 x 48 image; with zero
    // corrections the coarse levels are plain analysis approximations.
    std::mt19937 random(104);
    // Zero, tiny and large correction magnitudes at every reduced level of the same image.
    for (std::int32_t correction : {0, 1, 500}) {
        const Case c{64, 48, 4, 3, 13, false, 8, correction};
        checkCase(c, random, 2);
        if (HasFatalFailure())
            return;
    }
}

TEST(MG3Lossy, PlanesCutShortRebuildAsTheReferenceSays) {
    // Coarser last planes, some planes stored as plain bits: the decode in
    // the image's type equals the reference decode of what the planes hold.
    std::mt19937 random(105);
    // Each pair is a lastPlane value and a rawPlanes bit mask. pick advances once per case, so
    // each of the four cases gets its own coding.
    const std::pair<unsigned, std::uint32_t> codings[] = {
        {29, 0}, {27, 0}, {30, 1u << 30 | 1u << 29}, {26, 1u << 24 | 1u << 26}};
    int pick = 0;
    for (const Case& c :
         {Case{33, 21, 3, 3, 10, false, 8, 0}, Case{20, 40, 2, 1, 19, true, 16, 0},
          Case{17, 17, 4, 4, 13, false, 4, 40}, Case{45, 9, 1, 3, 20, true, 8, 0}}) {
        SCOPED_TRACE(describe(c));
        mg3test::PlaneCoding coding;
        coding.lastPlane = codings[pick].first;
        coding.rawPlanes = codings[pick].second;
        ++pick;
        Coded coded(randomImage(c, random), c, static_cast<std::uint32_t>(random()), coding);
        ASSERT_EQ(coded.opened.scanStatus, 0);
        const MG3ImageInfo& info = coded.base->info();
        for (unsigned level = 0; level <= c.levels; ++level) {
            const MG3Rectangle all = levelRect(info, level);
            if (all.x1 < 2 || all.y1 < 2)
                continue;
            auto config = mg3test::rawSamples(c.bands);
            config.dataType = c.sixteenBits ? 7 : 5;
            config.sampleMin = 0;
            config.sampleMax = c.sixteenBits ? 65535 : 255;
            const auto stored = mg3test::decodeStrips(*coded.base, level, all, 16, config);
            ASSERT_EQ(stored.status, 0);
            // The expected level comes from expectedLevel applied to the pyramid and the coding,
            // not from the source image, because the coding cuts planes short.
            const auto expected = mg3test::expectedLevel(coded.pyramid, level, coding);
            // The sample count is taken from the expected level, so each reduced level is checked
            // at its own size.
            const std::size_t count = expected[0].samples.size();
            for (std::size_t i = 0; i < count; ++i)
                for (unsigned b = 0; b < c.bands; ++b) {
                    std::int32_t v = 0;
                    if (c.sixteenBits) {
                        std::uint16_t s16;
                        std::memcpy(&s16, &stored.bytes[(i * c.bands + b) * 2], 2);
                        v = s16;
                    } else {
                        v = stored.bytes[i * c.bands + b];
                    }
                    ASSERT_EQ(v, expected[b].samples[i])
                        << "level " << level << " sample " << i << " band " << b;
                }
        }
    }
}

} // namespace
