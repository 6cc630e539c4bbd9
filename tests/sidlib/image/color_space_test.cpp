/*
 * Tests ColorSpace, which maps an integer code to a name and a band count, and its comparisons.
 */
#include "qm_colorSpace.h"

#include <gtest/gtest.h>

#include <string>

namespace Quillmark {
namespace {

TEST(ColorSpace, CodesGiveNameAndBands) {
    const struct {
        int32_t code;
        const char* name;
        int32_t bands;
    } cases[] = {
        {0, "RGB", 3},
        {2, "CMYK", 4},
        {3, "Grayscale", 1},
        {4, "RGBK", 4},
        {10, "YIQ", 3},
        {11, "YIQK", 4},
        {2000, "Elevation", 0},
        {3000, "Multispectral", 0},
        {50001, "User Defined", 0},
        {99998, "User Defined", 0},
        {50000, "Unknown", 0},
        {99999, "Unknown", 0},
        {1, "Unknown", 0},
        {5, "Unknown", 0},
        {9, "Unknown", 0},
        {-1, "Unknown", 0},
    };
    // Codes 50001 to 99998 are user defined. The bounds 50000 and 99999, the gaps 1 and 5 to 9,
    // and -1 are Unknown with no bands.
    for (const auto& c : cases) {
        const ColorSpace space(c.code);
        EXPECT_EQ(space.code(), c.code);
        EXPECT_EQ(std::string(space.name()), c.name) << c.code;
        EXPECT_EQ(space.bandCount(), c.bands) << c.code;
    }
}

TEST(ColorSpace, DefaultIsUnknownWithoutBands) {
    const ColorSpace space;
    EXPECT_EQ(space.code(), -1);
    EXPECT_EQ(space.bandCount(), 0);
    // A default space has code -1.
    EXPECT_EQ(space, ColorSpace(-1));
}

TEST(ColorSpace, ComparesCodeAndBands) {
    EXPECT_TRUE(ColorSpace(0).is(ColorSpace::rgb));
    EXPECT_TRUE(ColorSpace(0).isNot(ColorSpace::cmyk));
    EXPECT_EQ(ColorSpace(2), ColorSpace(ColorSpace::cmyk));
    EXPECT_NE(ColorSpace(2), ColorSpace(4));
    // Codes 1 and 5 both name Unknown with no bands, yet they compare unequal, so the code itself
    // takes part in equality.
    EXPECT_NE(ColorSpace(1), ColorSpace(5));
}

} // namespace
} // namespace Quillmark
