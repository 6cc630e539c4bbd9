// The region decoder over a decoder of the test's own: scene strips taller
// and shorter than the decoder's, magnification, regions outside the image,
// dynamic range, callbacks, failing and faulty decoders; and its output
// layouts.
#include "mg3_decoder.h"
#include "mg3_region_decoder.h"
#include "mg3_state_base.h"
#include "mg3_status.h"
#include "mg3_throw_status.h"

#include "qm_colorTransformerRegistry.h"
#include "qm_exception.h"
#include "qm_sceneBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace Quillmark;

// Colour type 10 maps to RGB and data type 5 to 8-bit samples in the output layout test at the
// end; the sample range 0 to 255 is what the dynamic range test expects the scene to get.
MG3ImageInfo rgbInfo(std::uint32_t width, std::uint32_t height, std::uint8_t levels) {
    MG3ImageInfo::Fields f;
    f.width = width;
    f.height = height;
    f.levels = levels;
    f.blockSize = 64;
    f.bands = 3;
    f.planeCount = 32;
    f.dataType = 5;
    f.sampleMin = 0;
    f.sampleMax = 255;
    f.colourType = 10;
    f.transformType = 10;
    return MG3ImageInfo(f);
}

// Samples fall in 1 to 255 and are never 0, so a 0 in the scene marks a pixel nothing wrote; for
// example x 1, y 2, band 0, level 0 gives 3 + 10 = 13, then 13 % 255 + 1 = 14.
std::uint8_t sampleAt(std::int64_t x, std::int64_t y, unsigned band, std::int32_t level) {
    return static_cast<std::uint8_t>((x * 3 + y * 5 + band * 70 + level * 11) % 255 + 1);
}

// Each level halves the size, rounding up: 90 becomes 45 at level 1 and 23 at level 2.
std::uint32_t sizeAt(std::uint32_t n, std::int32_t level) {
    for (std::int32_t i = 0; i < level; ++i)
        n = (n + 1) / 2;
    return n;
}

// An 8-bit RGB image of computed samples, delivered in strips of its own
// height when ownRows is set.
class FakeDecoder final : public MG3Decoder {
public:
    // The misbehaviour injected into the fake; none gives a well-behaved decoder.
    enum class Fault { none, sceneAtLevel, wrongWidth, shortBytes, interrupt };

    FakeDecoder(std::uint32_t width, std::uint32_t height, std::int32_t levels)
        : width_(width), height_(height), levels_(levels) {}

    Fault fault = Fault::none;
    int faultStatus = MG3Status::unexpected;
    // Rows the fake puts in each strip; 0 makes it use stripHeight(), the height the region
    // decoder asked for.
    std::int32_t ownRows = 0;
    // Call counters, read by tests to check how often a scene was set and that endDecode still ran
    // after a failure.
    int setScenes = 0, begins = 0, ends = 0;
    MG3Rectangle lastScene{};
    MG3InterruptAdapter* interrupt = nullptr;

    int setProgressAdapter(MG3ProgressAdapter*) override { return 0; }
    int setInterruptAdapter(MG3InterruptAdapter* adapter) override {
        interrupt = adapter;
        return 0;
    }
    // A level-0 rectangle is converted by halving the size up to its last pixel and keeping its
    // start; for example x1 = 39 at level 1 gives sizeAt(40, 1) - 1 = 19.
    int sceneAtLevel(const MG3Rectangle& r, std::int32_t level, MG3Rectangle& out) override {
        if (fault == Fault::sceneAtLevel)
            return faultStatus;
        out = {r.x0, r.y0, std::int32_t(sizeAt(std::uint32_t(r.x1) + 1, level)) - 1,
               std::int32_t(sizeAt(std::uint32_t(r.y1) + 1, level)) - 1};
        return 0;
    }
    int setScene(const MG3Rectangle& scene, std::int32_t level) override {
        ++setScenes;
        lastScene = scene_ = scene;
        level_ = level;
        // Levels outside 0 to levels_ are refused with notFound, although the scene and level are
        // still recorded.
        return level < 0 || level > levels_ ? MG3Status::notFound : 0;
    }
    void getScene(MG3Rectangle& scene, std::int32_t& level) const override {
        scene = scene_;
        level = level_;
    }
    int beginDecode() override {
        ++begins;
        const std::int32_t w = std::int32_t(sizeAt(width_, level_)),
                           h = std::int32_t(sizeAt(height_, level_));
        // The scene is clipped to the image at the current level; a region wholly outside leaves
        // the clip empty and beginDecode fails with notFound.
        rect_ = {std::max(0, scene_.x0), std::max(0, scene_.y0), std::min(w - 1, scene_.x1),
                 std::min(h - 1, scene_.y1)};
        if (rect_.x1 < rect_.x0 || rect_.y1 < rect_.y0)
            return MG3Status::notFound;
        next_ = rect_.y0;
        return 0;
    }
    bool hasMoreStrips() override { return next_ <= rect_.y1; }
    int decodeNextStrip(MG3Rectangle& strip, const std::uint8_t*& samples,
                        std::size_t& bytes) override {
        // The interrupt fault polls the adapter passed to setInterruptAdapter and interrupts only
        // when check() returns non-zero.
        if (fault == Fault::interrupt && interrupt != nullptr && interrupt->check() != 0)
            return MG3Status::interrupted;
        const std::int32_t rows = ownRows > 0 ? ownRows : stripHeight();
        // Each strip spans the clipped columns, and the last strip is cut short at the clip's
        // bottom row.
        strip = {rect_.x0, next_, rect_.x1, std::min(rect_.y1, next_ + rows - 1)};
        next_ = strip.y1 + 1;
        const std::size_t width = std::size_t(strip.x1 - strip.x0 + 1);
        // Exactly the strip's bytes: reading past them is caught.
        buffer_.assign(width * std::size_t(strip.y1 - strip.y0 + 1) * 3, 0);
        // Samples are band-interleaved per pixel and computed from coordinates at the current
        // level, so the test can recompute every expected value.
        for (std::int32_t y = strip.y0; y <= strip.y1; ++y)
            for (std::int32_t x = strip.x0; x <= strip.x1; ++x)
                for (unsigned b = 0; b < 3; ++b)
                    buffer_[(std::size_t(y - strip.y0) * width + std::size_t(x - strip.x0)) * 3 +
                            b] = sampleAt(x, y, b, level_);
        bytes = buffer_.size();
        // wrongWidth claims one more column than the bytes hold, and shortBytes reports one byte
        // fewer than the strip needs; either way the strip's description and its byte count
        // disagree.
        if (fault == Fault::wrongWidth)
            strip.x1 += 1;
        if (fault == Fault::shortBytes)
            bytes -= 1;
        samples = buffer_.data();
        return 0;
    }
    int endDecode() override {
        ++ends;
        return 0;
    }
    std::int32_t getWidth() const override { return std::int32_t(width_); }
    std::int32_t getHeight() const override { return std::int32_t(height_); }
    std::int32_t getNumLevels() const override { return levels_; }
    std::int32_t getNumBands() const override { return 3; }
    std::uint32_t getBytesPerSample() const override { return 1; }
    bool hasGeoreference() const override { return false; }
    double getXResolution() const override { return 1; }
    double getYResolution() const override { return 1; }
    double getXOrigin() const override { return 0; }
    double getYOrigin() const override { return 0; }
    double getXEnd() const override { return 0; }
    double getYEnd() const override { return 0; }
    double getReaderValue1() const override { return 0; }
    double getReaderValue2() const override { return 0; }
    bool hasNoDataPixel() const override { return false; }
    std::vector<std::uint8_t> getNoDataPixel() const override { return {}; }
    bool hasBackgroundPixel() const override { return false; }
    std::vector<std::uint8_t> getBackgroundPixel() const override { return {}; }

private:
    std::uint32_t width_, height_;
    std::int32_t levels_;
    // scene_ is the rectangle asked for, rect_ that rectangle clipped to the image, and next_ the
    // first row of the next strip.
    MG3Rectangle scene_{}, rect_{};
    std::int32_t level_ = 0;
    std::int32_t next_ = 0;
    std::vector<std::uint8_t> buffer_;
};

class Callbacks final : public QM_ProcessCallbacks {
public:
    void progress(float) override {}
    bool isInterrupted() override { return interrupted; }
    bool interrupted = false;
};

// The region decoder takes ownership of the fake; fake stays a non-owning pointer, valid for as
// long as decoder lives.
struct Fixture {
    Fixture(std::uint32_t width, std::uint32_t height, std::int32_t levels)
        : info(rgbInfo(width, height, std::uint8_t(levels))) {
        auto owned = std::make_unique<FakeDecoder>(width, height, levels);
        // The raw pointer is taken before ownership moves, because afterwards owned is empty.
        fake = owned.get();
        decoder = std::make_unique<MG3RegionDecoder>(std::move(owned), info);
    }

    // The navigator's steps; the scene is the region's size.
    void decode(std::int32_t level, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                SceneBuffer& scene) {
        // The navigator's order of calls: level and region, then the scene's size and beginDecode,
        // then initialize and decode; on any exception finish and the scene's endDecode still run
        // before the exception is rethrown.
        decoder->setLevel(level);
        // The region is inclusive, so w columns starting at x end at x + w - 1.
        decoder->setRegion(
            SupportRectangle(SupportPoint(x, y, 0), SupportPoint(x + w - 1, y + h - 1, 0)));
        scene.setRegionSize(Dimensions(w, h));
        scene.beginDecode();
        try {
            decoder->initialize();
            decoder->decode(scene);
        } catch (...) {
            decoder->finish();
            scene.endDecode();
            throw;
        }
        decoder->finish();
        scene.endDecode();
    }

    MG3ImageInfo info;
    FakeDecoder* fake;
    std::unique_ptr<MG3RegionDecoder> decoder;
};

PixelLayout rgb8() {
    return PixelLayout(PixelLayout::pixelInterleaved, ColorSpace(ColorSpace::rgb),
                       SampleType::uint8);
}

// The scene's pixels against the image's at (level coordinates) x0 + column,
// y0 + row, magnified by 2^k; pixels outside the image must stay 0.
void expectScene(const SceneBuffer& scene, std::int32_t x0, std::int32_t y0, std::int32_t level,
                 unsigned k, std::uint32_t width, std::uint32_t height, const std::string& what) {
    // Image size at the level, scaled by 2^k; negative levels sample level 0, and a scene pixel
    // maps back to its source pixel by shifting right by k, so with k = 1 the image x 5 reads
    // source pixel 2.
    const std::int64_t w = std::int64_t(sizeAt(width, std::max(level, 0))) << k;
    const std::int64_t h = std::int64_t(sizeAt(height, std::max(level, 0))) << k;
    int wrong = 0;
    for (std::int64_t row = 0; row < scene.region().height(); ++row)
        for (std::int64_t column = 0; column < scene.region().width(); ++column) {
            const std::int64_t x = x0 + column, y = y0 + row;
            const bool inside = x >= 0 && y >= 0 && x < w && y < h;
            for (unsigned b = 0; b < 3; ++b) {
                const std::uint8_t want =
                    inside ? sampleAt(x >> k, y >> k, b, std::max(level, 0)) : 0;
                // wrong counts every mismatch, but only the first three are reported.
                if (scene.pixelAddress(column, row)[b] != want && ++wrong < 4)
                    ADD_FAILURE() << what << ": pixel " << column << "," << row << " band " << b;
            }
        }
    EXPECT_EQ(wrong, 0) << what;
}

class MG3RegionDecoderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerColorTransformers(); }
};

TEST_F(MG3RegionDecoderTest, SceneStripsOfAnyHeightTakeTheRowsOfEveryDecoderStrip) {
    struct Case {
        std::int32_t sceneRows, decoderRows;
        std::int32_t x, y, w, h, level;
    };
    // Scene strips taller, shorter and one row high against decoder strips of other heights, and
    // regions starting before the image or reaching past its 90 x 300 pixels; a decoder height of
    // 0 makes the fake follow the region decoder's strip height.
    const Case cases[] = {
        {128, 16, 0, 0, 90, 300, 0},  {20, 16, 0, 0, 90, 300, 0},
        {16, 20, 3, 7, 60, 200, 0},   {1, 7, 5, 0, 20, 33, 1},
        {7, 1, 0, 2, 45, 70, 1},      {128, 16, -10, -13, 120, 140, 0},
        {20, 16, 10, -5, 100, 60, 2}, {13, 0, -4, -30, 40, 200, 0},
        {128, 5, 0, 0, 23, 75, 2},
    };
    for (const Case& c : cases) {
        const std::string what = "scene " + std::to_string(c.sceneRows) + " decoder " +
                                 std::to_string(c.decoderRows) + " at " + std::to_string(c.x) +
                                 "," + std::to_string(c.y) + " level " + std::to_string(c.level);
        Fixture f(90, 300, 3);
        f.fake->ownRows = c.decoderRows;
        SceneBuffer scene(rgb8());
        scene.setRowsPerStrip(c.sceneRows);
        try {
            f.decode(c.level, c.x, c.y, c.w, c.h, scene);
        } catch (const Exception& e) {
            ADD_FAILURE() << what << ": " << (e.text() ? e.text() : "");
            continue;
        }
        expectScene(scene, c.x, c.y, c.level, 0, 90, 300, what);
        // Exactly one endDecode reaches the fake per decode.
        EXPECT_EQ(f.fake->ends, 1) << what;
    }
}

TEST_F(MG3RegionDecoderTest, NegativeLevelsRepeatLevelZero) {
    struct Case {
        std::int32_t level, x, y, w, h, rows;
    };
    const Case cases[] = {
        {-1, 0, 0, 46, 60, 16},  {-2, -5, 3, 100, 130, 128}, {-3, 100, 150, 90, 20, 7},
        {-1, 40, 55, 20, 20, 1}, {-40, 0, 0, 9, 9, 4},
    };
    for (const Case& c : cases) {
        const std::string what = "level " + std::to_string(c.level) + " at " + std::to_string(c.x) +
                                 "," + std::to_string(c.y);
        Fixture f(23, 30, 2);
        // Five-row decoder strips match none of the scene strip heights.
        f.fake->ownRows = 5;
        SceneBuffer scene(rgb8());
        scene.setRowsPerStrip(c.rows);
        f.decode(c.level, c.x, c.y, c.w, c.h, scene);
        // Level -n magnifies level 0 by 2^n, so at level -2 each source pixel fills a 4 x 4 block
        // of the scene.
        expectScene(scene, c.x, c.y, c.level, unsigned(-c.level), 23, 30, what);
        // Level 0 is what the decoder was asked for.
        MG3Rectangle asked;
        std::int32_t level = -1;
        f.fake->getScene(asked, level);
        EXPECT_EQ(level, 0) << what;
    }
}

std::string textOfStatus(int status) {
    try {
        throwStatus(status);
    } catch (const Exception& e) {
        return e.text() ? e.text() : "";
    }
    return "";
}

// The Interrupt handler comes first, so an interrupt is reported as "interrupt" and any other
// exception by its text; success gives an empty string.
std::string failureOf(Fixture& f, std::int32_t level, std::int32_t x, std::int32_t y,
                      std::int32_t w, std::int32_t h, std::int32_t rows = 16) {
    SceneBuffer scene(rgb8());
    scene.setRowsPerStrip(rows);
    try {
        f.decode(level, x, y, w, h, scene);
    } catch (const Interrupt&) {
        return "interrupt";
    } catch (const Exception& e) {
        return e.text() ? e.text() : "";
    }
    return "";
}

TEST_F(MG3RegionDecoderTest, FailuresEndTheDecodeWithTheirStatus) {
    {
        SCOPED_TRACE("region wholly outside");
        Fixture f(40, 30, 2);
        // At level 0, x 50 starts past the image's width of 40; at level 1 the region -30 to -21
        // ends before the image starts.
        EXPECT_EQ(failureOf(f, 0, 50, 0, 10, 10), textOfStatus(MG3Status::notFound));
        EXPECT_EQ(failureOf(f, 1, -30, -30, 10, 10), textOfStatus(MG3Status::notFound));
        // After a failed decode the clipped region is left empty.
        EXPECT_TRUE(f.decoder->clippedRegion().isEmpty());
    }
    {
        SCOPED_TRACE("a failing conversion does not reuse the last region");
        Fixture f(40, 30, 2);
        EXPECT_EQ(failureOf(f, 0, 0, 0, 20, 20), "");
        EXPECT_EQ(f.decoder->clippedRegion().width(), 20);
        f.fake->fault = FakeDecoder::Fault::sceneAtLevel;
        f.fake->faultStatus = MG3Status::unexpected;
        // Making the level conversion fail must not leave the last good 20-wide region in place.
        EXPECT_EQ(failureOf(f, 1, 5, 5, 10, 10), textOfStatus(MG3Status::unexpected));
        EXPECT_TRUE(f.decoder->clippedRegion().isEmpty());
        // The failing conversion stops before setScene, so only the first decode reached the
        // fake's setScene.
        EXPECT_EQ(f.fake->setScenes, 1);
    }
    {
        SCOPED_TRACE("strip height the decoder cannot take");
        Fixture f(40, 30, 2);
        SceneBuffer scene(rgb8());
        // Zero rows per strip fails in decode with notFound before the fake's beginDecode is ever
        // called.
        scene.setRowsPerStrip(0);
        f.decoder->setRegion(SupportRectangle(SupportPoint(0, 0, 0), SupportPoint(9, 9, 0)));
        f.decoder->initialize();
        try {
            f.decoder->decode(scene);
            ADD_FAILURE() << "decoded";
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.text()), textOfStatus(MG3Status::notFound));
        }
        EXPECT_EQ(f.fake->begins, 0);
    }
    {
        SCOPED_TRACE("interrupted");
        Fixture f(40, 30, 2);
        f.fake->fault = FakeDecoder::Fault::interrupt;
        // CountedPointer takes ownership of the new object; the test keeps the raw pointer to flip
        // the flag, valid while the decoder holds the callbacks.
        auto* callbacks = new Callbacks;
        callbacks->interrupted = true;
        f.decoder->setCallbacks(CountedPointer<QM_ProcessCallbacks>(callbacks));
        EXPECT_EQ(failureOf(f, 0, 0, 0, 40, 30), "interrupt");
        EXPECT_EQ(f.fake->ends, 1); // the decode still ended
        // Clearing the flag lets the next decode on the same fixture succeed, so an interrupt does
        // not outlast its decode.
        callbacks->interrupted = false;
        EXPECT_EQ(failureOf(f, 0, 0, 0, 40, 30), "");
    }
    {
        SCOPED_TRACE("no callbacks");
        Fixture f(40, 30, 2);
        f.decoder->setCallbacks(CountedPointer<QM_ProcessCallbacks>());
        // Null callbacks are refused at initialize with NullPointerException, before any decode.
        EXPECT_THROW(f.decoder->initialize(), NullPointerException);
    }
}

TEST_F(MG3RegionDecoderTest, StripsTheDecoderDescribesWronglyAreNeverRead) {
    // Whichever way a strip's description is wrong, the decode fails with unexpected and the
    // fake's endDecode still runs once.
    for (const auto fault : {FakeDecoder::Fault::wrongWidth, FakeDecoder::Fault::shortBytes}) {
        Fixture f(40, 30, 2);
        f.fake->fault = fault;
        EXPECT_EQ(failureOf(f, 0, 0, 0, 40, 30), textOfStatus(MG3Status::unexpected));
        EXPECT_EQ(f.fake->ends, 1);
    }
}

TEST_F(MG3RegionDecoderTest, TheScenesDynamicRangeIsSetOnlyWhenTheCallerLeftItOpen) {
    Fixture f(40, 30, 2);
    SceneBuffer open(rgb8());
    f.decode(0, 0, 0, 10, 10, open);
    // A scene whose range the caller left open gets window 256 and level 128 for the 0 to 255
    // sample range.
    EXPECT_EQ(open.sourceWindow(), 256.0f);
    EXPECT_EQ(open.sourceLevel(), 128.0f);
    SceneBuffer set(rgb8());
    set.setSourceWindow(100);
    set.setSourceLevel(60);
    // Values the caller set beforehand are left as they were.
    f.decode(0, 0, 0, 10, 10, set);
    EXPECT_EQ(set.sourceWindow(), 100.0f);
    EXPECT_EQ(set.sourceLevel(), 60.0f);
}

TEST(MG3OutputLayout, ColourTypeBandsAndSampleSize) {
    struct Case {
        std::int32_t colourType;
        std::uint16_t bands;
        std::int32_t dataType;
        std::int32_t colorSpace, sampleType, bits;
    };
    // Data type 5 gives 8-bit and 7 gives 16-bit samples; colour type 5 is multispectral with six
    // bands as with two, and every layout comes out pixel-interleaved with the header's band
    // count.
    const Case cases[] = {
        {1, 1, 5, ColorSpace::grayscale, SampleType::uint8, 8},
        {10, 3, 7, ColorSpace::rgb, SampleType::uint16, 16},
        {11, 4, 5, ColorSpace::cmyk, SampleType::uint8, 8},
        {5, 6, 7, ColorSpace::multispectral, SampleType::uint16, 16},
        {5, 2, 5, ColorSpace::multispectral, SampleType::uint8, 8},
        {12, 4, 5, ColorSpace::rgbk, SampleType::uint8, 8},
    };
    for (const Case& c : cases) {
        MG3ImageInfo::Fields f;
        f.width = f.height = 8;
        f.blockSize = 8;
        f.bands = c.bands;
        f.dataType = c.dataType;
        f.colourType = c.colourType;
        const PixelLayout layout = mg3OutputLayout(MG3ImageInfo(f));
        EXPECT_EQ(layout.colorSpace().code(), c.colorSpace) << c.colourType;
        EXPECT_EQ(layout.bandCount(), c.bands) << c.colourType;
        EXPECT_EQ(layout.sampleType(), c.sampleType) << c.colourType;
        EXPECT_EQ(layout.bitsPerSample(), c.bits) << c.colourType;
        EXPECT_EQ(layout.organisation(), PixelLayout::pixelInterleaved);
    }
}

} // namespace
