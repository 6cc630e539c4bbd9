#include "sibling_files.h"
#include "text_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

using namespace correlation;

TEST(SiblingFiles, ExtensionOfTheLastComponentOnly) {
    const struct {
        const char* path;
        const char* base;
    } cases[] = {
        {"/maps/sheet.tif", "/maps/sheet"},
        {"/maps/sheet.tar.gz", "/maps/sheet.tar"},
        {"/maps.v2/sheet", "/maps.v2/sheet"},
        {"sheet.TIF", "sheet"},
        {"sheet", "sheet"},
        {"/maps/sheet.", "/maps/sheet"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withoutExtension(c.path), c.base) << c.path;
    EXPECT_EQ(otherLetterCase(".tfw"), ".TFW");
    EXPECT_EQ(otherLetterCase(".TFW"), ".tfw");
    EXPECT_EQ(otherLetterCase(".Tab"), ".TAB");
    EXPECT_EQ(otherLetterCase(".q4w"), ".Q4W");
}

TEST(SiblingFiles, FoundAsNamedThenInTheOtherCase) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("corr_siblings_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "dir.tfw");
    const std::string image = (folder / "a.tif").string();
    EXPECT_EQ(existingCompanion(image, ".tfw"), "");
    EXPECT_EQ(companionForWriting(image, ".tfw"), (folder / "a.tfw").string());
    correlation_test::writeTextFile((folder / "a.TFW").string(), "x");
    EXPECT_EQ(existingCompanion(image, ".tfw"), (folder / "a.TFW").string());
    EXPECT_EQ(companionForWriting(image, ".tfw"), (folder / "a.TFW").string());
    correlation_test::writeTextFile((folder / "a.tfw").string(), "y");
    EXPECT_EQ(existingCompanion(image, ".tfw"), (folder / "a.tfw").string());
    // A folder is no companion; an empty image path has none.
    EXPECT_EQ(existingCompanion((folder / "dir.tif").string(), ".tfw"), "");
    EXPECT_EQ(companionForWriting("", ".tfw"), "");

    correlation_test::writeTextFile((folder / "big.tab").string(), std::string(2000, 'x'));
    EXPECT_EQ(readSmallFile((folder / "big.tab").string(), 2000)->size(), 2000u);
    EXPECT_FALSE(readSmallFile((folder / "big.tab").string(), 1999));
    EXPECT_FALSE(readSmallFile((folder / "dir.tfw").string()));
    EXPECT_FALSE(readSmallFile((folder / "none").string()));
    std::filesystem::remove_all(folder);
}

} // namespace
