/*
 * Checks the SDL text that CRasterCatalogue::WriteSdl makes from catalogue entries, with each test
 * writing into a fresh temporary folder through the fixture's helpers. The cases cover the record
 * layout, an empty catalogue, how names are taken from stored paths, and failures that must leave
 * an existing file as it was.
 */
#include "file_bytes.h"
#include "raster_catalogue.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

namespace {

class SdlWriteTest : public ::testing::Test {
protected:
    // ASSERT_TRUE here ends only this helper on failure; the test itself keeps running and then
    // fails on the missing entry.
    void Add(const std::string& storedPath, CBoundingBox box = {1, 2, 3, 4}) {
        ASSERT_TRUE(catalogue_.Add(std::make_unique<CRasterCatalogueEntry>(storedPath, box)));
    }
    std::string Written() {
        const std::string path = folder_.path("out.sdl");
        // EXPECT rather than ASSERT, so the bytes are still read and compared even after a failed
        // write.
        EXPECT_TRUE(catalogue_.WriteSdl(path));
        return readFileBytes(path);
    }
    TempFolder folder_;
    CRasterCatalogue catalogue_{"/maps/cat.ric"};
};

TEST_F(SdlWriteTest, RecordHasTheNameTwiceAndTheCornersYFirst) {
    Add("/maps/a.tif", {100, 200, 300, 400});
    // With the box {100, 200, 300, 400}, 200 and 400 come first on each line and 100 and 300
    // second, going round the four corners.
    EXPECT_EQ(Written(), "P,\"a.tif\",\"a.tif\",4\r\n"
                         "200.000000,100.000000\r\n"
                         "200.000000,300.000000\r\n"
                         "400.000000,300.000000\r\n"
                         "400.000000,100.000000\r\n");
}

TEST_F(SdlWriteTest, EmptyCatalogueGivesAnEmptyFile) {
    EXPECT_EQ(Written(), "");
}

// Forward slashes, backslashes, a drive letter and a UNC prefix all yield the last name. Duplicate
// names ("same/a.tif") still give separate records, in the order they were added.
TEST_F(SdlWriteTest, NamesAreTheFileNamesOfNativeAndWindowsStoredPaths) {
    const std::pair<std::string, std::string> cases[] = {
        {"/maps/north/a.tif", "a.tif"},
        {"../other/b.tif", "b.tif"},
        {"..\\other\\c.tif", "c.tif"},
        {"C:\\maps\\d.sid", "d.sid"},
        {"D:e.ecw", "e.ecw"},
        {"\\\\server\\share\\f.tif", "f.tif"},
        {"g.tif", "g.tif"},
        {"same/a.tif", "a.tif"},
    };
    std::string expected;
    for (const auto& [stored, name] : cases) {
        Add(stored);
        expected += "P,\"" + name + "\",\"" + name +
                    "\",4\r\n2.000000,1.000000\r\n2.000000,3.000000\r\n"
                    "4.000000,3.000000\r\n4.000000,1.000000\r\n";
    }
    EXPECT_EQ(Written(), expected);
}

// A newline in a stored path makes the write fail. A count of one entry afterwards means only
// old.sdl is there, with no temporary file left behind.
TEST_F(SdlWriteTest, UnwritableEntryOrTargetFailsAndKeepsTheOldFile) {
    Add("a.tif");
    const std::string path = folder_.write("old.sdl", "old");
    catalogue_.GetAt(0)->SetStoredPath("a\nb.tif");
    EXPECT_FALSE(catalogue_.WriteSdl(path));
    EXPECT_EQ(readFileBytes(path), "old");
    catalogue_.GetAt(0)->SetStoredPath("a.tif");
    EXPECT_FALSE(catalogue_.WriteSdl(""));
    EXPECT_FALSE(catalogue_.WriteSdl(folder_.path("missing/x.sdl")));
    EXPECT_EQ(folder_.entryCount(), 1u);
}

} // namespace
