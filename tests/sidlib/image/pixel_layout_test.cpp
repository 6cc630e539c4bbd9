/*
 * Tests PixelLayout, the description of how pixel samples are stored: organisation, colour space,
 * sample type with its byte and bit width, band count, row alignment, and the band map that picks
 * a stored band for each colour space band.
 */
#include "qm_pixelLayout.h"

#include <gtest/gtest.h>

#include <vector>

namespace Quillmark {
namespace {

using BandMap = std::vector<int32_t>;

TEST(PixelLayout, DefaultIsInterleavedEightBitRgb) {
    const PixelLayout layout;
    EXPECT_EQ(layout.organisation(), 0);
    EXPECT_EQ(layout.colorSpace(), ColorSpace(ColorSpace::rgb));
    EXPECT_EQ(layout.bitsPerSample(), 8);
    EXPECT_EQ(layout.bandCount(), 3);
    EXPECT_EQ(layout.rowAlignment(), 1);
    EXPECT_EQ(layout.bandMap(), (BandMap{0, 1, 2}));
    EXPECT_EQ(layout.sampleType(), SampleType::uint8);
}

TEST(PixelLayout, SampleTypeGivesWidthAndBits) {
    const struct {
        int32_t sampleType, bytes;
    } cases[] = {{0, 1}, {1, 2}, {2, 4}, {10, 4}, {11, 8}, {3, 0}, {-1, 0}};
    // Sample types 0, 1, 2, 10 and 11 are 1, 2, 4, 4 and 8 bytes wide, while 3 and -1 have no
    // width; the band count 4 comes from CMYK for every type.
    for (const auto& c : cases) {
        const PixelLayout layout(1, ColorSpace(ColorSpace::cmyk), c.sampleType);
        EXPECT_EQ(layout.bytesPerSample(), c.bytes) << c.sampleType;
        EXPECT_EQ(layout.bitsPerSample(), 8 * c.bytes) << c.sampleType;
        EXPECT_EQ(layout.bandCount(), 4);
        EXPECT_EQ(layout.organisation(), 1);
        EXPECT_EQ(layout.bandMap(), (BandMap{0, 1, 2, 3}));
    }
}

TEST(PixelLayout, ColorSpaceChangeAdjustsBandsAndResetsTheMap) {
    const struct {
        const char* what;
        int32_t bands, newSpace, expectedBands;
        BandMap expectedMap;
    } cases[] = {
        {"RGB to Grayscale", 3, ColorSpace::grayscale, 1, {0}},
        {"4 bands given RGB", 4, ColorSpace::rgb, 4, {0, 1, 2}},
        {"1 band given CMYK", 1, ColorSpace::cmyk, 4, {0, 1, 2, 3}},
        {"5 bands given Grayscale", 5, ColorSpace::grayscale, 1, {0}},
        {"3 bands given Elevation", 3, ColorSpace::elevation, 3, {}},
    };
    for (const auto& c : cases) {
        // Each case starts from default RGB, sets a band count and a swapped map, then changes
        // space. The map returns to the identity over the new space's bands, which is empty for
        // Elevation because it has none, while Elevation keeps the 3 bands set before.
        PixelLayout layout;
        layout.setBandCount(c.bands);
        const int32_t swapped[] = {2, 1, 0};
        layout.setBandMap(swapped);
        layout.setColorSpace(c.newSpace);
        EXPECT_EQ(layout.colorSpace(), ColorSpace(c.newSpace)) << c.what;
        EXPECT_EQ(layout.bandCount(), c.expectedBands) << c.what;
        EXPECT_EQ(layout.bandMap(), c.expectedMap) << c.what;
    }
}

TEST(PixelLayout, BandMapHasOneEntryPerColorSpaceBand) {
    PixelLayout layout;
    layout.setBandCount(4);
    const int32_t map[] = {2, 1, 0, 3};
    // The map is read for the three RGB bands only, so the fourth entry, 3, is ignored; nullptr
    // restores the identity.
    layout.setBandMap(map);
    EXPECT_EQ(layout.bandMap(), (BandMap{2, 1, 0}));
    layout.setBandMap(nullptr);
    EXPECT_EQ(layout.bandMap(), (BandMap{0, 1, 2}));
}

TEST(PixelLayout, RowAlignmentBelowOneActsAsOne) {
    PixelLayout layout;
    layout.setRowAlignment(4);
    EXPECT_EQ(layout.rowAlignment(), 4);
    layout.setRowAlignment(0);
    EXPECT_EQ(layout.rowAlignment(), 1);
}

} // namespace
} // namespace Quillmark
