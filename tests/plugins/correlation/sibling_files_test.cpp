#include "file_bytes.h"
#include "sibling_files.h"
#include "sibling_names.h"
#include "temp_folder.h"
#include "text_fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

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
    EXPECT_EQ(pw::extensionOf("/maps.v2/sheet"), "");
    EXPECT_EQ(pw::extensionOf("/maps/sheet.TIF"), ".TIF");
}

// Names are matched without regard to letter case, the image's part too;
// the names before the extension decide which files share siblings.
TEST(SiblingFiles, NamesMatchInAnyLetterCase) {
    const struct {
        const char* image;
        const char* candidate;
        bool sibling; // of image with ".tfw"
        bool sharing; // image and candidate share their siblings
    } cases[] = {
        {"a.tif", "a.tfw", true, true},     {"a.tif", "A.TFW", true, true},
        {"A.TIF", "a.Tfw", true, true},     {"a", "a.tfw", true, true},
        {"a.tif", "a.tif", false, false},   {"a.tif", "A.tiff", false, true},
        {"a.tif", "ab.tfw", false, false},  {"a.b.tif", "a.tfw", false, false},
        {"a.tif", "a.tfw.x", false, false}, {"a.tif", ".a.tfw.~Xy12ab", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pw::isSiblingName(c.image, c.candidate, ".tfw"), c.sibling)
            << c.image << " " << c.candidate;
        EXPECT_EQ(pw::shareSiblings(c.image, c.candidate), c.sharing)
            << c.image << " " << c.candidate;
    }
    const struct {
        const char* image;
        const char* format;
        std::vector<std::string> extensions;
    } lookups[] = {
        {"/m/a.tif", ".tfw", {".tfw", ".tifw", ".wld"}},
        {"/m/a.TIFF", ".tfw", {".tfw", ".TIFFw", ".wld"}},
        {"/m/a.jpeg", ".jgw", {".jgw", ".jpegw", ".wld"}},
        {"/m.d/a", ".tfw", {".tfw", ".wld"}},
        {"/m/a.sid", ".wld", {".wld", ".sidw"}},
        {"/m/a.", ".tfw", {".tfw", ".wld"}},
    };
    for (const auto& c : lookups)
        EXPECT_EQ(pw::worldFileExtensions(c.image, c.format, ".wld"), c.extensions) << c.image;
}

TEST(SiblingFiles, FoundInAnyCaseBesideThePathAsGiven) {
    const TempFolder folder("corr_siblings");
    std::filesystem::create_directories(folder.path("dir.tfw"));
    std::filesystem::create_directories(folder.path("view"));
    const std::string image = folder.path("a.tif");
    const std::string link = folder.path("view/b.tif");
    std::filesystem::create_symlink(image, link);
    EXPECT_EQ(existingCompanion(image, ".tfw"), "");
    EXPECT_EQ(companionForWriting(image, ".tfw"), folder.path("a.tfw"));
    writeFileBytes(folder.path("A.Tfw"), "x");
    EXPECT_EQ(existingCompanion(image, ".tfw"), folder.path("A.Tfw"));
    EXPECT_EQ(companionForWriting(image, ".tfw"), folder.path("A.Tfw"));
    // Beside a link, never beside the file it names.
    EXPECT_EQ(existingCompanion(link, ".tfw"), "");
    EXPECT_EQ(companionForWriting(link, ".tfw"), folder.path("view/b.tfw"));
    // A folder is no companion; an empty image path has none.
    EXPECT_EQ(existingCompanion(folder.path("dir.tif"), ".tfw"), "");
    EXPECT_EQ(companionForWriting("", ".tfw"), "");

    writeFileBytes(folder.path("big.tab"), std::string(2000, 'x'));
    EXPECT_EQ(readSmallFile(folder.path("big.tab"), 2000)->size(), 2000u);
    EXPECT_FALSE(readSmallFile(folder.path("big.tab"), 1999));
    EXPECT_FALSE(readSmallFile(folder.path("dir.tfw")));
    EXPECT_FALSE(readSmallFile(folder.path("none")));
}

// A folder too large to list is not read again while no name comes or goes
// in it; once names go, it is listed again (a world file in another case
// is found only by listing).
TEST(SiblingFiles, AFolderTooLargeToListIsListedAgainOnceItChanges) {
    const TempFolder folder("corr_crowded");
    const std::string image = folder.path("a.tif");
    writeFileBytes(folder.path("a.Tfw"), "x");
    std::vector<std::string> others;
    for (size_t k = 0; k < pw::kMostNamesListedForSiblings; ++k) {
        others.push_back(folder.path("o" + std::to_string(k)));
        writeFileBytes(others.back(), "");
    }
    EXPECT_EQ(existingCompanion(image, ".tfw"), "");
    EXPECT_EQ(existingCompanion(image, ".tfw"), "");
    // Past the coarsest clock tick of a folder's times.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (const std::string& other : others)
        std::filesystem::remove(other);
    EXPECT_EQ(existingCompanion(image, ".tfw"), folder.path("a.Tfw"));
}

} // namespace
