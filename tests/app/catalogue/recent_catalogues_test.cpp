#include "recent_catalogues.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace raster
