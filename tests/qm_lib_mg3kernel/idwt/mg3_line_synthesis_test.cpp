// The line-based synthesis of whole levels, sub-rectangles and reduced
// levels against a whole-level synthesis, and the strip decoder around it.
#include "decode_driver.h"
#include "mg3_decode_base.h"
#include "mg3_lifting_stage.h"
#include "mg3_line_synthesis.h"
#include "mg3_status.h"
#include "mg3_strip_decoder.h"
#include "pyramid_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace {

using namespace Quillmark;
using mg3test::decodeStrips;
using mg3test::everyRectangleIn;
using mg3test::PyramidPlaneStore;
using mg3test::randomRectanglesIn;
using mg3test::rawSamples;
using mg3test::referenceLevel;
using mg3test::sizeAtLevel;

// The samples of rect cut from a whole level of the given width.
std::vector<std::vector<std::int32_t>> cut(const std::vector<std::vector<std::int32_t>>& level,
                                           std::uint32_t width, const MG3Rectangle& rect) {
    // Builds one vector per band holding the rectangle's samples row by row, with both bounds
    // inclusive. For example, rect {1, 0, 2, 1} at width 4 reads indices 1, 2, 5 and 6 of each
    // band.
    std::vector<std::vector<std::int32_t>> out(level.size());
    for (std::size_t b = 0; b < level.size(); ++b)
        for (std::int32_t y = rect.y0; y <= rect.y1; ++y)
            for (std::int32_t x = rect.x0; x <= rect.x1; ++x)
                out[b].push_back(level[b][std::size_t(y) * width + x]);
    return out;
}

// Rectangle bounds are inclusive, so the far corner of a level is its size at that level minus one
// in each direction.
MG3Rectangle whole(const MG3ImageInfo& info, unsigned level) {
    return {0, 0, static_cast<std::int32_t>(sizeAtLevel(info.width(), level)) - 1,
            static_cast<std::int32_t>(sizeAtLevel(info.height(), level)) - 1};
}

// A level is tested only when both of its dimensions exceed 2. The refusal test below expects
// status 2009 for levels of 2 pixels or less.
bool levelAllowed(const MG3ImageInfo& info, unsigned level) {
    return sizeAtLevel(info.width(), level) > 2 && sizeAtLevel(info.height(), level) > 2;
}

// Each row gives v with its expected halfToEven2 and halfToEven4 results. The table matches v/2
// and v/4 rounded to nearest with ties to even: 3/2 = 1.5 gives 2, 5/2 = 2.5 gives 2, -3/2 gives
// -2, 6/4 = 1.5 gives 2 and 10/4 = 2.5 gives 2.
TEST(MG3Lifting, NearestEvenHalves) {
    struct Case {
        std::int32_t v, half, quarter;
    };
    for (const Case& c :
         {Case{0, 0, 0}, Case{1, 0, 0}, Case{2, 1, 0}, Case{3, 2, 1}, Case{5, 2, 1}, Case{6, 3, 2},
          Case{10, 5, 2}, Case{-1, 0, 0}, Case{-2, -1, 0}, Case{-3, -2, -1}, Case{-6, -3, -2},
          Case{-10, -5, -2}, Case{7, 4, 2}, Case{-7, -4, -2}}) {
        EXPECT_EQ(halfToEven2(c.v), c.half) << c.v;
        EXPECT_EQ(halfToEven4(c.v), c.quarter) << c.v;
    }
}

// Short lines are synthesized over their whole range (first 0, last size - 1, length size), where
// the mirrored borders decide every value. One- and two-sample lines and odd lengths are covered.
TEST(MG3Lifting, OneDimensionalSynthesisAtTheBorders) {
    struct Case {
        std::vector<std::int32_t> in, out;
    };
    for (const Case& c : {
             // Update with a sum of 2: x0 = 5 - rhe(2/4) = 5; predict x1 = 1 + 5.
             Case{{5, 1}, {5, 6}},
             // Predict sums 1 and 3: rhe(1/2) = 0, rhe(3/2) = 2.
             Case{{0, 0, 1}, {0, 0, 1}},
             Case{{1, 0, 2}, {1, 2, 2}},
             Case{{7}, {7}},
             // Mirrored odd end: x2 = 4 - rhe((2 + 2) / 4) = 3; x1 = 2 + rhe((4 + 3) / 2) = 6.
             Case{{5, 2, 4}, {4, 6, 3}},
         }) {
        // synthesizeLine works in place, so the case's input is copied before it is overwritten.
        auto x = c.in;
        synthesizeLine(x.data(), 0, static_cast<std::int64_t>(x.size()) - 1,
                       static_cast<std::int64_t>(x.size()));
        EXPECT_EQ(x, c.out);
    }
}

// For each length from 2 to 24 and every range a..b, only the span that interleavedColumns widens
// the range to is synthesized. Samples a..b must then equal the whole-line synthesis, so the
// widened span has to hold every neighbour the lifting steps read.
TEST(MG3Lifting, InteriorRangeUsesRealNeighbours) {
    std::mt19937 random(3);
    std::uniform_int_distribution<std::int32_t> value(-500, 500);
    for (int n = 2; n <= 24; ++n) {
        std::vector<std::int32_t> line(n);
        for (auto& v : line)
            v = value(random);
        auto whole = line;
        synthesizeLine(whole.data(), 0, n - 1, n);
        for (std::int64_t a = 0; a < n; ++a)
            for (std::int64_t b = a; b < n; ++b) {
                // The span's first and last are absolute positions in the line. The part is copied
                // from the unsynthesized line at those positions and indexed relative to
                // range.first after synthesis.
                const MG3Span range = interleavedColumns({a, b}, n);
                std::vector<std::int32_t> part(line.begin() + range.first,
                                               line.begin() + range.last + 1);
                synthesizeLine(part.data(), range.first, range.last, n);
                for (std::int64_t i = a; i <= b; ++i)
                    ASSERT_EQ(part[i - range.first], whole[i]) << n << " " << a << " " << b;
            }
    }
}

// Members are initialized in declaration order, and each uses the ones above it: the pyramid is
// built from info, the store wraps info and pyramid, and the decode base wraps the store.
// Reordering the fields would construct from members not yet built.
struct Image {
    MG3ImageInfo info;
    mg3test::Pyramid pyramid;
    PyramidPlaneStore store;
    DecodeBase base;

    Image(const MG3ImageInfo& i, std::int32_t limit, unsigned seed)
        : info(i), pyramid(mg3test::randomPyramid(info, limit, seed)), store(info, pyramid),
          base(info, store) {}
};

// The fewest and the most times any sub-block's tokens were gathered.
std::pair<unsigned, unsigned> gatherRange(const Image& image) {
    // The range starts as (~0u, 0) so the first block sets both ends. An image with no blocks
    // would return (~0u, 0) unchanged. Every block of every subband is visited, including blocks a
    // decode never touched.
    std::pair<unsigned, unsigned> range{~0u, 0u};
    for (unsigned s = 0; s < image.info.subbandCount(); ++s) {
        const MG3Subband& sb = image.info.subband(s);
        for (std::uint32_t i = 0; i < sb.blocksWide * sb.blocksHigh; ++i) {
            const unsigned n = image.store.gathers(s, i);
            range = {std::min(range.first, n), std::max(range.second, n)};
        }
    }
    return range;
}

// Every allowed level of the image decoded whole and in sub-rectangles,
// against the whole-level synthesis.
void checkImage(Image& image, std::mt19937& random, int rectangles, bool everyRectangle) {
    const MG3ImageInfo& info = image.info;
    // Strip heights from a single row up to 128 are drawn at random per decode, so results must
    // not depend on how the rows are split into strips.
    const std::int32_t heights[] = {1, 2, 3, 16, 128};
    for (unsigned level = 0; level <= info.levels(); ++level) {
        if (!levelAllowed(info, level))
            continue;
        const auto reference = referenceLevel(info, image.pyramid, level);
        const MG3Rectangle all = whole(info, level);
        const std::uint32_t width = sizeAtLevel(info.width(), level);
        const int stripHeight = heights[random() % 5];
        // The whole level is checked first against the reference. The rectangle decodes that
        // follow reuse the same decode base and store, so they also run after earlier decodes have
        // already touched the blocks.
        const auto decoded =
            decodeStrips(image.base, level, all, stripHeight, rawSamples(info.bands()));
        ASSERT_EQ(decoded.status, 0) << info.width() << "x" << info.height() << " level " << level;
        ASSERT_EQ(decoded.bands, reference)
            << info.width() << "x" << info.height() << " levels " << int(info.levels()) << " level "
            << level << " bands " << info.bands() << " block " << info.blockSize();
        // everyRectangleIn lists every rectangle and is used only for the small images; otherwise
        // `rectangles` random rectangles are drawn.
        const std::vector<MG3Rectangle> rects =
            everyRectangle ? everyRectangleIn(all) : randomRectanglesIn(all, rectangles, random);
        for (const MG3Rectangle& r : rects) {
            const auto part =
                decodeStrips(image.base, level, r, heights[random() % 5], rawSamples(info.bands()));
            ASSERT_EQ(part.status, 0);
            // Each rectangle is compared with the reference cut at this level's width, not the
            // image's width.
            ASSERT_EQ(part.bands, cut(reference, width, r))
                << info.width() << "x" << info.height() << " level " << level << " rect " << r.x0
                << "," << r.y0 << "-" << r.x1 << "," << r.y1;
        }
    }
}

// Covers 3 to 6 pixels per side with 0 to 3 levels, using a distinct pyramid seed per combination.
// HasFatalFailure stops the loops once an ASSERT inside checkImage has failed, since that ASSERT
// returns only from checkImage.
TEST(MG3LineSynthesis, EverySubRectangleOfSmallImages) {
    std::mt19937 random(11);
    for (std::uint32_t w = 3; w <= 6; ++w)
        for (std::uint32_t h = 3; h <= 6; ++h)
            for (unsigned levels : {0u, 1u, 2u, 3u}) {
                Image image(mg3test::pyramidInfo(w, h, levels, 1, 4), 200,
                            w * 100 + h * 10 + levels);
                checkImage(image, random, 0, true);
                if (HasFatalFailure())
                    return;
            }
}

TEST(MG3LineSynthesis, AllSmallSizesAndLevels) {
    std::mt19937 random(12);
    for (std::uint32_t w = 1; w <= 16; ++w)
        for (std::uint32_t h = 1; h <= 16; ++h) {
            // Levels range over 0..6; for example, w = 1, h = 1 gives 10 % 7 = 3. Images of 1 or 2
            // pixels per side have no allowed level, so for them checkImage tests nothing.
            const unsigned levels = (w * 7 + h * 3) % 7;
            // The block size alternates between 4 and 8 with the parity of w + h.
            const std::uint16_t block = (w + h) % 2 ? 4 : 8;
            Image image(mg3test::pyramidInfo(w, h, levels, 1, block), 300, w * 1000 + h);
            checkImage(image, random, 2, false);
            if (HasFatalFailure())
                return;
        }
}

TEST(MG3LineSynthesis, RandomLargerImagesColourAndShift) {
    std::mt19937 random(13);
    struct Kind {
        std::uint16_t bands;
        std::int32_t transform;
        std::uint32_t sampleMax;
    };
    const Kind kinds[] = {{1, 19, 255}, {1, 1, 255}, {3, 10, 255},   {3, 13, 65535}, {3, 16, 255},
                          {3, 4, 255},  {3, 7, 255}, {3, 20, 65535}, {4, 19, 65535}, {4, 1, 255}};
    // The 14 images cycle through the 10 kinds, so the first four kinds are used twice.
    for (int i = 0; i < 14; ++i) {
        std::uniform_int_distribution<std::uint32_t> size(21, 70);
        const Kind& kind = kinds[i % std::size(kinds)];
        const std::uint16_t blocks[] = {4, 8, 16, 64};
        const auto info =
            mg3test::pyramidInfo(size(random), size(random), random() % 7, kind.bands,
                                 blocks[random() % 4], kind.transform, kind.sampleMax);
        // The limit passed to randomPyramid is 40000 for the 16-bit kinds and 300 otherwise.
        Image image(info, kind.sampleMax > 255 ? 40000 : 300, 500 + i);
        checkImage(image, random, 4, false);
        if (HasFatalFailure())
            return;
    }
}

TEST(MG3LineSynthesis, LevelsOfTwoPixelsOrLessAreRefused) {
    struct Case {
        std::uint32_t w, h;
        unsigned levels, level;
        int status;
    };
    // Each case gives the image size, its level count, the level decoded and the expected status.
    // 2009 marks a level whose width or height is 2 pixels or less.
    for (const Case& c : {Case{3, 3, 0, 0, 0}, Case{3, 3, 2, 0, 0}, Case{2, 3, 0, 0, 2009},
                          Case{3, 2, 1, 0, 2009}, Case{9, 9, 2, 1, 0}, Case{8, 9, 2, 2, 2009},
                          Case{5, 40, 3, 1, 0}, Case{4, 40, 3, 1, 2009}}) {
        Image image(mg3test::pyramidInfo(c.w, c.h, c.levels, 1, 4), 50, c.w);
        MG3Rectangle rect = whole(image.info, c.level);
        const auto decoded = decodeStrips(image.base, c.level, rect, 16, rawSamples(1));
        EXPECT_EQ(decoded.status, c.status) << c.w << "x" << c.h << " level " << c.level;
        // Only accepted levels are also compared sample for sample with the reference.
        if (c.status == 0) {
            EXPECT_EQ(decoded.bands, referenceLevel(image.info, image.pyramid, c.level));
        }
    }
}

TEST(MG3LineSynthesis, RectanglesOutsideTheLevelAreRefused) {
    Image image(mg3test::pyramidInfo(10, 10, 1, 1, 4), 50, 1);
    // Rejected rectangles: one column or one row past the 10 x 10 level, a negative origin, and
    // inverted x or y bounds. The constructor reports through its status argument.
    for (const MG3Rectangle& r :
         {MG3Rectangle{0, 0, 10, 9}, MG3Rectangle{0, 0, 9, 10}, MG3Rectangle{-1, 0, 9, 9},
          MG3Rectangle{5, 0, 4, 9}, MG3Rectangle{0, 5, 9, 4}}) {
        int status = 0;
        MG3StripDecoder decoder(r, 1, 10, 10, 1, 0, 0, image.base, status);
        EXPECT_EQ(status, 2009) << r.x0 << "," << r.y0 << "-" << r.x1 << "," << r.y1;
    }
    // A level size that does not match the image.
    int status = 0;
    MG3StripDecoder decoder({0, 0, 3, 3}, 1, 11, 10, 1, 0, 0, image.base, status);
    EXPECT_EQ(status, 2009);
}

TEST(MG3StripDecoder, UnsupportedImagesAreRefusedBeforeDecoding) {
    struct Case {
        std::uint16_t bands;
        std::int32_t transform;
    };
    // Each band count and transform pair is expected to be refused with status 2014.
    for (const Case& c : {Case{1, 0}, Case{1, 2}, Case{3, 18}, Case{3, 21}, Case{3, 255},
                          Case{2, 10}, Case{1, 4}, Case{2, 16}}) {
        const auto info = mg3test::pyramidInfo(8, 8, 1, c.bands, 4, c.transform);
        const mg3test::Pyramid pyramid = mg3test::randomPyramid(info, 10, 1);
        PyramidPlaneStore store(info, pyramid);
        DecodeBase base(info, store);
        // The refusal shows up three ways: in check(), in a strip decode, and in getRows.
        // totalGathers staying 0 shows that no sub-block tokens were read before the refusal.
        EXPECT_EQ(base.check(), 2014);
        const auto decoded = decodeStrips(base, 0, {0, 0, 7, 7}, 4, rawSamples(c.bands));
        EXPECT_EQ(decoded.status, 2014) << c.bands << " bands, type " << c.transform;
        EXPECT_EQ(store.totalGathers(), 0u);
        const std::int32_t* rows[3] = {};
        EXPECT_EQ(base.getRows(rows, 0, 0, 0, 1), 2014);
    }
}

TEST(MG3StripDecoder, ConfigurationsWithoutAStoreAreRefused) {
    Image image(mg3test::pyramidInfo(8, 8, 1, 3, 4, 1), 10, 1);
    struct Case {
        bool cmyk;
        std::int32_t dataType;
    };
    // On the three-band image, each of these cmyk and dataType pairs is refused with 2014.
    for (const Case& c : {Case{true, 5}, Case{false, 6}, Case{false, 3}, Case{false, 11}}) {
        auto config = rawSamples(3);
        config.cmyk = c.cmyk;
        config.dataType = c.dataType;
        EXPECT_EQ(decodeStrips(image.base, 0, {0, 0, 7, 7}, 4, config).status, 2014)
            << c.cmyk << " " << c.dataType;
    }
    Image cmyk(mg3test::pyramidInfo(8, 8, 1, 4, 4, 1), 10, 1);
    auto config = rawSamples(4);
    config.cmyk = true;
    EXPECT_EQ(decodeStrips(cmyk.base, 0, {0, 0, 7, 7}, 4, config).status, 2014); // 32-bit CMYK
    // The same four-band CMYK request becomes accepted once dataType is changed to 7.
    config.dataType = 7;
    EXPECT_EQ(decodeStrips(cmyk.base, 0, {0, 0, 7, 7}, 4, config).status, 0);
}

TEST(MG3StripDecoder, SamplesAreLimitedToTheRangeAndTheType) {
    Image image(mg3test::pyramidInfo(9, 7, 2, 1, 4, 1), 100000, 5);
    const auto reference = referenceLevel(image.info, image.pyramid, 0);
    struct Case {
        std::int32_t dataType, minimum, maximum;
        std::int64_t low, high; // expected limits
    };
    // low and high are the limits the output is expected to obey. Type 5 caps at 255 even when the
    // maximum asked is 70000; type 7 floors at 0 and caps at 65535; type 8 is bounded by
    // -32768..32767; and type 9 floors a negative minimum at 0.
    for (const Case& c :
         {Case{5, 0, 255, 0, 255}, Case{5, 0, 70000, 0, 255}, Case{5, 10, 200, 10, 200},
          Case{7, 0, 1000, 0, 1000}, Case{7, -5, 100000, 0, 65535},
          Case{8, -40000, 40000, -32768, 32767}, Case{9, -7, 5000, 0, 5000}}) {
        auto config = rawSamples(1);
        config.dataType = c.dataType;
        config.sampleMin = c.minimum;
        config.sampleMax = c.maximum;
        // The rectangle is the whole 9 x 7 level 0, which is 63 samples.
        const auto decoded = decodeStrips(image.base, 0, {0, 0, 8, 6}, 3, config);
        ASSERT_EQ(decoded.status, 0);
        // The sample width follows the data type: type 5 is one byte, type 9 is four bytes, and
        // the others are two.
        const std::size_t bytes = c.dataType == 5 ? 1 : c.dataType == 9 ? 4 : 2;
        ASSERT_EQ(decoded.bytes.size(), 63 * bytes);
        for (std::size_t i = 0; i < 63; ++i) {
            std::int64_t got = 0;
            if (bytes == 1)
                got = decoded.bytes[i];
            else if (bytes == 2) {
                std::uint16_t v;
                std::memcpy(&v, &decoded.bytes[2 * i], 2);
                // Type 8 samples are read back as signed 16-bit so that negative limits compare
                // correctly.
                got = c.dataType == 8 ? std::int64_t{static_cast<std::int16_t>(v)} : v;
            } else {
                std::uint32_t v;
                std::memcpy(&v, &decoded.bytes[4 * i], 4);
                got = v;
            }
            const std::int64_t want = std::clamp<std::int64_t>(reference[0][i], c.low, c.high);
            ASSERT_EQ(got, want) << "type " << c.dataType << " sample " << i;
        }
    }
}

TEST(MG3StripDecoder, CmykIsRebuiltBeforeLimiting) {
    Image image(mg3test::pyramidInfo(6, 5, 1, 4, 4, 1), 300, 9);
    const auto reference = referenceLevel(image.info, image.pyramid, 0);
    for (bool undercolour : {false, true}) {
        auto config = rawSamples(4);
        config.dataType = 5;
        config.sampleMin = 0;
        config.sampleMax = 255;
        config.cmyk = true;
        config.cmykTransform16 = undercolour;
        const auto decoded = decodeStrips(image.base, 0, {0, 0, 5, 4}, 2, config);
        ASSERT_EQ(decoded.status, 0);
        auto expected = reference;
        std::int32_t* planes[4] = {expected[0].data(), expected[1].data(), expected[2].data(),
                                   expected[3].data()};
        // The expected bytes come from running reconstructCmyk on the reference planes with the
        // same 0..255 range and the same undercolour flag. Since the decoder output matches this,
        // it rebuilds CMYK from unlimited samples before limiting them. The count 30 is the 6 x 5
        // level.
        reconstructCmyk(planes, 30, 1, 30, 0, 255, undercolour);
        for (std::size_t i = 0; i < 30; ++i)
            for (std::size_t b = 0; b < 4; ++b)
                ASSERT_EQ(decoded.bytes[i * 4 + b], expected[b][i]) << i << " " << b;
    }
}

TEST(MG3StripDecoder, EveryRowOnceWhateverTheStripHeight) {
    Image image(mg3test::pyramidInfo(37, 61, 3, 3, 8, 10), 300, 21);
    const auto reference = referenceLevel(image.info, image.pyramid, 0);
    for (int stripHeight : {1, 2, 3, 16, 128})
        for (std::int32_t y0 : {0, 1, 7, 33, 60}) {
            // The rectangle runs to the bottom row of the 37 x 61 image, so 61 - y0 rows are
            // expected; for y0 = 33 that is rows 33..60, 28 rows.
            const MG3Rectangle rect{3, y0, 30, 60};
            // Counts are reset so gatherRange reflects this decode only. Untouched blocks stay at
            // 0, so only the maximum is checked.
            image.store.resetCounts();
            const auto decoded = decodeStrips(image.base, 0, rect, stripHeight, rawSamples(3));
            ASSERT_EQ(decoded.status, 0);
            EXPECT_EQ(decoded.rows, std::size_t(61 - y0));
            EXPECT_EQ(decoded.bands, cut(reference, 37, rect)) << stripHeight << " " << y0;
            // One decode per sub-block touched.
            EXPECT_LE(gatherRange(image).second, 1u) << stripHeight << " " << y0;
        }
}

TEST(MG3StripDecoder, WholeImageDecodesEverySubblockOnce) {
    Image image(mg3test::pyramidInfo(50, 45, 3, 1, 4, 19), 300, 22);
    const auto reference = referenceLevel(image.info, image.pyramid, 0);
    // Passes over whole rows keep no sub-blocks: each pass decodes them all.
    for (int stripHeight : {1, 3, 128}) {
        image.store.resetCounts();
        const auto decoded =
            decodeStrips(image.base, 0, whole(image.info, 0), stripHeight, rawSamples(1));
        ASSERT_EQ(decoded.status, 0);
        EXPECT_EQ(decoded.bands, reference) << stripHeight;
        // A minimum of 1 as well as a maximum of 1 shows that every sub-block was gathered, each
        // exactly once.
        EXPECT_EQ(gatherRange(image), std::make_pair(1u, 1u)) << stripHeight;
    }
}

TEST(MG3StripDecoder, NeighbouringRectanglesShareTheirSubblocks) {
    // Two tiles side by side at level 1: the filters reach across the edge
    // between them, so both need the sub-blocks along it.
    const MG3ImageInfo info = mg3test::pyramidInfo(96, 64, 3, 3, 8, 10);
    // At level 1 the 96 x 64 image is 48 wide, which is the width used to cut the reference below.
    const MG3Rectangle left{0, 0, 23, 15}, right{24, 0, 47, 15};
    // Each call builds a fresh image with the same info and seed, so its gather count covers that
    // one tile alone.
    const auto gathersAlone = [&](const MG3Rectangle& rect) {
        Image alone(info, 300, 26);
        EXPECT_EQ(decodeStrips(alone.base, 1, rect, 16, rawSamples(3)).status, 0);
        return alone.store.totalGathers();
    };
    Image image(info, 300, 26);
    const auto reference = referenceLevel(image.info, image.pyramid, 1);
    for (const MG3Rectangle& rect : {left, right}) {
        const auto decoded = decodeStrips(image.base, 1, rect, 16, rawSamples(3));
        ASSERT_EQ(decoded.status, 0);
        EXPECT_EQ(decoded.bands, cut(reference, 48, rect)) << rect.x0;
    }
    EXPECT_LE(gatherRange(image).second, 1u);
    // Decoding both tiles through one store must gather fewer sub-blocks than the two separate
    // decodes. The sub-blocks along the shared edge are therefore decoded once and reused.
    EXPECT_LT(image.store.totalGathers(), gathersAlone(left) + gathersAlone(right));
}

TEST(MG3StripDecoder, LargeBlocksReadInBandsAndTilesInAnyOrderDecodeEachSubblockOnce) {
    // Block rows taller than a window of rows: bands of 37 rows from the
    // bottom up, each first as tiles of 128 columns (as a reader serves its
    // first row of tiles) and then whole, at level 0 and level 1.
    const struct {
        const char* name;
        MG3ImageInfo info;
    } cases[] = {
        // Decoded, 2.3 MB: more than small sub-blocks are kept for.
        {"no levels, one 1024-sample block, colour",
         mg3test::pyramidInfo(480, 400, 0, 3, 1024, 10)},
        {"two levels, 128-sample blocks, rows of them", mg3test::pyramidInfo(420, 700, 2, 1, 128)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image image(c.info, 300, 41);
        // Decodes level 0 and, when the image has levels, level 1.
        for (unsigned level = 0; level <= std::min(1u, unsigned(c.info.levels())); ++level) {
            const auto reference = referenceLevel(image.info, image.pyramid, level);
            const MG3Rectangle all = whole(image.info, level);
            // Bands of 37 rows are taken from the bottom up, with y0 clamped at 0 so the top band
            // may be shorter. For 400 rows the last band is y1 = 29, y0 = 0, which is 30 rows.
            for (std::int32_t y1 = all.y1; y1 >= 0; y1 -= 37) {
                const std::int32_t y0 = std::max(0, y1 - 36);
                std::vector<MG3Rectangle> reads;
                // Tiles are 128 columns wide, and the last is clipped to the level. At width 480
                // they are 0..127, 128..255, 256..383 and 384..479.
                for (std::int32_t x0 = 0; x0 <= all.x1; x0 += 128)
                    reads.push_back({x0, y0, std::min(all.x1, x0 + 127), y1});
                reads.push_back({0, y0, all.x1, y1});
                for (const MG3Rectangle& r : reads) {
                    const auto decoded =
                        decodeStrips(image.base, level, r, 16, rawSamples(image.info.bands()));
                    ASSERT_EQ(decoded.status, 0);
                    ASSERT_EQ(decoded.bands, cut(reference, std::uint32_t(all.x1 + 1), r))
                        << "level " << level << " rows " << y0 << ".." << y1 << " columns " << r.x0
                        << ".." << r.x1;
                }
            }
        }
        // Across all the overlapping tile and band reads, on both levels, every sub-block must be
        // gathered exactly once.
        EXPECT_EQ(gatherRange(image), std::make_pair(1u, 1u));
    }
}

TEST(MG3StripDecoder, InterruptStopsAfterTheCurrentSubblock) {
    Image image(mg3test::pyramidInfo(40, 40, 2, 1, 8), 300, 23);
    for (int allowed : {0, 1, 5, 30}) {
        // CountdownInterrupt is built with the count allowed. The decode must then stop with
        // status 2007 after allowed + 1 gathers, so the sub-block under way when the interrupt
        // fires is still gathered.
        mg3test::CountdownInterrupt interrupt(allowed);
        // The adapter stays attached to the base across decodes until it is cleared below. The
        // final decode therefore runs uninterrupted after four interrupted ones.
        image.base.setInterruptAdapter(&interrupt);
        image.store.resetCounts();
        const auto decoded = decodeStrips(image.base, 0, whole(image.info, 0), 4, rawSamples(1));
        EXPECT_EQ(decoded.status, 2007) << allowed;
        EXPECT_EQ(image.store.totalGathers(), std::uint64_t(allowed + 1)) << allowed;
    }
    image.base.setInterruptAdapter(nullptr);
    // The block row cut short is decoded again afterwards.
    const auto decoded = decodeStrips(image.base, 0, whole(image.info, 0), 4, rawSamples(1));
    ASSERT_EQ(decoded.status, 0);
    EXPECT_EQ(decoded.bands, referenceLevel(image.info, image.pyramid, 0));
}

TEST(MG3DecodeBase, RowsOutsideASubbandAndSubbandsBeyondTheImage) {
    Image image(mg3test::pyramidInfo(20, 13, 1, 2, 4), 50, 24);
    const std::int32_t* rows[2] = {};
    // Subband 2 is 10 x 7.
    EXPECT_EQ(image.base.getRows(rows, 2, 7, 0, 9), 2009);
    EXPECT_EQ(image.base.getRows(rows, 2, 0, 0, 10), 2009);
    EXPECT_EQ(image.base.getRows(rows, 2, 0, 5, 4), 2009);
    // Row 6 is the last row of subband 2, and the returned row pointers start at column 3.
    ASSERT_EQ(image.base.getRows(rows, 2, 6, 3, 9), 0); // in the last, short block row
    for (int b = 0; b < 2; ++b)
        for (int x = 3; x <= 9; ++x)
            EXPECT_EQ(rows[b][x - 3], image.pyramid[2][b][6 * 10 + x]);
    // The rows are preset to non-null pointers so the check below shows that a subband past the
    // last one clears them while still returning 0.
    rows[0] = rows[1] = &image.pyramid[0][0][0];
    EXPECT_EQ(image.base.getRows(rows, 5, 0, 0, 0), 0);
    EXPECT_EQ(rows[0], nullptr);
    EXPECT_EQ(rows[1], nullptr);
}

TEST(MG3DecodeBase, DecodeRectCrossesSubblocks) {
    Image image(mg3test::pyramidInfo(30, 30, 0, 2, 8), 1000, 25);
    const MG3Rectangle rect{5, 3, 20, 17};
    std::vector<std::int32_t> out[2];
    for (auto& o : out)
        o.assign(16 * 15, 7);
    std::int32_t* rows[2] = {out[0].data(), out[1].data()};
    ASSERT_EQ(image.base.decodeRect(rows, 0, rect), 0);
    for (int b = 0; b < 2; ++b)
        for (int y = 3; y <= 17; ++y)
            for (int x = 5; x <= 20; ++x)
                ASSERT_EQ(out[b][(y - 3) * 16 + (x - 5)], image.pyramid[0][b][y * 30 + x]);
    // x1 = 30 lies one column past the 30-wide image, so the rectangle is refused with 2009.
    EXPECT_EQ(image.base.decodeRect(rows, 0, {0, 0, 30, 0}), 2009);
}

} // namespace
