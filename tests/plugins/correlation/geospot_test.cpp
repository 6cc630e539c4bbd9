// The "Image File" source of GeoSPOT images: the ".hdr" keyword header and
// the ".rep" rotation file beside the image.

#include "correlation_session.h"
#include "file_bytes.h"
#include "text_fixtures.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <filesystem>

namespace {

// Tests how the GeoSPOT "Image File" source reads placement from the ".hdr" keyword header and
// rotation from the ".rep" file, both found by the image's stem. Each test writes the side files
// into a temporary folder beside "scene.bil", then reads through a session that lists sources
// before reading. The tests fix how keys are matched, how each value is turned into record fields,
// which inputs are refused, and that numbers parse the same in any locale. Each case expects
// either 1 with a filled record or 0.
const std::string kHeader = "BYTEORDER M\nLAYOUT BIL\nNROWS 10\nNCOLS 20\nULXMAP 452000.5\n"
                            "ULYMAP 5410000.25\nXDIM 2\nYDIM 4\nMAPUNITS Meters\n";

class GeoSpotTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module_.ready()) << module_.error();
        image_ = folder_.path("scene.bil");
        // The image only has to exist. Its content is never parsed here, so the side files alone
        // decide the result.
        writeFileBytes(image_, "pixels");
    }
    // Returns the read result (1 or 0). When listed is given, it is set to whether the source was
    // offered in the session's list, which the tests expect to agree with the result.
    int read(CorrelationRecord& record, bool* listed = nullptr) {
        return preparedSession(module_.analyzer(), image_, "GeoSPOT")->listThenRead(record, listed);
    }
    // Every test asks for the same request, built from 20 and 10. The 10 is the row count used for
    // originY in the tests below.
    static CorrelationRecord wanted() { return recordRequest("Image File", 20, 10); }

    CorrelationModule module_;
    TempFolder folder_{"corr_geospot"};
    std::string image_;
};

TEST_F(GeoSpotTest, ReadsTheHeader) {
    writeFileBytes(folder_.path("scene.hdr"), kHeader);
    CorrelationRecord record = wanted();
    // Starts from a nonzero rotation to show that a header without a ".rep" file resets it to 0.
    record.rotation = 9;
    bool listed = false;
    ASSERT_EQ(read(record, &listed), 1);
    EXPECT_TRUE(listed);
    // The pixels-per-unit values are reciprocals of the pixel sizes: XDIM 2 gives 0.5 and YDIM 4
    // gives 0.25.
    EXPECT_EQ(record.pixelsPerUnitX, 0.5);
    EXPECT_EQ(record.pixelsPerUnitY, 0.25);
    EXPECT_EQ(record.originX, 452000.5);
    // The origin is moved from the upper edge down by 10 rows of YDIM 4: 5410000.25 - 10 * 4.
    EXPECT_EQ(record.originY, 5410000.25 - 40);
    // MAPUNITS Meters maps to 3. The cases below map feet to 6, inches to 5, and anything else to
    // 0.
    EXPECT_EQ(record.groundUnits, 3);
    EXPECT_EQ(record.scaleX, 1);
    EXPECT_EQ(record.rotation, 0);
}

// Each case gives the header text, the expected result, and, for readable ones, originX and
// groundUnits. Key names match without regard to letter case. All four keys XDIM, YDIM, ULXMAP and
// ULYMAP must carry finite numbers.
TEST_F(GeoSpotTest, KeySearch) {
    const struct {
        const char* name;
        std::string text;
        int read;
        double originX;
        int32_t units;
    } cases[] = {
        {"lower-case keys", "xdim 2\nydim 4\nulxmap 7\nulymap 8\nmapunits feet\n", 1, 7, 6},
        {"CR LF lines and tabs", "XDIM\t2\r\nYDIM  4\r\nULXMAP   7.5\r\nULYMAP 8\r\n", 1, 7.5, 0},
        {"last line without a line feed", "XDIM 2\nYDIM 4\nULYMAP 8\n  ULXMAP 3", 1, 3, 0},
        {"indented key on a middle line", "XDIM 2\nYDIM 4\n ULXMAP 3\nULYMAP 8\n", 0, 0, 0},
        {"prefix match reads after the next character", "XDIMS 9\nYDIM 4\nULXMAP 1\nULYMAP 8\n", 1,
         1, 0},
        {"the first MAPUNITS counts", kHeader + "MAPUNITS inches\n", 1, 452000.5, 3},
        {"inches", "XDIM 1\nYDIM 1\nULXMAP 1\nULYMAP 1\nMapUnits INCHES\n", 1, 1, 5},
        {"unknown units", "XDIM 1\nYDIM 1\nULXMAP 1\nULYMAP 1\nMAPUNITS degrees\n", 1, 1, 0},
        {"a key without its number", "XDIM 1\nYDIM 1\nULXMAP east\nULYMAP 1\n", 0, 0, 0},
        {"a key missing", "XDIM 1\nYDIM 1\nULXMAP 1\n", 0, 0, 0},
        {"plus sign", "XDIM +1\nYDIM 1\nULXMAP +6\nULYMAP 1\n", 1, 6, 0},
        {"not a finite number", "XDIM 1\nYDIM 1e999\nULXMAP 1\nULYMAP 1\n", 0, 0, 0},
        {"text after a zero byte", std::string("XDIM 1\nYDIM 1\nULXMAP 1\n\0ULYMAP 1\n", 33), 0, 0,
         0},
        {"empty", "", 0, 0, 0},
    };
    for (const auto& c : cases) {
        writeFileBytes(folder_.path("scene.hdr"), c.text);
        CorrelationRecord record = wanted();
        bool listed = false;
        // The same file is rewritten each case, so no case depends on one before it.
        EXPECT_EQ(read(record, &listed), c.read) << c.name;
        if (c.read) {
            EXPECT_TRUE(listed) << c.name;
            EXPECT_EQ(record.originX, c.originX) << c.name;
            EXPECT_EQ(record.groundUnits, c.units) << c.name;
        }
    }
}

TEST_F(GeoSpotTest, ZeroPixelSizesBecomeOne) {
    writeFileBytes(folder_.path("scene.hdr"), "XDIM 0\nYDIM 0\nULXMAP 5\nULYMAP 50\n");
    CorrelationRecord record = wanted();
    ASSERT_EQ(read(record), 1);
    EXPECT_EQ(record.pixelsPerUnitX, 1);
    // With no NROWS line, YDIM 0 counts as 1 and the 10 requested rows give 50 - 10.
    EXPECT_EQ(record.originY, 40);
}

TEST_F(GeoSpotTest, Rotation) {
    // The valid header stays in place, so only the ".rep" file varies and every case reads 1.
    writeFileBytes(folder_.path("scene.hdr"), kHeader);
    const struct {
        const char* name;
        std::string rep;
        int read;
        double degrees;
    } cases[] = {
        {"sine", "PIXEL_ROTATION_SIN 0.5\n", 1, 30},
        {"both: the sine counts", "PIXEL_ROTATION_COS 0\nPIXEL_ROTATION_SIN 0.5\n", 1, 30},
        {"cosine", "PIXEL_ROTATION_COS 0.5\n", 1, 60},
        {"neither key", "SOMETHING 1\n", 1, 0},
        {"empty file", "", 1, 0},
        // Values within rounding of +-1 are +-1.
        {"cosine just above 1", "PIXEL_ROTATION_COS 1.0000000001\n", 1, 0},
        {"cosine just below -1", "PIXEL_ROTATION_COS -1.0000000001\n", 1, 180},
        {"sine just above 1", "PIXEL_ROTATION_SIN 1.0000000009\n", 1, 90},
        {"sine just below -1", "PIXEL_ROTATION_SIN -1.0000000005\n", 1, -90},
        // Values clearly outside, or not numbers, leave the placement
        // unrotated.
        {"sine above 1", "PIXEL_ROTATION_SIN 1.5\n", 1, 0},
        {"sine beyond rounding", "PIXEL_ROTATION_SIN 1.00000001\n", 1, 0},
        {"cosine below -1", "PIXEL_ROTATION_COS -1.01\n", 1, 0},
        {"sine not a number", "PIXEL_ROTATION_SIN nan\n", 1, 0},
        {"sine without a value", "PIXEL_ROTATION_SIN\nPIXEL_ROTATION_COS 0.5\n", 1, 0},
    };
    for (const auto& c : cases) {
        writeFileBytes(folder_.path("scene.rep"), c.rep);
        CorrelationRecord record = wanted();
        EXPECT_EQ(read(record), c.read) << c.name;
        if (c.read) {
            EXPECT_NEAR(record.rotation, c.degrees, 1e-12) << c.name;
        }
    }
}

TEST_F(GeoSpotTest, NumbersIgnoreTheLocale) {
    writeFileBytes(folder_.path("scene.hdr"), "XDIM 0.5\nYDIM 0.25\nULXMAP 1.5\nULYMAP 8\n");
    // Saves the current numeric locale so it can be put back afterwards.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no German locale on this machine";
    CorrelationRecord record = wanted();
    const int result = read(record);
    // Restores the locale before any assertion, so a failure cannot leave the comma-decimal locale
    // set for later tests.
    std::setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_EQ(result, 1);
    // XDIM 0.5 read with a decimal point gives 2 pixels per unit. Parsing with the German comma
    // convention would not give this.
    EXPECT_EQ(record.pixelsPerUnitX, 2);
    EXPECT_EQ(record.originX, 1.5);
}

TEST_F(GeoSpotTest, LargeFilesAndOtherLetterCase) {
    std::string large = kHeader;
    // Padding the valid header to 2 MiB makes the header refused on size alone.
    large.resize(2 * 1048576, ' ');
    writeFileBytes(folder_.path("scene.hdr"), large);
    CorrelationRecord record = wanted();
    // Starts at true to show that a refused read clears it.
    bool listed = true;
    EXPECT_EQ(read(record, &listed), 0);
    EXPECT_FALSE(listed);
    // The lower-case header is removed so only "scene.HDR" can be found next.
    std::filesystem::remove(folder_.path("scene.hdr"));
    writeFileBytes(folder_.path("scene.HDR"), kHeader);
    EXPECT_EQ(read(record, &listed), 1);
    EXPECT_TRUE(listed);
}

} // namespace
