// The plug-in loaded on a machine whose settings name an installation with
// localized texts: source names and world-file extensions come from it.
// Its own executable, so that the module starts with these settings.

#include "correlation_session.h"
#include "file_bytes.h"
#include "settings_file.h"
#include "text_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

// Starts the correlation module with a settings file naming an installation whose
// "Support/qvcorres.txt" renames a source and gives a world-file extension. It then checks that
// the source list and a TIFF session use those texts. The settings file is passed through an
// environment variable that is set only while the module is constructed. That is why this test is
// its own executable.
TEST(LocalizedTexts, SourceNamesAndExtensionsFromTheInstallation) {
    TempFolder folder("corr_texts");
    std::filesystem::create_directories(folder.path("install/Support"));
    // Each line is a number followed by a text. This file supplies the source name "Weltdatei" and
    // the extension ".tifw".
    writeFileBytes(folder.path("install/Support/qvcorres.txt"), "3 Weltdatei\n57358 .tifw\n");
    writeFileBytes(
        folder.path("settings.ini"),
        "[SOFTWARE\\Veltrano\\BLD\\Stratavel\\14.0]\nInstallDir=" + folder.path("install") + "\n");
    ::setenv(pw::settings::kSettingsFileVariable, folder.path("settings.ini").c_str(), 1);
    CorrelationModule module;
    ::unsetenv(pw::settings::kSettingsFileVariable);
    ASSERT_TRUE(module.ready()) << module.error();

    CorrelationNameList names;
    PxAttributeValue slot = correlationSlot(&names);
    ASSERT_EQ(module.analyzer().getAttribute(CorrelationSourceList, &slot), 1);
    // Only the third source name is replaced. The others keep their built-in names.
    EXPECT_EQ(names, (CorrelationNameList{"Image File", "Resource File", "Weltdatei",
                                          "MapInfo Tab File", "ECW Format", "MrSID Format"}));

    const std::string image = folder.path("image.tif");
    writeFileBytes(image, "pixels");
    // The world file is named with the localized extension, so it can be found only through the
    // installation's texts.
    writeFileBytes(folder.path("image.tifw"),
                   correlation_test::worldFileText(1, 0, 0, -1, 0.5, 9.5));
    const auto s = preparedSession(module.analyzer(), image, "TIFF");
    ASSERT_TRUE(s->opened());
    EXPECT_EQ(s->sources(), (CorrelationNameList{"Weltdatei"}));
    CorrelationRecord record = recordRequest("World File", 0, 10);
    // The built-in name "World File" is refused once the installation has renamed the source.
    EXPECT_EQ(s->read(record), 0);
    record.sourceName = "Weltdatei";
    ASSERT_EQ(s->read(record), 1);
    EXPECT_EQ(record.originX, 0);
    // The expected corner 0,0 comes from the terms 0.5 and 9.5 with unit pixels and the 10
    // requested rows.
    EXPECT_EQ(record.originY, 0);
}

} // namespace
