#include "correlation_settings.h"
#include "correlation_texts.h"
#include "settings_file.h"
#include "text_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace correlation;

namespace {

class CorrelationSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("corr_settings_" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "Support");
        settings_ = (folder_ / "settings.ini").string();
        ::setenv(pw::settings::kSettingsFileVariable, settings_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv(pw::settings::kSettingsFileVariable);
        fs::remove_all(folder_);
    }
    void configure(const std::string& order, const std::string& directory) const {
        correlation_test::writeTextFile(
            settings_, std::string("[") + kProductKey + "]\nInstallDir = " + folder_.string() +
                           "\n[" + kProductKey + "\\Configuration]\nResourceSearchOrder = " +
                           order + "\nResourceDirectory = " + directory + "\n");
    }

    fs::path folder_;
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
    EXPECT_EQ(resourceDirectory(), "/data/resources/");
    EXPECT_EQ(installDirectory(), folder_.string());
    configure("0", "/data/other/");
    EXPECT_EQ(resourceSearchOrder(), 0u);
    EXPECT_EQ(resourceDirectory(), "/data/other/");
}

TEST_F(CorrelationSettingsTest, LocalizedTextsOverlayTheBuiltInOnes) {
    correlation_test::writeTextFile((folder_ / "Support" / "qvcorres.txt").string(),
                                    "# Deutsch\r\n3\tWeltdatei\r\n57358 .TFW\r\n4\r\nbad line\r\n"
                                    "5 \r\n");
    const auto texts = CorrelationTexts::fromInstallFolder(folder_.string());
    EXPECT_EQ(texts.text(WorldFileText), "Weltdatei");
    EXPECT_EQ(texts.text(57358), ".TFW");
    EXPECT_EQ(texts.text(TabFileText), "MapInfo Tab File"); // no text given
    EXPECT_EQ(texts.text(EcwFormatText), "ECW Format");
    EXPECT_EQ(texts.text(ImageFileText), "Image File");
    EXPECT_EQ(texts.text(12345), "");

    const auto builtIn = CorrelationTexts::fromInstallFolder("");
    EXPECT_EQ(builtIn.text(WorldFileText), "World File");
    EXPECT_EQ(builtIn.text(OtherWorldExtensionText), ".wld");
    EXPECT_EQ(builtIn.text(ApplicationTitleText), "Lineaform");
    EXPECT_EQ(CorrelationTexts::fromInstallFolder("/no/such/folder").text(MrSidFormatText),
              "MrSID Format");
}

} // namespace
