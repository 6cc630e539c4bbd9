#include "file_bytes.h"
#include "sibling_files.h"
#include "sibling_names.h"
#include "temp_folder.h"
#include "text_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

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
        EXPECT_EQ(pw::withoutExtension(c.path), c.base) << c.path;
    EXPECT_EQ(pw::otherLetterCase(".tfw"), ".TFW");
    EXPECT_EQ(pw::otherLetterCase(".TFW"), ".tfw");
    EXPECT_EQ(pw::otherLetterCase(".Tab"), ".TAB");
    EXPECT_EQ(pw::otherLetterCase(".q4w"), ".Q4W");
}

TEST(SiblingFiles, FoundAsNamedThenInTheOtherCase) {
    const TempFolder folder("corr_siblings");
    std::filesystem::create_directories(folder.path("dir.tfw"));
    const std::string image = folder.path("a.tif");
    EXPECT_EQ(existingCompanion(image, ".tfw"), "");
    EXPECT_EQ(companionForWriting(image, ".tfw"), folder.path("a.tfw"));
    writeFileBytes(folder.path("a.TFW"), "x");
    EXPECT_EQ(existingCompanion(image, ".tfw"), folder.path("a.TFW"));
    EXPECT_EQ(companionForWriting(image, ".tfw"), folder.path("a.TFW"));
    writeFileBytes(folder.path("a.tfw"), "y");
    EXPECT_EQ(existingCompanion(image, ".tfw"), folder.path("a.tfw"));
    // A folder is no companion; an empty image path has none.
    EXPECT_EQ(existingCompanion(folder.path("dir.tif"), ".tfw"), "");
    EXPECT_EQ(companionForWriting("", ".tfw"), "");

    writeFileBytes(folder.path("big.tab"), std::string(2000, 'x'));
    EXPECT_EQ(readSmallFile(folder.path("big.tab"), 2000)->size(), 2000u);
    EXPECT_FALSE(readSmallFile(folder.path("big.tab"), 1999));
    EXPECT_FALSE(readSmallFile(folder.path("dir.tfw")));
    EXPECT_FALSE(readSmallFile(folder.path("none")));
}

} // namespace
