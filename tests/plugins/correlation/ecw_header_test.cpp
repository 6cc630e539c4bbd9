// The "ECW Format" source of the georeferencing module over the fake ECW
// decoder library.

#include "correlation_session.h"
#include "fake_ecw_sdk.h"
#include "file_bytes.h"
#include "ncs_test_container.h"
#include "text_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr const char* kEcw = "ECW Format";

class EcwHeaderTest : public ::testing::Test {
protected:
    // Stops the test when the module or the fake decoder library failed to load, then resets the
    // fake so each test starts it afresh.
    void SetUp() override {
        ASSERT_TRUE(module_.ready()) << module_.error();
        ASSERT_TRUE(sdk_.loaded());
        sdk_.reset();
    }
    // Every view the plug-in opens through the fake must be closed by the end of the test,
    // including after decoder failures.
    void TearDown() override { EXPECT_EQ(sdk_.openViews(), 0) << "a view was left open"; }

    std::string container(const std::string& name, const NcsTestImage& image) {
        // Writes the NCS container described by image into the temp folder and returns its path.
        return dir_.write(name, ncsTestContainerBytes(image));
    }

    // Members are built in this order, so sdk_ exists before module_ loads the plug-in, and they
    // are destroyed in reverse.
    EcwSettings settings_;
    FakeEcwSdk sdk_;
    CorrelationModule module_;
    TempFolder dir_{"pwecwgeo"};
};

// A 300 x 100 image with origin (1000, 5000) and the given cell sizes.
NcsTestImage placedImage(double incrementX, double incrementY) {
    NcsTestImage image;
    image.width = 300;
    image.height = 100;
    image.cellIncrementX = incrementX;
    image.cellIncrementY = incrementY;
    image.originX = 1000;
    image.originY = 5000;
    return image;
}

TEST_F(EcwHeaderTest, GivesTheLowerLeftCornerAndPixelsPerUnit) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        double incrementX, incrementY;
        bool read;
        double pixelsPerUnitX, pixelsPerUnitY, originY;
    } cases[] = {
        {"rows running south", 0.5, -2, true, 2, 0.5, 5000 - 2 * 100},
        {"rows running north", 4, 0.25, true, 0.25, 4, 5000 - 25},
        {"zero x increment", 0, -1, false, 0, 0, 0},
        {"zero y increment", 1, 0, false, 0, 0, 0},
        {"non-finite increment", nan, -1, false, 0, 0, 0},
        {"infinite increment", 1, inf, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const std::string image =
            container(std::string(c.name) + ".ecw", placedImage(c.incrementX, c.incrementY));
        auto session = preparedSession(module_.analyzer(), image, "ECW");
        EXPECT_EQ(session->sources(), CorrelationNameList{kEcw}) << c.name;
        CorrelationRecord record = recordRequest(kEcw, 300, 100);
        // These fields are preset to non-default values so the test can see which ones a read
        // resets and which it leaves alone.
        record.scaleX = 7;
        record.groundUnits = GroundUnitsFeet;
        record.rotation = 12;
        record.displayValue = 99;
        // A zero or non-finite increment makes the read refuse, and the record stays as it was
        // given.
        ASSERT_EQ(session->read(record), c.read ? 1 : 0) << c.name;
        if (!c.read) {
            EXPECT_EQ(record.pixelsPerUnitX, 1.0) << c.name << ": record untouched";
            EXPECT_EQ(record.scaleX, 7) << c.name;
            continue;
        }
        EXPECT_DOUBLE_EQ(record.pixelsPerUnitX, c.pixelsPerUnitX) << c.name;
        EXPECT_DOUBLE_EQ(record.pixelsPerUnitY, c.pixelsPerUnitY) << c.name;
        EXPECT_DOUBLE_EQ(record.originX, 1000) << c.name;
        EXPECT_DOUBLE_EQ(record.originY, c.originY) << c.name;
        EXPECT_EQ(record.scaleX, 1.0);
        EXPECT_EQ(record.scaleY, 1.0);
        EXPECT_EQ(record.groundUnits, GroundUnitsNotStated);
        EXPECT_EQ(record.rotation, 0);
        EXPECT_EQ(record.displayValue, 99) << "fields the source does not name stay";
        EXPECT_EQ(record.width, 300u);
    }
}

// A world file beside the ECW image puts "World File" ahead of the ECW source in the list. A text
// file opened as JFIF lists nothing, yet the fake's open must still be called at least once.
TEST_F(EcwHeaderTest, IsTestedForEveryImageAndListedBesideOtherSources) {
    const std::string ecw = container("placed.ecw", placedImage(1, -1));
    writeFileBytes(dir_.path("placed.wld"), correlation_test::worldFileText(1, 0, 0, -1, 0, 0));
    const std::string text = dir_.write("plain.txt", "not an image\n");
    const struct {
        std::string path;
        const char* format;
        CorrelationNameList sources;
    } cases[] = {
        {ecw, "ECW", {"World File", kEcw}},
        {text, "JFIF", {}},
    };
    for (const auto& c : cases) {
        // The fake is reset for each case, so the open count at 392 reflects only this case.
        sdk_.reset();
        auto session = preparedSession(module_.analyzer(), c.path, c.format);
        EXPECT_EQ(session->sources(), c.sources) << c.path;
        EXPECT_GE(sdk_.count(FakeEcwOpen), 1) << c.path << ": the test runs for every format";
        EXPECT_EQ(sdk_.openViews(), 0) << c.path;
    }
}

TEST_F(EcwHeaderTest, ADecoderFailureGivesNoRecordAndLeavesNoView) {
    const std::string image = container("placed.ecw", placedImage(1, -1));
    for (FakeEcwCall call : {FakeEcwOpen, FakeEcwInfo}) {
        auto session = preparedSession(module_.analyzer(), image, "ECW");
        // One failure of the open or the info call is armed before each of the two queries, so
        // both the listing and the read meet a failing call. Each must then answer nothing and
        // leave no view open.
        sdk_.fail(call, 1);
        EXPECT_EQ(session->sources(), CorrelationNameList{}) << call;
        sdk_.fail(call, 1);
        CorrelationRecord record = recordRequest(kEcw, 300, 100);
        EXPECT_EQ(session->read(record), 0) << call;
        EXPECT_EQ(sdk_.openViews(), 0) << call;
    }
}

} // namespace
