/*
 * Exercises the catalogue path helpers against real folders and files: RelativePath turns an image
 * path into one relative to the catalogue file, CreateDirectoryChain makes nested folders, and
 * SamePathIgnoringCase, PathIdentityKey, IsPathUnique and FullPathKeys decide when two paths name
 * one image. ResolveTest lays out a temporary tree with the catalogue at root/cat/x.ric, then
 * checks how ResolveOnSearchPath and FindImageFile fill in each entry's full path from its stored
 * path, a search path and the catalogue's folder. ResolveOnSearchPath also moves the working
 * folder, so tests that depend on it set the working folder themselves first.
 */
#include "catalogue_paths.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// One RelativePath case: from is the catalogue file, to is the image, expected is the stored path
// that results.
struct RelativeCase {
    const char* from;
    const char* to;
    const char* expected;
};

// Prefixes are compared folder by folder, not character by character: "/data/cat" and
// "/data/catalog" share only "/data", so one ".." is needed. Case counts, so "/Data" and "/data"
// have no folder in common beyond the root. Relative inputs that share no folder come back
// unchanged, and a file relative to itself is just its own name.
TEST(RelativePath, BuildsTheRelativePathFromTheCommonFolder) {
    const RelativeCase cases[] = {
        {"/cat/x.ric", "/img/a.tif", "../img/a.tif"},
        {"/cat/x.ric", "/cat/sub/a.tif", "sub/a.tif"},
        {"/cat/x.ric", "/cat/a.tif", "a.tif"},
        {"/cat/x.ric", "/cat/x.ric", "x.ric"},
        {"/a/b/c/x.ric", "/a/d.tif", "../../d.tif"},
        {"/a/x.ric", "/a/b/c/d.tif", "b/c/d.tif"},
        // The common prefix ends inside a folder name.
        {"/data/cat/x.ric", "/data/catalog/a.tif", "../catalog/a.tif"},
        {"/data/x1.ric", "/data/x2/a.tif", "x2/a.tif"},
        // Folders differing in case are different folders.
        {"/Data/x.ric", "/data/a.tif", "../data/a.tif"},
        {"/maps/Cat/x.ric", "/maps/cat/a.tif", "../cat/a.tif"},
        // No folder in common: unchanged.
        {"x.ric", "a.tif", "a.tif"},
        {"cat/x.ric", "img/a.tif", "img/a.tif"},
    };
    // The streamed "from -> to" names the failing case, because the loop runs every case under a
    // single test.
    for (const auto& c : cases)
        EXPECT_EQ(RelativePath(c.from, c.to), c.expected) << c.from << " -> " << c.to;
}

// Each test gets its own TempFolder, so folders made by one test never meet another's.
class DirectoryChainTest : public ::testing::Test {
protected:
    TempFolder folder_;
};

// Making a chain that already exists still answers true. A trailing '/' is accepted, and leading
// and trailing blanks and tabs are trimmed ("  .../e/f \t" makes e/f). The root "/" also counts as
// success.
TEST_F(DirectoryChainTest, CreatesMissingLevelsAndAcceptsExistingFolders) {
    const std::string deep = folder_.path("a/b/c");
    EXPECT_TRUE(CreateDirectoryChain(deep));
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_TRUE(CreateDirectoryChain(deep));
    EXPECT_TRUE(CreateDirectoryChain(folder_.path("a/d/")));
    EXPECT_TRUE(fs::is_directory(folder_.path("a/d")));
    EXPECT_TRUE(CreateDirectoryChain("  " + folder_.path("e/f") + " \t"));
    EXPECT_TRUE(fs::is_directory(folder_.path("e/f")));
    EXPECT_TRUE(CreateDirectoryChain("/"));
}

// Each of these answers false: an existing regular file, a folder under that file, folders under
// /proc where none can be made, the empty string and a string of blanks only.
TEST_F(DirectoryChainTest, AnswersFalseWhereNoFolderCanBeMade) {
    folder_.write("file", "x");
    for (const std::string& path :
         {folder_.path("file"), folder_.path("file/below"), std::string("/proc/pw_no_such/folder"),
          std::string("/proc/pw_no_such"), std::string(), std::string("   ")}) {
        EXPECT_FALSE(CreateDirectoryChain(path)) << "'" << path << "'";
    }
}

TEST_F(DirectoryChainTest, ParentThatCannotBeWrittenGivesFalse) {
    // The effective user id 0 ignores the 0555 mode, so the false answer expected below would not
    // come.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    const std::string locked = folder_.path("locked");
    ASSERT_TRUE(CreateDirectoryChain(locked));
    ::chmod(locked.c_str(), 0555);
    EXPECT_FALSE(CreateDirectoryChain(locked + "/sub/deeper"));
    ::chmod(locked.c_str(), 0755);
}

// Paths compare equal ignoring case, after removing "." parts, doubled slashes and "x/.." pairs. A
// relative path is taken against the current working folder. A different name or a longer
// extension ("a.tiff" against "a.tif") still differs.
TEST(PathIdentity, ComparesCleanedAbsolutePathsWithoutCase) {
    const std::string cwd = fs::current_path().string();
    EXPECT_TRUE(SamePathIgnoringCase("/maps/A.tif", "/MAPS/a.TIF"));
    EXPECT_TRUE(SamePathIgnoringCase("/maps/./a.tif", "/maps/a.tif"));
    EXPECT_TRUE(SamePathIgnoringCase("/maps//a.tif", "/maps/a.tif"));
    EXPECT_TRUE(SamePathIgnoringCase("/maps/x/../a.tif", "/maps/a.tif"));
    EXPECT_TRUE(SamePathIgnoringCase("a.tif", cwd + "/a.tif"));
    EXPECT_FALSE(SamePathIgnoringCase("/maps/a.tif", "/maps/b.tif"));
    EXPECT_FALSE(SamePathIgnoringCase("/maps/a.tif", "/maps/a.tiff"));
}

// For every pair, key equality must agree with SamePathIgnoringCase, whichever way the comparison
// goes. The last pair differs only in non-ASCII bytes.
TEST(PathIdentity, KeysAreEqualExactlyForTheSamePath) {
    const std::string cwd = fs::current_path().string();
    const std::pair<std::string, std::string> pairs[] = {
        {"/maps/A.tif", "/MAPS/a.TIF"},  {"/maps/./a.tif", "/maps/a.tif"},
        {"/maps//a.tif", "/maps/a.tif"}, {"/maps/x/../a.tif", "/maps/a.tif"},
        {"a.tif", cwd + "/a.tif"},       {"/maps/a.tif", "/maps/b.tif"},
        {"/maps/a.tif", "/maps/a.tiff"}, {"/maps/\xc3\x84.tif", "/maps/\xc3\xa4.tif"}};
    for (const auto& [a, b] : pairs) {
        EXPECT_EQ(PathIdentityKey(a) == PathIdentityKey(b), SamePathIgnoringCase(a, b))
            << a << " / " << b;
    }
}

// The catalogue's full paths are "/m/a.tif", "" (an entry not yet resolved) and "/m/B.tif". The
// third argument is the index of an entry to skip, and -1 skips none.
TEST(PathIdentity, IsPathUniqueSkipsTheExcludedAndUnresolvedEntries) {
    CRasterCatalogue catalogue;
    for (const char* full : {"/m/a.tif", "", "/m/B.tif"}) {
        auto entry = std::make_unique<CRasterCatalogueEntry>("x", CBoundingBox());
        entry->SetFullPath(full);
        ASSERT_TRUE(catalogue.Add(std::move(entry)));
    }
    EXPECT_FALSE(IsPathUnique(&catalogue, "/m/A.TIF", -1));
    // Skipping entry 0 removes the only entry that matches "/m/A.TIF".
    EXPECT_TRUE(IsPathUnique(&catalogue, "/m/A.TIF", 0));
    // "./" is removed before comparing, so this matches entry 2, which skipping entry 0 does not
    // touch.
    EXPECT_FALSE(IsPathUnique(&catalogue, "/m/./b.tif", 0));
    EXPECT_TRUE(IsPathUnique(&catalogue, "/m/b.tif", 2));
    EXPECT_TRUE(IsPathUnique(&catalogue, "/m/c.tif", -1));
    // The empty path is unique even though entry 1 has an empty full path: unresolved entries
    // never match.
    EXPECT_TRUE(IsPathUnique(&catalogue, "", -1));
    // With no catalogue, nothing can clash.
    EXPECT_TRUE(IsPathUnique(nullptr, "/m/a.tif", -1));
    // The keys answer as IsPathUnique does without an excluded entry.
    const std::unordered_set<std::string> keys = FullPathKeys(catalogue);
    // Two keys, not three: entry 1's empty full path gives no key.
    EXPECT_EQ(keys.size(), 2u);
    // A path is unique exactly when its key is not in the set, including the "x/.." spelling of
    // a.tif and the empty path.
    for (const char* path : {"/m/A.TIF", "/m/./b.tif", "/m/c.tif", "/m/x/../a.tif", ""})
        EXPECT_EQ(!keys.contains(PathIdentityKey(path)), IsPathUnique(&catalogue, path, -1))
            << path;
}

// root/cat holds the catalogue; images lie beside it, below it and in
// search folders.
class ResolveTest : public ::testing::Test {
protected:
    // Lays out the images the resolve tests look for. "dup.tif" is in both cat and search2,
    // "s.tif" is in both search folders, and "back\\slash.tif" is a file whose name itself holds a
    // backslash. The catalogue's path fixes the folder that stored names are read against.
    void SetUp() override {
        for (const char* file :
             {"cat/local.tif", "cat/sub/rel.tif", "cat/dup.tif", "imgs/a.tif", "imgs/win.tif",
              "search1/s.tif", "search2/s.tif", "search2/dup.tif", "cat/back\\slash.tif"})
            root_.write(file, "image");
        catalogue_.SetPath(root_.path("cat/x.ric"));
    }
    // An empty full path leaves the entry unresolved, so ResolveOnSearchPath has to find it.
    void Add(const std::string& stored, const std::string& full = {}) {
        auto entry = std::make_unique<CRasterCatalogueEntry>(stored, CBoundingBox());
        entry->SetFullPath(full);
        ASSERT_TRUE(catalogue_.Add(std::move(entry)));
    }
    // The entry's full path is absolute and names the file at expected.
    void ExpectResolvedTo(int index, const std::string& expected) {
        // fs::equivalent compares the files themselves, so any spelling of the right path passes,
        // as long as it is absolute.
        const std::string& full = catalogue_.GetAt(index)->GetFullPath();
        EXPECT_TRUE(full.starts_with('/')) << full;
        EXPECT_TRUE(fs::equivalent(full, root_.path(expected)))
            << "entry " << index << ": " << full << " is not " << expected;
    }
    TempFolder root_;
    CRasterCatalogue catalogue_;
};

// The search path "search1;;../search2" has an empty element, which is skipped. "../search2" names
// root/search2 only when read against the catalogue's folder, root/cat. dup.tif resolves to
// search2's copy, not the one beside the catalogue, so the search path is tried first. s.tif takes
// search1's copy because search1 comes first. Windows separators in a stored name are tried as
// '/', but the file whose name really holds a backslash is still found.
TEST_F(ResolveTest, FindsEntriesOnTheSearchPathThenBesideTheCatalogue) {
    Add("local.tif");
    Add("sub/rel.tif");
    Add("s.tif");
    Add("dup.tif");
    Add("..\\imgs\\win.tif");
    Add("back\\slash.tif");
    Add(root_.path("imgs/a.tif"));
    Add("nowhere.tif", root_.path("imgs/a.tif"));
    Add("local.tif", root_.path("gone/local.tif"));

    // -7 is a sentinel: when every entry is found, the out-parameter is left untouched.
    int unresolved = -7;
    ASSERT_TRUE(
        ResolveOnSearchPath(catalogue_, root_.path("search1") + ";;../search2", &unresolved));
    EXPECT_EQ(unresolved, -7);
    ExpectResolvedTo(0, "cat/local.tif");
    ExpectResolvedTo(1, "cat/sub/rel.tif");
    ExpectResolvedTo(2, "search1/s.tif");
    ExpectResolvedTo(3, "search2/dup.tif");
    ExpectResolvedTo(4, "imgs/win.tif");
    ExpectResolvedTo(5, "cat/back\\slash.tif");
    ExpectResolvedTo(6, "imgs/a.tif");
    // An entry whose full path already names an existing file keeps that string exactly as it was.
    EXPECT_EQ(catalogue_.GetAt(7)->GetFullPath(), root_.path("imgs/a.tif"));
    // A full path to a missing file is dropped and the entry is resolved again from its stored
    // name.
    ExpectResolvedTo(8, "cat/local.tif");
}

// Resolution stops at the first entry that cannot be found and reports its index. Entry 2's file
// exists, yet its full path stays empty because nothing after the failure is tried.
TEST_F(ResolveTest, StopsAtTheFirstEntryThatCannotBeFound) {
    Add("local.tif");
    Add("missing.tif");
    Add("sub/rel.tif");
    Add("C:\\maps\\a.tif");
    int unresolved = -1;
    EXPECT_FALSE(ResolveOnSearchPath(catalogue_, "", &unresolved));
    EXPECT_EQ(unresolved, 1);
    ExpectResolvedTo(0, "cat/local.tif");
    EXPECT_EQ(catalogue_.GetAt(2)->GetFullPath(), "");

    // With "missing.tif" removed, "sub/rel.tif" moves to index 1 and resolves, so the drive-letter
    // path at index 2 is now the first failure.
    catalogue_.RemoveEntry(1);
    EXPECT_FALSE(ResolveOnSearchPath(catalogue_, "", &unresolved));
    EXPECT_EQ(unresolved, 2) << "a Windows drive path has no file here";
}

// Whether every entry is found or not: a name typed afterwards (a new
// catalogue's, in a tool) lands beside the catalogue.
TEST_F(ResolveTest, LeavesTheWorkingFolderAtTheCataloguesFolder) {
    // Each round starts with the working folder at imgs. One round has an entry that is found, the
    // other has one that is not.
    for (const char* stored : {"local.tif", "missing.tif"}) {
        fs::current_path(root_.path("imgs"));
        catalogue_.Clear();
        Add(stored);
        ResolveOnSearchPath(catalogue_, root_.path("search1"));
        // In both rounds the working folder ends at root/cat, so a bare name such as "small.ric"
        // becomes a path beside the catalogue.
        EXPECT_EQ(fs::current_path().string(), root_.path("cat")) << stored;
        EXPECT_EQ(AbsolutePath("small.ric"), root_.path("cat/small.ric")) << stored;
    }
}

TEST_F(ResolveTest, FoldersAreNotImages) {
    // A folder named like the stored name is not returned, and an empty name finds nothing even
    // with a search path given.
    EXPECT_EQ(FindImageFile("sub", root_.path("cat"), ""), "");
    EXPECT_EQ(FindImageFile("", root_.path("cat"), root_.path("search1")), "");
    // The third argument is a search folder: s.tif there is returned with its full path.
    EXPECT_EQ(FindImageFile("s.tif", root_.path("cat"), root_.path("search2")),
              root_.path("search2/s.tif"));
}

TEST(CatalogueFolder, IsTheWorkingFolderForACatalogueWithoutFolder) {
    // A catalogue name with no folder part gives the working folder. A file in the root gives "/",
    // not an empty string.
    EXPECT_EQ(CatalogueFolder(CRasterCatalogue("New Raster Image Catalog File")),
              fs::current_path().string());
    EXPECT_EQ(CatalogueFolder(CRasterCatalogue("/maps/x.ric")), "/maps");
    EXPECT_EQ(CatalogueFolder(CRasterCatalogue("/x.ric")), "/");
}

} // namespace
