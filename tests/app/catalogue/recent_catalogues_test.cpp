#include "recent_catalogues.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace raster {
namespace {

TEST(RecentCatalogues, KeepsEachPathOnceInOrderOfAddition) {
    RecentCatalogues recent;
    recent.AddRecent("/maps/b.ric");
    recent.AddRecent("/maps/a.ric");
    recent.AddRecent("/MAPS/B.RIC"); // differs only in case: nothing changes
    recent.AddRecent("");
    recent.AddRecent("/" + std::string(254, 'x')); // 255 characters: added
    recent.AddRecent("/" + std::string(255, 'y')); // 256 characters: never
    ASSERT_EQ(recent.GetSize(), 3);
    EXPECT_EQ(recent.GetRecentAt(0), "/maps/b.ric");
    EXPECT_EQ(recent.GetRecentAt(1), "/maps/a.ric");
    EXPECT_EQ(recent.FindRecent("/Maps/A.ric"), 1);
    EXPECT_EQ(recent.FindRecent("/maps/c.ric"), -1);
    EXPECT_EQ(recent.GetRecentAt(3), "");
    EXPECT_EQ(recent.GetRecentAt(-1), "");

    recent.RemoveRecentAt(7);
    recent.RemoveRecentAt(0);
    EXPECT_EQ(recent.GetSize(), 2);
    EXPECT_EQ(recent.GetRecentAt(0), "/maps/a.ric");
}

// Names that differ only in case are one catalogue only where they name one
// file; a file named twice (another spelling, a link) stays one line.
TEST(RecentCatalogues, ExistingFilesAreTheSameOnlyWhenTheyAreOneFile) {
    const TempFolder dir("pwrecent");
    const std::string upper = dir.write("Cat.ric", "");
    const std::string lower = dir.write("cat.ric", "");
    std::filesystem::create_symlink(upper, dir.path("link.ric"));
    RecentCatalogues recent;
    for (const std::string& path : {upper, lower, dir.path("./Cat.ric"), dir.path("link.ric")})
        recent.AddRecent(path);
    ASSERT_EQ(recent.GetSize(), 2);
    EXPECT_EQ(recent.FindRecent(upper), 0);
    EXPECT_EQ(recent.FindRecent(lower), 1);
    // Only one of the two exists: a file system that folds case would find
    // both, so they are two files.
    EXPECT_EQ(recent.FindRecent(dir.path("CAT.ric")), -1);
}

} // namespace
} // namespace raster
