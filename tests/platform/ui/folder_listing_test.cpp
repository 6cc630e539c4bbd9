// What the file dialog lists of a folder, and the paths it makes of names.
#include "file_filter.h"
#include "folder_listing.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

namespace pw::ui {
namespace {

namespace fs = std::filesystem;

TEST(FolderListing, FoldersFirstThenFilesByNameWithoutRegardToCaseBytesAsTheyAre) {
    TempFolder root("pw-folder-listing");
    for (const char* name : {"b.tif", "A.TIF", "a.tif", ".hidden",
                             "Stra\xDF"
                             "e.ric",
                             "z dir/x"})
        root.write(name, "x");
    fs::create_directories(root.path("Maps"));
    fs::create_directories(root.path(".cache"));
    ASSERT_EQ(::symlink(root.path("Maps").c_str(), root.path("link").c_str()), 0);
    std::vector<std::pair<std::string, bool>> listed;
    for (const FolderEntry& entry : listFolder(root.path()))
        listed.emplace_back(entry.name, entry.folder);
    EXPECT_EQ(listed, (std::vector<std::pair<std::string, bool>>{{"link", true},
                                                                 {"Maps", true},
                                                                 {"z dir", true},
                                                                 {"A.TIF", false},
                                                                 {"a.tif", false},
                                                                 {"b.tif", false},
                                                                 {"Stra\xDF"
                                                                  "e.ric",
                                                                  false}}));
    EXPECT_TRUE(listFolder(root.path("missing")).empty());
    EXPECT_TRUE(listFolder(root.path("b.tif")).empty());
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

} // namespace
} // namespace pw::ui
