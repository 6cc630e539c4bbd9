/*
 * Tests the settings reader against a file written in a temporary folder. The fixture points
 * kSettingsFileVariable at that file for each test and clears the variable afterwards. The tests
 * cover where the file is looked for, defaults for a missing file, key or name, section and name
 * matching that ignores case and a trailing backslash, the parsing of 32-bit numbers, and that
 * each lookup rereads the file.
 */
#include "file_bytes.h"
#include "settings_file.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using namespace pw::settings;

namespace {

constexpr const char* kKey = "SOFTWARE\\Veltrano\\BLD\\Stratavel\\14.0\\Configuration";

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override { ::setenv(kSettingsFileVariable, path_.c_str(), 1); }
    void TearDown() override { ::unsetenv(kSettingsFileVariable); }
    void write(const std::string& text) const { writeFileBytes(path_, text); }

    TempFolder folder_{"settings"};
    // Declared after folder_ so that the folder exists when the path is built from it; members are
    // initialized in declaration order.
    const std::string path_ = folder_.path("settings.ini");
};

TEST_F(SettingsFileTest, TheEnvironmentNamesTheFileElseTheSystemFile) {
    EXPECT_EQ(settingsFilePath(), path_);
    ::setenv(kSettingsFileVariable, "", 1);
    EXPECT_EQ(settingsFilePath(), kSystemSettingsFile);
}

TEST_F(SettingsFileTest, MissingFileOrValueGivesTheDefault) {
    EXPECT_EQ(readDword(kKey, "ResourceSearchOrder", 0), 0u);
    EXPECT_EQ(readString(kKey, "ResourceDirectory", "dflt"), "dflt");
    write("[SOFTWARE\\Other]\nResourceSearchOrder = 7\n");
    // The value sits under another key, so the default 3 comes back.
    EXPECT_EQ(readDword(kKey, "ResourceSearchOrder", 3), 3u);
    EXPECT_FALSE(readValue(kKey, "ResourceSearchOrder"));
}

TEST_F(SettingsFileTest, KeysAndNamesIgnoreCaseAndTrailingBackslash) {
    write("# machine settings\r\n"
          "[software\\veltrano\\bld\\stratavel\\14.0\\]\r\n"
          "InstallDir = /opt/strata vel \r\n"
          "[SOFTWARE\\Veltrano\\BLD\\Stratavel\\14.0\\CONFIGURATION]\r\n"
          "; a comment = 5\r\n"
          "resourcesearchorder=2\r\n"
          "ResourceDirectory =\r\n");
    EXPECT_EQ(readString("SOFTWARE\\Veltrano\\BLD\\Stratavel\\14.0\\", "InstallDir", ""),
              "/opt/strata vel");
    EXPECT_EQ(readDword(kKey, "ResourceSearchOrder", 0), 2u);
    // An empty value is a value: it is not replaced by the default.
    EXPECT_EQ(readString(kKey, "ResourceDirectory", "dflt"), "");
    // Values of one key are not seen under another.
    EXPECT_EQ(readString(kKey, "InstallDir", "none"), "none");
}

TEST_F(SettingsFileTest, DwordValues) {
    const struct {
        const char* text;
        uint32_t expected;
    } cases[] = {
        {"0", 0},     {"1", 1},      {"4294967295", 4294967295u},
        {"0x1F", 31}, {"0XfF", 255}, {"4294967296", 9},
        {"-1", 9},    {"12abc", 9},  {"abc", 9},
        {"", 9},      {"0x", 9},     {" 42 ", 42},
    };
    // Text outside 0 to 4294967295, text with a sign or trailing letters, empty text, or a bare 0x
    // gives the default 9. A 0x prefix in either case reads hex, and surrounding spaces are
    // dropped.
    for (const auto& c : cases) {
        write(std::string("[") + kKey + "]\nResourceSearchOrder=" + c.text + "\n");
        EXPECT_EQ(readDword(kKey, "ResourceSearchOrder", 9), c.expected) << c.text;
    }
}

TEST_F(SettingsFileTest, EveryLookupReadsTheFileAfresh) {
    write(std::string("[") + kKey + "]\nResourceDirectory=/a\n");
    EXPECT_EQ(readString(kKey, "ResourceDirectory", ""), "/a");
    write(std::string("[") + kKey + "]\nResourceDirectory=/b\nResourceDirectory=/c\n");
    // With the name given twice in one key, the later line wins.
    EXPECT_EQ(readString(kKey, "ResourceDirectory", ""), "/c");
    fs::remove(path_);
    EXPECT_EQ(readString(kKey, "ResourceDirectory", "gone"), "gone");
}

} // namespace
