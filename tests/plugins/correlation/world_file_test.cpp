/*
 * Tests the world-file support: worldFileTerms builds the six terms from a lower-left corner, two
 * pixel sizes, a rotation in radians and a row count. formatWorldFile turns terms into text made
 * of six right-aligned 37-character lines, or refuses them. parseWorldFile reads the text back and
 * accepts loose input. worldFileGeometry inverts terms plus a row count into pixel sizes, a
 * rotation in degrees and the lower-left corner, and refuses degenerate or mirrored terms. The
 * round-trip tests chain all four, and the last test checks that the process locale changes
 * neither writing nor reading.
 */
#include "text_fixtures.h"
#include "world_file.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

using pw::WorldFileTerms;

// Builds one expected output line: the number right-aligned in 37 columns, then a line feed, 38
// bytes in all; the number must be at most 37 characters.
std::string line37(const char* number) {
    return std::string(37 - std::strlen(number), ' ') + number + "\n";
}

// Six lines of 38 bytes each, so a formatted file is 228 bytes, which is what kWorldFileSize must
// equal.
TEST(WorldFileFormat, UnrotatedOutputsKeepTheirBytes) {
    // Pixel size 2 x 3, lower-left corner (100, 200), 50 rows; then the same
    // image scaled down by 4 (8 x 12 pixels, 12.5 rows).
    const auto full = pw::formatWorldFile(pw::worldFileTerms(100, 200, 2, 3, 0, 50));
    // ASSERT rather than EXPECT, because the next lines dereference the optional.
    ASSERT_TRUE(full);
    // C and F place the centre of the upper-left pixel: C = 100 + 2/2 = 101, F = 200 + 50·3 − 3/2
    // = 348.5, and E is written negative because rows run south.
    EXPECT_EQ(*full, line37("2.00000000000000") + line37("0.00000000000000") +
                         line37("0.00000000000000") + line37("-3.00000000000000") +
                         line37("101.00000000000000") + line37("348.50000000000000"));
    EXPECT_EQ(full->size(), pw::kWorldFileSize);

    // The row count may be fractional: 12.5 rows of 12 keep the 150-unit height, so C = 100 + 8/2
    // = 104 and F = 200 + 150 − 6 = 344.
    const auto scaled = pw::formatWorldFile(pw::worldFileTerms(100, 200, 8, 12, 0, 50 * (1 / 4.0)));
    ASSERT_TRUE(scaled);
    EXPECT_EQ(*scaled, line37("8.00000000000000") + line37("0.00000000000000") +
                           line37("0.00000000000000") + line37("-12.00000000000000") +
                           line37("104.00000000000000") + line37("344.00000000000000"));
}

// A zero is written as one, whatever its sign or whatever rounds to it.
TEST(WorldFileFormat, ZeroTermsCarryNoSign) {
    // −4e-15 rounds to 0 at 14 decimals, and it must come out as "0.00000000000000", not with a
    // minus sign.
    const double tiny = -4e-15; // below the last of the 14 decimals
    const auto text = pw::formatWorldFile({1, -0.0, tiny, -1, -0.0, -0.000000000000004});
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, line37("1.00000000000000") + line37("0.00000000000000") +
                         line37("0.00000000000000") + line37("-1.00000000000000") +
                         line37("0.00000000000000") + line37("0.00000000000000"));
    // A quarter turn's cosine is not quite zero.
    const auto turned = pw::formatWorldFile(pw::worldFileTerms(0, 0, 1, 1, -M_PI / 2, 10));
    ASSERT_TRUE(turned);
    // Searches the whole text, so no term of the turned file may carry a signed zero.
    EXPECT_EQ(turned->find("-0.0"), std::string::npos) << *turned;
    EXPECT_EQ(text->size(), pw::kWorldFileSize);
}

TEST(WorldFileFormat, RefusesWhatTheLayoutCannotHold) {
    // The integer part is 22 digits, so 22 + 1 + 14 = 37 fills the line exactly. A 1e22 needs 38
    // characters, and −1e21 needs 38 with its sign.
    const double big = 1e21; // 22 digits, a point and 14 decimals: 37 characters
    EXPECT_TRUE(pw::formatWorldFile({1, 0, 0, -1, big, 0}));
    for (double bad : {1e22, -1e21, std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()}) {
        // Only the sixth term varies, so a single bad term is enough to refuse the whole file.
        EXPECT_FALSE(pw::formatWorldFile({1, 0, 0, -1, 0, bad})) << bad;
    }
}

// The file needs six numbers, each at the start of its own non-blank line. Leading blanks, a '+',
// CR LF line ends and trailing text are all tolerated. Missing lines or values that are not finite
// make the parse fail.
TEST(WorldFileParse, SixNumbersOneALine) {
    const struct {
        const char* name;
        std::string text;
        bool parses;
        double c; // the fifth number when it parses
    } cases[] = {
        {"plain", "1\n0\n0\n-1\n10.5\n20\n", true, 10.5},
        {"no final line feed", "1\n0\n0\n-1\n10.5\n20", true, 10.5},
        {"CR LF and padding", "  1.0\r\n\t0\r\n0\r\n-1\r\n+10.5\r\n20\r\n", true, 10.5},
        {"blank lines are skipped", "1\n\n0\n   \n0\n-1\n10.5\n\r\n20\n", true, 10.5},
        {"text after a number", "1 x\n0\n0\n-1\n1.05e1 metres\n20\n", true, 10.5},
        {"a seventh line is ignored", "1\n0\n0\n-1\n10.5\n20\nbanana\n", true, 10.5},
        {"five lines", "1\n0\n0\n-1\n10.5\n", false, 0},
        {"empty", "", false, 0},
        {"not a number", "1\n0\nzero\n-1\n10.5\n20\n", false, 0},
        // Localized writers put a decimal comma; a comma before any point
        // on the line is one.
        {"decimal commas", "0,25\n0\n0\n-0,25\n1000,125\n2000,5\n", true, 1000.125},
        {"decimal comma without a digit before it", "1\n0\n0\n-1\n,5\n20\n", true, 0.5},
        {"decimal comma and exponent", "1\n0\n0\n-1\n-1,5e1\n20\n", true, -15},
        {"only the first comma", "1\n0\n0\n-1\n10,5,7\n20\n", true, 10.5},
        {"a point first: the comma ends the number", "1\n0\n0\n-1\n10.5,7\n20\n", true, 10.5},
        {"a comma before a later point", "1\n0\n0\n-1\n10,5 .\n20\n", true, 10.5},
        {"a comma alone", "1\n0\n0\n-1\n,\n20\n", false, 0},
        {"infinite", "1\n0\n0\n-1\ninf\n20\n", false, 0},
        {"not finite", "1\n0\n0\n-1\nnan\n20\n", false, 0},
        {"out of range", "1\n0\n0\n-1\n1e999\n20\n", false, 0},
    };
    for (const auto& c : cases) {
        const auto terms = pw::parseWorldFile(c.text);
        EXPECT_EQ(terms.has_value(), c.parses) << c.name;
        // The has_value check is already made on the line above. This guard only keeps a wrong
        // parse result from dereferencing an empty optional or comparing against a meaningless
        // expected value.
        if (terms && c.parses) {
            EXPECT_EQ(terms->c, c.c) << c.name;
        }
    }
}

// The terms run A, D, B, E, C, F. The column step (A, D) gives pixelSizeX = hypot(A, D) and the
// angle atan2(D, A). The row step (B, E) gives pixelSizeY. For example, the rectangular case gives
// hypot(2cos30°, 2sin30°) = 2 and 30°.
TEST(WorldFileGeometry, PixelSizesAndRotationFromTheTerms) {
    const struct {
        const char* name;
        WorldFileTerms terms;
        double sizeX, sizeY, rotation;
    } cases[] = {
        {"north up", {2, 0, 0, -2, 0, 0}, 2, 2, 0},
        {"quarter turn", {0, 1, 1, 0, 0, 0}, 1, 1, 90},
        {"half turn", {-1, 0, 0, 1, 0, 0}, 1, 1, 180},
        {"three quarters", {0, -1, -1, 0, 0, 0}, 1, 1, 270},
        {"small negative angle",
         {std::cos(-0.1), std::sin(-0.1), std::sin(-0.1), -std::cos(-0.1), 0, 0},
         1,
         1,
         -0.1 * 57.29577951308232},
        // Different sizes along columns and rows, rotated by 30 degrees.
        {"rectangular pixels",
         {2 * std::cos(M_PI / 6), 2 * std::sin(M_PI / 6), 5 * std::sin(M_PI / 6),
          -5 * std::cos(M_PI / 6), 0, 0},
         2,
         5,
         30},
    };
    for (const auto& c : cases) {
        // The row count 10 only moves the origin, so it has no effect on the sizes and the angle
        // checked here.
        const auto geometry = pw::worldFileGeometry(c.terms, 10);
        ASSERT_TRUE(geometry) << c.name;
        EXPECT_NEAR(geometry->pixelSizeX, c.sizeX, 1e-12) << c.name;
        EXPECT_NEAR(geometry->pixelSizeY, c.sizeY, 1e-12) << c.name;
        EXPECT_NEAR(geometry->rotationDegrees, c.rotation, 1e-9) << c.name;
    }
    // The corner lies 1e10 rows of 1e308 away from F, which is beyond the range of a double, so no
    // geometry comes back.
    EXPECT_FALSE(pw::worldFileGeometry({1e308, 0, 0, -1e308, 1e308, 0}, 1e10));
}

// Terms that do not span the plane place no image: a zero pixel size along
// columns or rows, or no x or no y step at all (which GDAL refuses too).
TEST(WorldFileGeometry, DegenerateTermsAreRefused) {
    const struct {
        const char* name;
        WorldFileTerms terms;
        bool degenerate;
    } cases[] = {
        {"all scale terms zero", {0, 0, 0, 0, 1000, 2000}, true},
        {"no column step (A = D = 0)", {0, 0, 0, -1, 1000, 2000}, true},
        {"no row step (B = E = 0)", {1, 0, 0, 0, 1000, 2000}, true},
        {"no x step (A = B = 0)", {0, 1, 0, -1, 1000, 2000}, true},
        {"no y step (D = E = 0)", {1, 0, 1, 0, 1000, 2000}, true},
        {"negative zeros", {-0.0, 0, -0.0, -0.0, 0, 0}, true},
        {"north up", {1, 0, 0, -1, 0, 0}, false},
        {"quarter turn", {0, 1, 1, 0, 0, 0}, false},
        {"tiny but not zero", {1e-300, 0, 0, -1e-300, 0, 0}, false},
    };
    // A check on the product A·E − B·D would underflow to zero for the 1e-300 case and wrongly
    // call it degenerate. Only exactly zero steps count, and a −0.0 counts as zero.
    for (const auto& c : cases) {
        EXPECT_EQ(pw::isDegenerate(c.terms), c.degenerate) << c.name;
        EXPECT_EQ(pw::worldFileGeometry(c.terms, 10).has_value(), !c.degenerate) << c.name;
    }
}

// Pixel sizes and a rotation hold every turn of an image but no mirror
// image of it: mirrored terms give no geometry.
TEST(WorldFileGeometry, MirroredTermsAreRefused) {
    // In every case here the mirrored terms have A·E − B·D > 0, for example rows run north: 1·1 −
    // 0 = 1. The others have −1, for example the half turn: (−1)·1 − 0 = −1.
    const double c30 = std::cos(M_PI / 6), s30 = std::sin(M_PI / 6);
    const struct {
        const char* name;
        WorldFileTerms terms;
        bool mirrored;
    } cases[] = {
        {"rows run north", {1, 0, 0, 1, 0, 0}, true},
        {"columns run west", {-1, 0, 0, -1, 0, 0}, true},
        {"turned by 30 degrees, rows mirrored", {c30, s30, -s30, c30, 0, 0}, true},
        {"turned by 30 degrees", {c30, s30, s30, -c30, 0, 0}, false},
        {"half turn", {-1, 0, 0, 1, 0, 0}, false},
        {"quarter turn", {0, 1, 1, 0, 0, 0}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pw::isMirrored(c.terms), c.mirrored) << c.name;
        EXPECT_EQ(pw::worldFileGeometry(c.terms, 10).has_value(), !c.mirrored) << c.name;
    }
}

// originX = 1000.5 − 0.5 = 1000, and originY = 1999.5 + 0.5 − 100·1 = 1900.
TEST(WorldFileGeometry, LowerLeftCornerIsHalfAPixelOutFromTheCentres) {
    // Centre of the upper-left pixel at (1000.5, 1999.5), 1 x 1 pixels, 100 rows.
    const auto geometry = pw::worldFileGeometry({1, 0, 0, -1, 1000.5, 1999.5}, 100);
    ASSERT_TRUE(geometry);
    EXPECT_DOUBLE_EQ(geometry->originX, 1000);
    EXPECT_DOUBLE_EQ(geometry->originY, 1900);
}

// Write, format, parse and invert: the placement comes back to the file's
// 14 decimals, for rotations about the lower-left corner too.
TEST(WorldFileRoundTrip, ExactForRightAnglesAndThirtyDegrees) {
    // 333° is expected back as −27°, so the check at the end compares the angles modulo 360 with
    // std::remainder.
    for (double degrees : {0.0, 30.0, 90.0, 180.0, 270.0, 333.0}) {
        for (const auto& [sizeX, sizeY] : {std::pair{0.5, 0.5}, std::pair{2.5, 0.75}}) {
            const double height = 480;
            const double x0 = 452310.25, y0 = 5411020.5;
            const auto text = pw::formatWorldFile(
                pw::worldFileTerms(x0, y0, sizeX, sizeY, degrees * 0.017453292519943295, height));
            ASSERT_TRUE(text);
            const auto terms = pw::parseWorldFile(*text);
            ASSERT_TRUE(terms);
            const auto back = pw::worldFileGeometry(*terms, height);
            ASSERT_TRUE(back);
            const auto where = "rotation " + std::to_string(degrees);
            // The origin near 5.4e6 loses digits to the 14 fixed decimals and to double spacing at
            // that size, hence the 1e-8 tolerance against 1e-13 for the sizes.
            EXPECT_NEAR(back->originX, x0, 1e-8) << where;
            EXPECT_NEAR(back->originY, y0, 1e-8) << where;
            EXPECT_NEAR(back->pixelSizeX, sizeX, 1e-13) << where;
            EXPECT_NEAR(back->pixelSizeY, sizeY, 1e-13) << where;
            // Angles come back between -45 and 315 degrees.
            EXPECT_NEAR(std::remainder(back->rotationDegrees - degrees, 360), 0, 1e-11) << where;
        }
    }
}

// A quarter turn maps (x, y) to (−y, x), so C and F are the rotated centre.
TEST(WorldFileRoundTrip, UpperLeftCornerTurnsAboutTheLowerLeftOne) {
    // 10 x 10 pixels of size 1, rotated by 90 degrees about (0, 0): the
    // upper-left pixel's centre moves from (0.5, 9.5) to (-9.5, 0.5).
    const auto terms = pw::worldFileTerms(0, 0, 1, 1, M_PI / 2, 10);
    EXPECT_NEAR(terms.c, -9.5, 1e-12);
    EXPECT_NEAR(terms.f, 0.5, 1e-12);
}

TEST(WorldFileLocale, NumbersIgnoreTheProcessLocale) {
    // Copied into a std::string because the pointer setlocale returns may be overwritten by the
    // next setlocale call.
    const std::string original = std::setlocale(LC_ALL, nullptr);
    // de_DE uses a decimal comma, so number formatting that followed the C locale would write and
    // read commas here.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
    // The −0.0 third term also checks that the signed-zero rule holds under this locale.
    const auto text = pw::formatWorldFile({0.25, 0, -0.0, -0.25, 1000.125, 2000.5});
    const auto terms =
        pw::parseWorldFile(correlation_test::worldFileText(0.25, 0, 0, -0.25, 1000.125, 2000.5));
    // Restored before any ASSERT can return early, so no later test runs under the German locale.
    std::setlocale(LC_ALL, original.c_str());
    ASSERT_TRUE(text);
    // A point in the output shows that the writer ignored the comma locale.
    EXPECT_NE(text->find("1000.12500000000000"), std::string::npos) << *text;
    ASSERT_TRUE(terms);
    EXPECT_EQ(terms->c, 1000.125);
}

} // namespace
