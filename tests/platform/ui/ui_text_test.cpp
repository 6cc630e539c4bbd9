/*
 * Checks the text helpers behind the dialogs and messages: the string table read by id, and two
 * placeholder fillers. It also checks how '|'-separated filter strings split into descriptions and
 * pattern lists, and how a default suffix is taken from an extension pattern. Several expectations
 * read real entries of the table, so editing those texts means editing these tests too.
 */
#include "file_filter.h"
#include "string_table.h"
#include "text_fill.h"

#include <gtest/gtest.h>

namespace pw::ui {
namespace {

TEST(StringTable, HoldsTheProgramsTextsByIdAndNothingElse) {
    EXPECT_EQ(loadString(102), "Plattwerk");
    EXPECT_EQ(loadString(179), "The file %1 already exists. Overwrite?");
    EXPECT_EQ(loadString(188), "The file: %1 has a file path identical to a file already "
                               "referenced  by the raster image catalog.");
    // dialogCaptionString turns a dialog number into the id under which that dialog's caption is
    // stored.
    EXPECT_EQ(loadString(dialogCaptionString(130)), "Raster Image Catalog Utilities");
    EXPECT_EQ(loadString(dialogCaptionString(129)), "TIFF Image Creator");
    // Ids with no entry, such as 0 or 99999, give an empty string.
    EXPECT_TRUE(loadString(0).empty());
    EXPECT_TRUE(loadString(99999).empty());
}

// The pattern is read once, so text put in for a placeholder is never scanned again. For example,
// "%2 before %1" with one and two gives "two before one". A placeholder with no argument, or a "%"
// without a digit, is left as written.
TEST(FillPlaceholders, FillsEachPlaceholderOnceInOnePass) {
    struct Case {
        std::string_view pattern;
        std::vector<std::string_view> args;
        std::string expected;
    };
    const Case cases[] = {
        {"Unable to open file: %1", {"/maps/a.tif"}, "Unable to open file: /maps/a.tif"},
        // A path holding a placeholder is not filled again.
        {"Unable to open file: %1", {"/maps/%1/%2.tif"}, "Unable to open file: /maps/%1/%2.tif"},
        {"Selected entries: %1 of %2", {"3", "%1"}, "Selected entries: 3 of %1"},
        {"%2 before %1", {"one", "two"}, "two before one"},
        {"%1%1", {"x"}, "xx"},
        // No argument for it, or no digit: kept as written.
        {"%1 and %3", {"a"}, "a and %3"},
        {"100 % sure, 50%", {"a"}, "100 % sure, 50%"},
        {"ends with %", {}, "ends with %"},
    };
    // fillPlaceholders takes a braced list, so each argument count is written out.
    for (const Case& c : cases) {
        std::string filled;
        if (c.args.empty()) {
            filled = fillPlaceholders(c.pattern, {});
        } else if (c.args.size() == 1) {
            filled = fillPlaceholders(c.pattern, {c.args[0]});
        } else {
            filled = fillPlaceholders(c.pattern, {c.args[0], c.args[1]});
        }
        EXPECT_EQ(filled, c.expected) << c.pattern;
    }
}

TEST(FillSequential, FillsPrintfStylePlaceholdersInOrder) {
    // Each %s takes the next argument in order: an empty first argument, then the version text.
    EXPECT_EQ(fillSequential(loadString(20108), {"", "1. 2. 3. 4"}), " (Version 1. 2. 3. 4)\n");
    // "%%" gives one "%", and the inserted "%s" is not filled again, giving "%s%b".
    EXPECT_EQ(fillSequential("%s%%%s", {"%s", "b"}), "%s%b");
    // A %s left without an argument becomes nothing.
    EXPECT_EQ(fillSequential("%s and %s", {"a"}), "a and ");
}

TEST(FileFilter, SplitsDescriptionsAndPatterns) {
    const auto catalogue = parseFilter(loadString(114));
    ASSERT_EQ(catalogue.size(), 1u);
    EXPECT_EQ(catalogue[0].description, "Veltrano Raster Catalog Files (*.ric)");
    EXPECT_EQ(catalogue[0].patterns, std::vector<std::string>{"*.ric"});

    // The first entry gathers all twelve patterns of the other entries.
    const auto images = parseFilter(loadString(223));
    ASSERT_EQ(images.size(), 10u);
    EXPECT_EQ(images[0].description, "All Supported Formats");
    EXPECT_EQ(images[0].patterns,
              (std::vector<std::string>{"*.TIF", "*.TIFF", "*.BMP", "*.CALS1", "*.CAL", "*.PNG",
                                        "*.TGA", "*.BIL", "*.JPG", "*.JPEG", "*.ECW", "*.SID"}));
    EXPECT_EQ(images[1].description, "TIFF 6.0 Files (*.TIF,*.TIFF)");
    EXPECT_EQ(images[1].patterns, (std::vector<std::string>{"*.TIF", "*.TIFF"}));
    EXPECT_EQ(images[9].description, "MrSID Files (*.SID)");

    // The description names only *.tif, yet the patterns include *.tiff, so the patterns come from
    // the pattern part alone.
    const auto tiff = parseFilter(loadString(115));
    ASSERT_EQ(tiff.size(), 1u);
    EXPECT_EQ(tiff[0].description, "TIFF Files (*.tif)");
    EXPECT_EQ(tiff[0].patterns, (std::vector<std::string>{"*.tif", "*.tiff"}));
}

TEST(FileFilter, DropsEmptyAndUnfinishedEntries) {
    EXPECT_TRUE(parseFilter("").empty());
    EXPECT_TRUE(parseFilter("||").empty());
    EXPECT_TRUE(parseFilter("Nothing|;  ;||").empty());
    // "B" has no pattern part, so it is dropped, and so are entries whose patterns are only blanks
    // and semicolons.
    const auto filters = parseFilter("A|*.a|B");
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters[0].description, "A");
}

TEST(FileFilter, DefaultSuffixComesFromTheExtensionPattern) {
    // A leading "*." or "." is stripped, and a wildcard extension gives no suffix.
    EXPECT_EQ(suffixFromDefaultExtension("*.ric"), "ric");
    EXPECT_EQ(suffixFromDefaultExtension(".tif"), "tif");
    EXPECT_EQ(suffixFromDefaultExtension("sdl"), "sdl");
    EXPECT_EQ(suffixFromDefaultExtension("*.*"), "");
    EXPECT_EQ(suffixFromDefaultExtension(""), "");
}

} // namespace
} // namespace pw::ui
