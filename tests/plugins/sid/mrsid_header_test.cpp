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
        // A column step (sqrt 3, 1): 30 degrees as a world file has it.
        {"rotated",
         {entry("IMAGE::XY_ORIGIN", {0, 0}), entry("IMAGE::X_RESOLUTION", {std::sqrt(3.0)}),
          entry("IMAGE::Y_RESOLUTION", {std::sqrt(3.0)}), entry("IMAGE::X_ROTATION", {1}),
          entry("IMAGE::Y_ROTATION", {1}), entry("IMAGE::HEIGHT", {30})},
         -0.5 * std::sqrt(3.0),
         -29.5 * std::sqrt(3.0),
         1 / std::sqrt(3.0),
         1 / std::sqrt(3.0),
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
