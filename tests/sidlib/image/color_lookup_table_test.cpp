/*
 * Tests ColorLookupTable, a palette of entries in one colour space and sample type, and its
 * nearestEntry search by squared distance. A table is built from a flat sample array with three
 * samples per RGB entry, or left zeroed when the array is null and filled later with setEntry. The
 * tests cover ties, distances too large for 32 bits, empty tables, refused sample types and
 * copies.
 */
#include "qm_colorLookupTable.h"
#include "qm_exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace Quillmark {
namespace {

const ColorSpace rgb(ColorSpace::rgb);

// The entry count is samples.size() / 3, so the vectors here always hold whole RGB entries.
template <typename T> ColorLookupTable tableOf(int32_t sampleType, const std::vector<T>& samples) {
    return ColorLookupTable(rgb, int32_t(samples.size() / 3), sampleType, samples.data());
}

TEST(ColorLookupTable, NearestEntryFirstOfEqualMinimaWins) {
    const auto table = tableOf<uint8_t>(SampleType::uint8, {0, 0, 0, 10, 10, 10, 10, 10, 10});
    const struct {
        std::vector<uint8_t> pixel;
        int32_t expected;
    } cases[] = {
        {{9, 9, 9}, 1}, {{10, 10, 10}, 1}, {{5, 5, 5}, 0}, {{6, 5, 5}, 1}, {{255, 255, 255}, 1}};
    // Entries 1 and 2 are equal, so a pixel nearest to them answers 1. For 5,5,5 both entry 0 and
    // entry 1 are 75 away, and the first, 0, wins. For 6,5,5 entry 0 is 36+25+25=86 away and entry
    // 1 is 16+25+25=66, so 1 wins.
    for (const auto& c : cases)
        EXPECT_EQ(table.nearestEntry(c.pixel.data()), c.expected)
            << int(c.pixel[0]) << "," << int(c.pixel[1]) << "," << int(c.pixel[2]);
}

TEST(ColorLookupTable, WidePalettesFindEntriesFarAway) {
    // Every squared distance here is beyond 2^31.
    const auto words = tableOf<uint16_t>(SampleType::uint16, {0, 0, 0, 20000, 20000, 20000});
    const uint16_t white[] = {65535, 65535, 65535};
    // White is 3·45535², about 6.2e9, from entry 1, against 3·65535², about 1.3e10, from entry 0.
    EXPECT_EQ(words.nearestEntry(white), 1);
    const uint16_t black[] = {0, 0, 1};
    EXPECT_EQ(words.nearestEntry(black), 0);

    const auto reals = tableOf<float>(SampleType::float32, {-1e6f, 0, 0, 1e5f, 1e5f, 1e5f});
    const float far[] = {2e5f, 2e5f, 2e5f};
    EXPECT_EQ(reals.nearestEntry(far), 1);
    const float negative[] = {-2e6f, 0, 0};
    EXPECT_EQ(reals.nearestEntry(negative), 0);
}

TEST(ColorLookupTable, EmptyTableFindsNothing) {
    const uint8_t pixel[] = {1, 2, 3};
    EXPECT_EQ(ColorLookupTable().nearestEntry(pixel), -1);
    // A default table and a table of zero entries both answer -1 for any pixel.
    EXPECT_EQ(ColorLookupTable(rgb, 0, SampleType::uint8, nullptr).nearestEntry(pixel), -1);
    EXPECT_FALSE(ColorLookupTable().hasEntries());
}

TEST(ColorLookupTable, OnlyByteWordAndFloatSamplesAreAccepted) {
    // Only uint8, uint16 and float32 samples are accepted; each other type throws with this text,
    // and a negative entry count throws InvalidArgumentException.
    for (const int32_t sampleType : {SampleType::int32, SampleType::float64, 3}) {
        try {
            ColorLookupTable(rgb, 2, sampleType, nullptr);
            ADD_FAILURE() << sampleType;
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.text()), "[4][2392]Illegal sample type.");
        }
    }
    EXPECT_THROW(ColorLookupTable(rgb, -1, SampleType::uint8, nullptr), InvalidArgumentException);
}

TEST(ColorLookupTable, SetEntryCopiesOnePixelIntoTheTable) {
    // A null sample array still creates the two entries.
    ColorLookupTable table(rgb, 2, SampleType::uint16, nullptr);
    EXPECT_TRUE(table.hasEntries());
    const uint16_t samples[] = {100, 200, 300};
    table.setEntry(1, PixelValue(samples, PixelLayout(0, rgb, SampleType::uint16), 0, 0));
    uint16_t entry[3];
    std::memcpy(entry, table.entry(1), sizeof entry);
    EXPECT_EQ(std::vector<uint16_t>(entry, entry + 3), (std::vector<uint16_t>{100, 200, 300}));
    EXPECT_EQ(table.nearestEntry(samples), 1);
    // Indices outside 0 to entryCount - 1 give nullptr from entry.
    EXPECT_EQ(table.entry(2), nullptr);
    EXPECT_EQ(table.entry(-1), nullptr);
}

TEST(ColorLookupTable, SetEntryChecksIndexAndPixel) {
    ColorLookupTable table(rgb, 2, SampleType::uint16, nullptr);
    const PixelValue pixel(PixelLayout(0, rgb, SampleType::uint16));
    // setEntry refuses indices outside the table, and also a pixel built on the default layout.
    EXPECT_THROW(table.setEntry(2, pixel), InvalidArgumentException);
    EXPECT_THROW(table.setEntry(-1, pixel), InvalidArgumentException);
    EXPECT_THROW(table.setEntry(0, PixelValue(PixelLayout())), InvalidArgumentException);
}

TEST(ColorLookupTable, CopiesSearchTheirOwnEntries) {
    ColorLookupTable copy;
    {
        const auto original = tableOf<float>(SampleType::float32, {0, 0, 0, 1, 1, 1});
        // The original goes out of scope before the search, so the copy must hold its own entries
        // and layout.
        copy = original;
    }
    const float pixel[] = {0.9f, 0.9f, 0.9f};
    EXPECT_EQ(copy.nearestEntry(pixel), 1);
    EXPECT_EQ(copy.layout().sampleType(), SampleType::float32);
    EXPECT_EQ(copy.entryCount(), 2);
}

} // namespace
} // namespace Quillmark
