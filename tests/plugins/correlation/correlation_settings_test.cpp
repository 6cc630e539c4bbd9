/*
 * Tests the settings readers against an ini file named by an environment variable, and tests the
 * table of texts read from a Support folder under the install folder. SetUp points the variable at
 * a file in a temp folder but does not write it, so a test sees no settings file until it calls
 * configure. configure rewrites the whole file, and each test reads only after writing. The texts
 * test writes its own file into Support and compares it with the built-in table.
 */
#include "correlation_settings.h"
#include "correlation_texts.h"
#include "file_bytes.h"
#include "settings_file.h"
#include "temp_folder.h"
#include "text_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace correlation;

namespace {

class CorrelationSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Support must exist before the texts test writes qvcorres.txt into it.
        std::filesystem::create_directories(folder_.path("Support"));
        settings_ = folder_.path("settings.ini");
        ::setenv(pw::settings::kSettingsFileVariable, settings_.c_str(), 1);
    }
    // Unsets the variable so it does not outlive the test.
    void TearDown() override { ::unsetenv(pw::settings::kSettingsFileVariable); }
    void configure(const std::string& order, const std::string& directory) const {
        // Writes two sections. [kProductKey] holds InstallDir, set to the temp folder.
        // [kProductKey\Configuration] holds the search order and the resource directory. For
        // example, configure("1", "/data/resources") writes "ResourceSearchOrder = 1" and
        // "ResourceDirectory = /data/resources".
        writeFileBytes(settings_, std::string("[") + kProductKey +
                                      "]\nInstallDir = " + folder_.path() + "\n[" + kProductKey +
                                      "\\Configuration]\nResourceSearchOrder = " + order +
                                      "\nResourceDirectory = " + directory + "\n");
    }

    TempFolder folder_{"corr_settings"};
    std::string settings_;
};

TEST_F(CorrelationSettingsTest, DefaultsWithoutASettingsFile) {
    EXPECT_EQ(resourceSearchOrder(), 0u);
    EXPECT_EQ(resourceDirectory(), "");
    EXPECT_EQ(installDirectory(), "");
}

TEST_F(CorrelationSettingsTest, TheFileChoosesOrderAndDirectory) {
    configure("1", "/data/resources");
    EXPECT_EQ(resourceSearchOrder(), 1u);
    // The directory comes back with a trailing slash added. At 171 a slash that is already there
    // is not doubled.
    EXPECT_EQ(resourceDirectory(), "/data/resources/");
    EXPECT_EQ(installDirectory(), folder_.path());
    // The file is rewritten, and the next reads must see the new values.
    configure("0", "/data/other/");
    EXPECT_EQ(resourceSearchOrder(), 0u);
    EXPECT_EQ(resourceDirectory(), "/data/other/");
}

TEST_F(CorrelationSettingsTest, LocalizedTextsOverlayTheBuiltInOnes) {
    // Lines end in CR LF. A "#" line is a comment. An id may be followed by its text after a tab
    // or a space. A bare id, an id followed only by a space, or a line without an id gives no text
    // and leaves the built-in one.
    writeFileBytes(folder_.path("Support/qvcorres.txt"),
                   "# Deutsch\r\n3\tWeltdatei\r\n57358 .TFW\r\n4\r\nbad line\r\n"
                   "5 \r\n");
    const auto texts = CorrelationTexts::fromInstallFolder(folder_.path());
    EXPECT_EQ(texts.text(WorldFileText), "Weltdatei");
    EXPECT_EQ(texts.text(57358), ".TFW");
    EXPECT_EQ(texts.text(TabFileText), "MapInfo Tab File"); // no text given
    EXPECT_EQ(texts.text(EcwFormatText), "ECW Format");
    EXPECT_EQ(texts.text(ImageFileText), "Image File");
    // An id found in neither table gives an empty string.
    EXPECT_EQ(texts.text(12345), "");

    // An empty install folder, like a missing one at 190, gives only the built-in texts.
    const auto builtIn = CorrelationTexts::fromInstallFolder("");
    EXPECT_EQ(builtIn.text(WorldFileText), "World File");
    EXPECT_EQ(builtIn.text(OtherWorldExtensionText), ".wld");
    EXPECT_EQ(builtIn.text(ApplicationTitleText), "Lineaform");
    EXPECT_EQ(CorrelationTexts::fromInstallFolder("/no/such/folder").text(MrSidFormatText),
              "MrSID Format");
}

} // namespace
