// What the file dialog lists of a folder, and the paths it makes of names.
#include "file_filter.h"
#include "folder_listing.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

namespace pw::ui {
namespace {

namespace fs = std::filesystem;

TEST(FolderListing, FoldersFirstThenFilesByNameWithoutRegardToCaseBytesAsTheyAre) {
    TempFolder root("pw-folder-listing");
    // "z dir/x" creates the folder "z dir"; the dot names test hidden marking, and the split
    // literal keeps 'e' out of the hex escape.
    for (const char* name : {"b.tif", "A.TIF", "a.tif", ".hidden",
                             "Stra\xDF"
                             "e.ric",
                             "z dir/x"})
        root.write(name, "x");
    // Ten bytes, so the listed size can be told apart from the one-byte files.
    root.write("a.tfw", "0123456789");
    fs::create_directories(root.path("Maps"));
    fs::create_directories(root.path(".cache"));
    // A link to a folder is listed as a folder.
    ASSERT_EQ(::symlink(root.path("Maps").c_str(), root.path("link").c_str()), 0);
    // A link whose target is missing is listed as a file of size 0.
    ASSERT_EQ(::symlink(root.path("gone").c_str(), root.path("dangling").c_str()), 0);
    struct Listed {
        std::string name;
        bool folder;
        bool hidden;
        std::uint64_t size;
        bool operator==(const Listed&) const = default;
    };
    std::vector<Listed> listed;
    for (const FolderEntry& entry : listFolder(root.path()))
        listed.push_back({entry.name, entry.folder, entry.hidden, entry.size});
    // Folders come first with size 0, then files, each by name ignoring case; dot names are listed
    // but marked hidden, and A.TIF is placed before a.tif.
    EXPECT_EQ(listed, (std::vector<Listed>{{".cache", true, true, 0},
                                           {"link", true, false, 0},
                                           {"Maps", true, false, 0},
                                           {"z dir", true, false, 0},
                                           {".hidden", false, true, 1},
                                           {"a.tfw", false, false, 10},
                                           {"A.TIF", false, false, 1},
                                           {"a.tif", false, false, 1},
                                           {"b.tif", false, false, 1},
                                           {"dangling", false, false, 0},
                                           {"Stra\xDF"
                                            "e.ric",
                                            false, false, 1}}));
    // A missing folder or a file gives an empty listing rather than an error.
    EXPECT_TRUE(listFolder(root.path("missing")).empty());
    EXPECT_TRUE(listFolder(root.path("b.tif")).empty());
}

// Digit runs are ordered by value, so sheet_9 comes before sheet_10.
TEST(FolderListing, RunsOfDigitsSortByTheirValue) {
    TempFolder root("pw-folder-listing");
    for (const char* name :
         {"sheet_10.tif", "Sheet_9.tif", "sheet_2.tif", "sheet_002.tif", "sheet_2a.tif",
          "sheet_.tif", "sheet_100000000000000000001.tif", "sheet_99999999999999999999.tif"})
        root.write(name, "x");
    std::vector<std::string> names;
    for (const FolderEntry& entry : listFolder(root.path()))
        names.push_back(entry.name);
    // The last two runs have twenty and twenty-one digits, past the 64-bit limit of about 1.8e19,
    // so they must be compared as digit runs rather than converted; 002 and 2 are equal in value,
    // and 002 is placed first.
    EXPECT_EQ(names, (std::vector<std::string>{"sheet_.tif", "sheet_002.tif", "sheet_2.tif",
                                               "sheet_2a.tif", "Sheet_9.tif", "sheet_10.tif",
                                               "sheet_99999999999999999999.tif",
                                               "sheet_100000000000000000001.tif"}));
}

TEST(FolderListing, TildeIsTheHomeFolder) {
    // HOME is saved, together with whether it was set at all, so that the end of the test can
    // restore it or unset it again.
    const char* saved = std::getenv("HOME");
    const std::string savedHome = saved ? saved : "";
    ::setenv("HOME", "/home/map maker", 1);
    const struct {
        const char* text;
        const char* path;
    } cases[] = {
        {"~", "/home/map maker"},
        {"~/", "/home/map maker"},
        {"~/maps/a.tif", "/home/map maker/maps/a.tif"},
        {"~maps", "~maps"},
        {"a/~", "a/~"},
        {"", ""},
    };
    // Only a leading "~", alone or followed by "/", becomes the home folder, and a trailing
    // separator goes; "~maps" and a "~" later in the path stay as written.
    for (const auto& c : cases)
        EXPECT_EQ(withHomeFolder(c.text), c.path) << c.text;
    if (saved)
        ::setenv("HOME", savedHome.c_str(), 1);
    else
        ::unsetenv("HOME");
}

TEST(FolderListing, PathsOfNamesInAFolder) {
    const struct {
        const char* folder;
        const char* name;
        const char* path;
    } cases[] = {
        {"/maps", "a.tif", "/maps/a.tif"},
        {"/maps", "/data/b.tif", "/data/b.tif"},
        {"/maps/sub", "../a.tif", "/maps/a.tif"},
        {"/maps", "trail /", "/maps/trail "},
        {"/maps", " lead", "/maps/ lead"},
        {"/", "..", "/"},
        {"/maps", "", "/maps"},
    };
    // An absolute name replaces the folder and ".." is resolved, never above the root. A trailing
    // separator goes but a trailing blank stays, and an empty name gives the folder itself.
    for (const auto& c : cases)
        EXPECT_EQ(pathInFolder(c.folder, c.name), c.path) << c.folder << " + " << c.name;
}

TEST(FileFilter, PatternsMatchNamesWithoutRegardToAsciiCase) {
    const NameFilter tiff{"TIFF", {"*.TIF", "*.TIFF"}};
    const NameFilter any{"All", {"*"}};
    const NameFilter single{"One letter", {"?.png"}};
    const struct {
        const char* name;
        const NameFilter& filter;
        bool matches;
    } cases[] = {
        {"a.tif", tiff, true},
        {"B.TiFf", tiff, true},
        {"Stra\xDF"
         "e.TIF",
         tiff, true},
        {"a.tif.bak", tiff, false},
        {"tif", tiff, false},
        {".tif", tiff, true},
        {"a.tiff2", tiff, false},
        {"", any, true},
        {"\xFF", any, true},
        {"a.png", single, true},
        {"ab.png", single, false},
        {"\xE4.png", single, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchesFilter(c.name, c.filter), c.matches)
            << c.name << " " << c.filter.description;
}

TEST(FileFilter, TypedPatternsAreSeparatedBySemicolonsOnly) {
    // Text is a pattern when it holds "*" or "?"; a blank alone does not make one.
    EXPECT_TRUE(isPattern("*.tif"));
    EXPECT_TRUE(isPattern("sheet_?.tif"));
    EXPECT_FALSE(isPattern("two words.tif"));
    EXPECT_EQ(patternFilter("*.tif;*.png").patterns, (std::vector<std::string>{"*.tif", "*.png"}));
    // Only semicolons separate patterns, so "two w*" stays one pattern with its blank.
    const NameFilter blanks = patternFilter("two w*");
    EXPECT_TRUE(matchesFilter("two words.tif", blanks));
    EXPECT_FALSE(matchesFilter("two", blanks));
}

} // namespace
} // namespace pw::ui
