// The "MrSID Format" source of the georeferencing module: the placement in
// a MrSID file's metadata. And the two modules that compile the decoding
// library in, loaded side by side.

#include "correlation_session.h"
#include "file_bytes.h"
#include "module_symbols.h"
#include "reader_session.h"
#include "shell_command.h"
#include "sid_test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <sstream>

namespace {

constexpr const char* kMrSid = "MrSID Format";

class MrSidHeaderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(module_.ready()) << module_.error(); }

    // A 40 x 30 grey generation-3 file with the given metadata entries.
    std::string image(const std::string& name, std::vector<mg3test::MetadataEntry> entries,
                      bool pixels = false) {
        mg3test::Mg3ImageFile file = sidtest::patternImage(40, 30, 1, 1, pixels);
        file.metadata = mg3test::MetadataBlock{};
        file.metadata->entries = std::move(entries);
        return sidtest::writeImage(dir_, name, file);
    }

    CorrelationModule module_;
    TempFolder dir_{"pwsidgeo"};
};

mg3test::MetadataEntry entry(const char* key, std::vector<double> values) {
    return {key, std::move(values)};
}

TEST_F(MrSidHeaderTest, GivesTheLowerLeftCornerFromTheMetadata) {
    const struct {
        const char* name;
        std::vector<mg3test::MetadataEntry> entries;
        double originX, originY, pixelsPerUnitX, pixelsPerUnitY, rotation;
    } cases[] = {
        {"with height",
         {entry("IMAGE::XY_ORIGIN", {1000.5, 2000.5}), entry("IMAGE::X_RESOLUTION", {2}),
          entry("IMAGE::Y_RESOLUTION", {-2}), entry("IMAGE::HEIGHT", {100})},
         1000.5 - 1,
         2000.5 - 99.5 * 2,
         0.5,
         0.5,
         12},
        // The image's own height, 30 rows.
        {"without height",
         {entry("IMAGE::XY_ORIGIN", {1000.5, 2000.5}), entry("IMAGE::X_RESOLUTION", {2}),
          entry("IMAGE::Y_RESOLUTION", {4})},
         1000.5 - 1,
         2000.5 - 29.5 * 4,
         0.5,
         0.25,
         12},
        // Resolutions alone: the origin the caller gave, moved.
        {"no origin",
         {entry("IMAGE::X_RESOLUTION", {0.5}), entry("IMAGE::Y_RESOLUTION", {0.5})},
         10 - 0.25,
         20 - 29.5 * 0.5,
         2,
         2,
         12},
        // A column step (sqrt 3, 1) and a row step (1, -sqrt 3): 30 degrees
        // and 2 units a pixel, placed from the centre of the upper-left pixel.
        {"rotated",
         {entry("IMAGE::XY_ORIGIN", {0, 0}), entry("IMAGE::X_RESOLUTION", {std::sqrt(3.0)}),
          entry("IMAGE::Y_RESOLUTION", {std::sqrt(3.0)}), entry("IMAGE::X_ROTATION", {1}),
          entry("IMAGE::Y_ROTATION", {1}), entry("IMAGE::HEIGHT", {30})},
         -0.5 * std::sqrt(3.0) + 29.5,
         -0.5 - 29.5 * std::sqrt(3.0),
         0.5,
         0.5,
         30},
    };
    for (const auto& c : cases) {
        const std::string path = image(std::string(c.name) + ".sid", c.entries);
        auto session = preparedSession(module_.analyzer(), path, "SID");
        EXPECT_EQ(session->sources(), CorrelationNameList{kMrSid}) << c.name;
        CorrelationRecord record = recordRequest(kMrSid, 40, 30);
        record.originX = 10;
        record.originY = 20;
        record.rotation = 12;
        record.scaleX = 7;
        ASSERT_EQ(session->read(record), 1) << c.name;
        EXPECT_NEAR(record.originX, c.originX, 1e-9) << c.name;
        EXPECT_NEAR(record.originY, c.originY, 1e-9) << c.name;
        EXPECT_NEAR(record.pixelsPerUnitX, c.pixelsPerUnitX, 1e-12) << c.name;
        EXPECT_NEAR(record.pixelsPerUnitY, c.pixelsPerUnitY, 1e-12) << c.name;
        EXPECT_NEAR(record.rotation, c.rotation, 1e-9) << c.name;
        EXPECT_EQ(record.scaleX, 7) << c.name << ": fields without a key stay";
    }
}

// The six numbers of a world file, A D B E C F, for an image turned by
// `degrees` with `size` units a pixel and the upper-left pixel's centre at
// (c, f).
std::vector<double> turnedTerms(double degrees, double size, double c, double f) {
    // Exact zeros at right angles: a 90 degree file has an x resolution of 0.
    const auto exact = [](double value) { return std::fabs(value) < 1e-12 ? 0.0 : value; };
    const double radians = degrees * std::acos(-1.0) / 180;
    const double cosine = exact(std::cos(radians)), sine = exact(std::sin(radians));
    return {size * cosine, size * sine, size * sine, -size * cosine, c, f};
}

std::string worldFileText(const std::vector<double>& terms) {
    std::ostringstream text;
    text.precision(17);
    for (double term : terms)
        text << term << "\n";
    return text.str();
}

// The same six numbers as the file's metadata keys and as a world file
// beside it: both sources place the image alike, whatever its rotation.
TEST_F(MrSidHeaderTest, PlacesRotatedImagesAsTheirWorldFileDoes) {
    for (double degrees : {0.0, 30.0, 90.0, 180.0, 250.0}) {
        const std::vector<double> t = turnedTerms(degrees, 2, 5000, 9000);
        const std::string name = "turned" + std::to_string(int(degrees));
        mg3test::Mg3ImageFile file = sidtest::patternImage(300, 200, 1, 1, false);
        file.metadata = mg3test::MetadataBlock{};
        file.metadata->entries = {
            entry("IMAGE::X_RESOLUTION", {t[0]}),    entry("IMAGE::X_ROTATION", {t[1]}),
            entry("IMAGE::Y_ROTATION", {t[2]}),      entry("IMAGE::Y_RESOLUTION", {t[3]}),
            entry("IMAGE::XY_ORIGIN", {t[4], t[5]}),
        };
        const std::string path = sidtest::writeImage(dir_, name + ".sid", file);
        dir_.write(name + ".wld", worldFileText(t));
        auto session = preparedSession(module_.analyzer(), path, "SID");
        // MrSID metadata is listed only when no other source is.
        EXPECT_EQ(session->sources(), CorrelationNameList{"World File"}) << degrees;
        CorrelationRecord world = recordRequest("World File", 300, 200);
        ASSERT_EQ(session->read(world), 1) << degrees;
        CorrelationRecord record = recordRequest(kMrSid, 300, 200);
        ASSERT_EQ(session->read(record), 1) << degrees;
        EXPECT_NEAR(record.originX, world.originX, 1e-9) << degrees;
        EXPECT_NEAR(record.originY, world.originY, 1e-9) << degrees;
        EXPECT_NEAR(record.pixelsPerUnitX, 0.5, 1e-12) << degrees;
        EXPECT_NEAR(record.pixelsPerUnitY, 0.5, 1e-12) << degrees;
        EXPECT_NEAR(record.rotation, world.rotation, 1e-9) << degrees;
        EXPECT_NEAR(std::remainder(record.rotation - degrees, 360), 0, 1e-9) << degrees;
        if (degrees == 30) {
            // The lower-left corner: 199.5 rows of (1, -sqrt 3) from the
            // upper-left centre, half a column of (sqrt 3, 1) back.
            EXPECT_NEAR(record.originX, 5000 - 0.5 * std::sqrt(3.0) + 199.5, 1e-9);
            EXPECT_NEAR(record.originY, 9000 - 0.5 - 199.5 * std::sqrt(3.0), 1e-9);
        }
    }
}

// The world file beside the image, "name.SDW" or "name.sdw", wins over the
// metadata: six lines replace everything, four the resolutions and the
// rotation terms; an image without georeference keys is placed by it alone.
TEST_F(MrSidHeaderTest, TheWorldFileBesideTheImageWins) {
    const std::vector<mg3test::MetadataEntry> keys = {entry("IMAGE::XY_ORIGIN", {10.5, 20.5}),
                                                      entry("IMAGE::X_RESOLUTION", {1}),
                                                      entry("IMAGE::Y_RESOLUTION", {-1})};
    const struct {
        const char* name;
        bool keys;
        const char* extension;
        std::string world;
        double originX, originY, pixelsPerUnit, rotation;
    } cases[] = {
        {"no world file", true, nullptr, "", 10, 20.5 - 29.5, 1, 0},
        {"six lines", true, "SDW", sidtest::lines({"2.0", "0", "0", "-2.0", "1000.5", "2000.5"}),
         999.5, 2000.5 - 59, 0.5, 0},
        {"six lines, lower case", true, "sdw",
         sidtest::lines({"2.0", "0", "0", "-2.0", "1000.5", "2000.5"}), 999.5, 2000.5 - 59, 0.5, 0},
        {"four lines", true, "SDW", sidtest::lines({"2.0", "0", "0", "-2.0"}), 9.5, 20.5 - 59, 0.5,
         0},
        // Turned half round: the y resolution's sign is the one that keeps
        // the image unmirrored.
        {"six lines, 180 degrees", true, "SDW",
         sidtest::lines({"-2.0", "0", "0", "2.0", "1000.5", "2000.5"}), 1001.5, 2000.5 + 59, 0.5,
         180},
        {"no keys, six lines", false, "SDW",
         sidtest::lines({"2.0", "0", "0", "-2.0", "1000.5", "2000.5"}), 999.5, 2000.5 - 59, 0.5, 0},
    };
    for (const auto& c : cases) {
        const std::string name = std::string(c.name);
        const std::string path =
            image(name + ".sid", c.keys ? keys : std::vector<mg3test::MetadataEntry>{});
        if (c.extension)
            dir_.write(name + "." + c.extension, c.world);
        auto session = preparedSession(module_.analyzer(), path, "SID");
        EXPECT_EQ(session->sources(), CorrelationNameList{kMrSid}) << c.name;
        CorrelationRecord record = recordRequest(kMrSid, 40, 30);
        ASSERT_EQ(session->read(record), 1) << c.name;
        EXPECT_NEAR(record.originX, c.originX, 1e-9) << c.name;
        EXPECT_NEAR(record.originY, c.originY, 1e-9) << c.name;
        EXPECT_NEAR(record.pixelsPerUnitX, c.pixelsPerUnit, 1e-12) << c.name;
        EXPECT_NEAR(record.pixelsPerUnitY, c.pixelsPerUnit, 1e-12) << c.name;
        EXPECT_NEAR(record.rotation, c.rotation, 1e-9) << c.name;
    }
}

TEST_F(MrSidHeaderTest, ListedOnlyForMrSidFilesWithGeoreferenceKeys) {
    const std::string withKeys = image("keys.sid", {entry("IMAGE::X_RESOLUTION", {1})});
    const std::string withoutKeys = image("plain.sid", {entry("IMAGE::HEIGHT", {30})});
    const std::string noMetadata =
        sidtest::writeImage(dir_, "bare.sid", sidtest::patternImage(40, 30, 1, 1, false));
    const std::string zeroResolution =
        image("zero.sid", {entry("IMAGE::XY_ORIGIN", {1, 2}), entry("IMAGE::X_RESOLUTION", {0})});
    const std::string text = dir_.write("msid.txt", "msid but nothing else\n");
    const struct {
        std::string path;
        const char* format;
        CorrelationNameList sources;
        int read;
    } cases[] = {
        {withKeys, "SID", {kMrSid}, 1}, {withoutKeys, "SID", {}, 0},
        {noMetadata, "SID", {}, 0},     {zeroResolution, "SID", {kMrSid}, 0},
        {text, "JFIF", {}, 0},
    };
    for (const auto& c : cases) {
        auto session = preparedSession(module_.analyzer(), c.path, c.format);
        EXPECT_EQ(session->sources(), c.sources) << c.path;
        CorrelationRecord record = recordRequest(kMrSid, 40, 30);
        EXPECT_EQ(session->read(record), c.read) << c.path;
    }
}

// Every dynamic symbol of a module, defined or not, as nm -D lists them.
std::vector<std::string> dynamicSymbols(const std::string& module) {
    std::string output;
    EXPECT_EQ(runCommand("nm -D " + shellQuoted(module) + " 2>/dev/null", &output), 0);
    std::vector<std::string> names;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
        names.push_back(line.substr(line.rfind(' ') + 1));
    return names;
}

TEST_F(MrSidHeaderTest, TheTwoDecodingLibrariesStayInTheirModules) {
    for (const char* name : {"qvcorrw", "pxsidrd80"}) {
        const std::string path = productModulePath(name);
        EXPECT_EQ(definedDynamicSymbols(path),
                  (std::set<std::string>{"moduleIdentify", "newPxFileAnalyzer"}))
            << name;
        for (const std::string& symbol : dynamicSymbols(path))
            EXPECT_EQ(symbol.find("Quillmark"), std::string::npos) << name << ": " << symbol;
    }
    // Both loaded at once, each decoding through its own copy.
    AnalyzerModule reader("pxsidrd80");
    ASSERT_TRUE(reader.ready()) << reader.error();
    const std::string path =
        image("both.sid",
              {entry("IMAGE::XY_ORIGIN", {100, 200}), entry("IMAGE::X_RESOLUTION", {1}),
               entry("IMAGE::Y_RESOLUTION", {1})},
              true);
    ReaderSession tiles(reader.analyzer(), path);
    ASSERT_TRUE(tiles.opened());
    ASSERT_EQ(tiles.setWidth(-1), 1);
    const auto tile = tiles.tile(0, 1);
    ASSERT_FALSE(tile.empty());
    EXPECT_EQ(tile[5 * 128 + 7], sidtest::patternSample(7, 5, 0));
    auto session = preparedSession(module_.analyzer(), path, "SID");
    CorrelationRecord record = recordRequest(kMrSid, 40, 30);
    ASSERT_EQ(session->read(record), 1);
    EXPECT_DOUBLE_EQ(record.originY, 200 - 29.5);
}

} // namespace
