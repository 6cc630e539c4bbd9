/*
 * Drives registry-supplied colour transformers through their setters and transform, checking the
 * bytes they write and the exact exception texts they throw. Each test looks up a transformer for
 * a destination and source layout, then sets source, destination, lookup tables or window before
 * converting. Canary-filled destinations show which bytes were left alone. The failure cases also
 * check that a rejected transformer converts normally once its input is corrected.
 */
#include "qm_colorTransformerRegistry.h"
#include "qm_exception.h"

#include "transform_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace Quillmark {
namespace {

using test::canary;
using test::layoutOf;
using Bytes = std::vector<uint8_t>;
using CS = ColorSpace;

// Registers the transformers before each lookup, so any test can run alone; a missing match throws
// here rather than handing a null transformer to the test.
std::unique_ptr<ColorTransformer> transformerFor(const PixelLayout& destination,
                                                 const PixelLayout& source) {
    registerColorTransformers();
    auto transformer = findColorTransformer(destination, source);
    if (!transformer)
        throw std::logic_error("no transformer");
    return transformer;
}

// One rejected setup: configure prepares the transformer with the test's buffers, and expectedText
// is the full text the thrown Exception must carry.
struct FailureCase {
    const char* what;
    std::function<void(ColorTransformer&, Bytes& destination, const Bytes& source)> configure;
    std::string expectedText;
};

// Every failure is thrown before the first pixel is written.
TEST(ColorTransformer, FailuresWriteNothing) {
    const PixelLayout rgb = layoutOf(CS::rgb);
    // 2 x 2 pixels with 6-byte rows fill the 12-byte buffers exactly.
    const Dimensions size(2, 2);
    const std::string tableMismatch =
        "[4][2334]Invalid argument passed to function: [4][2431]Raster "
        "type incompatible with lookup table..";
    const ColorLookupTable rgbTable(ColorSpace(CS::rgb), 2, SampleType::uint8, nullptr);
    const FailureCase cases[] = {
        {"no destination",
         [&](ColorTransformer& t, Bytes&, const Bytes& s) { t.setSource(s.data(), size, 6, rgb); },
         "[4][2004]Null pointer exception"},
        {"no source",
         [&](ColorTransformer& t, Bytes& d, const Bytes&) {
             t.setDestination(d.data(), size, 6, rgb);
         },
         "[4][2004]Null pointer exception"},
        {"source table on a three-band source",
         [&](ColorTransformer& t, Bytes& d, const Bytes& s) {
             t.setSource(s.data(), size, 6, rgb);
             t.setDestination(d.data(), size, 6, rgb);
             t.setSourceLookupTable(rgbTable);
         },
         tableMismatch},
        {"destination table of another colour space",
         [&](ColorTransformer& t, Bytes& d, const Bytes& s) {
             PixelLayout index = layoutOf(CS::grayscale);
             t.setSource(s.data(), size, 6, rgb);
             t.setDestination(d.data(), size, 6, index);
             t.setDestinationLookupTable(rgbTable);
         },
         tableMismatch},
        {"destination table above 256 entries",
         [&](ColorTransformer& t, Bytes& d, const Bytes& s) {
             // A one-band RGB index destination matches the table's colour space, so the 257
             // entries are what the transformer rejects.
             PixelLayout index = rgb;
             index.setBandCount(1);
             t.setSource(s.data(), size, 6, rgb);
             t.setDestination(d.data(), size, 6, index);
             t.setDestinationLookupTable(
                 ColorLookupTable(ColorSpace(CS::rgb), 257, SampleType::uint8, nullptr));
         },
         tableMismatch},
        {"16-bit source for the 8-bit member",
         [&](ColorTransformer& t, Bytes& d, const Bytes& s) {
             t.setSource(s.data(), size, 6, layoutOf(CS::rgb, SampleType::uint16));
             t.setDestination(d.data(), size, 6, rgb);
         },
         "[4][2430]Buffer properties mismatch."},
        {"16-bit destination",
         [&](ColorTransformer& t, Bytes& d, const Bytes& s) {
             t.setSource(s.data(), size, 6, rgb);
             t.setDestination(d.data(), size, 6, layoutOf(CS::rgb, SampleType::uint16));
         },
         "[4][2430]Buffer properties mismatch."},
        {"band map outside the pixel",
         [&](ColorTransformer& t, Bytes& d, const Bytes& s) {
             PixelLayout wild = rgb;
             const int32_t map[] = {0, 1, 7};
             wild.setBandMap(map);
             // The YIQ source keeps the colour spaces right, so only the band offset 7 in the
             // destination is wrong.
             t.setSource(s.data(), size, 6, layoutOf(CS::yiq));
             t.setDestination(d.data(), size, 6, wild);
         },
         "[4][2430]Buffer properties mismatch."},
        {"wrong colour spaces",
         [&](ColorTransformer& t, Bytes& d, const Bytes& s) {
             t.setSource(s.data(), size, 6, layoutOf(CS::grayscale));
             t.setDestination(d.data(), size, 6, rgb);
         },
         "[4][2428]Invalid Colorspace."},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh YIQ-to-RGB transformer per case, so settings from one case never carry into the
        // next.
        auto transformer = transformerFor(layoutOf(CS::rgb), layoutOf(CS::yiq));
        Bytes destination(12, canary);
        const Bytes source(12, 100);
        c.configure(*transformer, destination, source);
        try {
            transformer->transform();
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.text(), c.expectedText);
        }
        EXPECT_EQ(destination, Bytes(12, canary));
    }
}

TEST(ColorTransformer, DefaultConversionRejectsOtherColourSpacesWithoutWriting) {
    // The RGB-to-RGB lookup gives the default conversion, which rejects a CMYK source with a text
    // of its own.
    auto transformer = transformerFor(layoutOf(CS::rgb), layoutOf(CS::rgb));
    Bytes destination(3, canary);
    const Bytes source(4, 1);
    transformer->setSource(source.data(), Dimensions(1, 1), 4, layoutOf(CS::cmyk));
    transformer->setDestination(destination.data(), Dimensions(1, 1), 3, layoutOf(CS::rgb));
    try {
        transformer->transform();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.text(), "[4][2429]Incompatible source and destination colorspace.");
    }
    EXPECT_EQ(destination, Bytes(3, canary));
    // Usable again once the input is corrected.
    transformer->setSource(source.data(), Dimensions(1, 1), 3, layoutOf(CS::rgb));
    // After the source is set again as three-band RGB, the first three of the four 1-bytes copy
    // through unchanged.
    transformer->transform();
    EXPECT_EQ(destination, (Bytes{1, 1, 1}));
}

TEST(ColorTransformer, ConvertsTheOverlapOfBothSizes) {
    const PixelLayout grey = layoutOf(CS::grayscale);
    auto transformer = transformerFor(grey, grey);
    Bytes source(10 * 4);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(i);
    // Source 10 x 4 with 10-byte rows, destination 6 x 8: only the 6 x 4 overlap is converted, so
    // row r, column i receives r * 10 + i (row 2, column 5 gets 25), and rows 4 to 7 keep the
    // canary.
    Bytes destination(6 * 8, canary);
    transformer->setSource(source.data(), Dimensions(10, 4), 10, grey);
    transformer->setDestination(destination.data(), Dimensions(6, 8), 6, grey);
    transformer->transform();
    for (int r = 0; r < 8; ++r)
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(destination[size_t(r * 6 + i)], r < 4 ? uint8_t(r * 10 + i) : canary)
                << r << "," << i;
}

TEST(ColorTransformer, DestinationTableReceivesNearestIndices) {
    // Entries of three bytes each: 0 is black, 1 red, 2 green and 3 red again.
    const uint8_t entries[] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 255, 0, 0};
    const ColorLookupTable table(ColorSpace(CS::rgb), 4, SampleType::uint8, entries);
    PixelLayout index = layoutOf(CS::rgb);
    index.setBandCount(1);
    auto transformer = transformerFor(index, layoutOf(CS::rgb));
    transformer->setDestinationLookupTable(table);
    // (10,10,10) is nearest black, (250,5,0) nearest red and (0,200,30) nearest green.
    const Bytes source = {10, 10, 10, 250, 5, 0, 0, 200, 30, 128, 128, 0};
    EXPECT_EQ(test::convertRow(*transformer, index, layoutOf(CS::rgb), source),
              (Bytes{0, 1, 2, 1})); // the last is as near to 1 as to 2 and 3: the lowest wins
}

TEST(ColorTransformer, SourceTableIndicesBeyondTheTableTakeTheLastEntry) {
    const uint8_t entries[] = {10, 20, 30, 40, 50, 60};
    const ColorLookupTable table(ColorSpace(CS::rgb), 2, SampleType::uint8, entries);
    PixelLayout index = layoutOf(CS::rgb);
    index.setBandCount(1);
    auto transformer = transformerFor(layoutOf(CS::rgb), index);
    transformer->setSourceLookupTable(table);
    // With two entries, index 1 gives (40,50,60), index 0 gives (10,20,30), and 200 falls back to
    // entry 1.
    EXPECT_EQ(test::convertRow(*transformer, layoutOf(CS::rgb), index, Bytes{1, 0, 200}),
              (Bytes{40, 50, 60, 10, 20, 30, 40, 50, 60}));
}

TEST(ColorTransformer, WindowAppliesAfreshOnEveryTransform) {
    const PixelLayout grey = layoutOf(CS::grayscale);
    auto transformer = transformerFor(grey, grey);
    // Without a window, grey bytes pass through unchanged; after setSourceWindow(100), two runs
    // give the same 0 and 253, so the window is not applied on top of an earlier result.
    EXPECT_EQ(test::convertRow(*transformer, grey, grey, Bytes{78, 177}), (Bytes{78, 177}));
    transformer->setSourceWindow(100);
    EXPECT_EQ(test::convertRow(*transformer, grey, grey, Bytes{78, 177}), (Bytes{0, 253}));
    EXPECT_EQ(test::convertRow(*transformer, grey, grey, Bytes{78, 177}), (Bytes{0, 253}));
}

} // namespace
} // namespace Quillmark
