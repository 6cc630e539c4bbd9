/*
 * Checks FileSpecification path handling. fileName splits at the last '/', counting neither a
 * backslash nor a trailing '/'. Extensions are replaced only inside the file name, and replaceName
 * and assignment change the path. A marker path makes a specification uninitialised. The tests
 * also cover existence, size and fopen on real files. openImageStream returns a FileStream for a
 * small file and throws for a missing one.
 */
#include "qm_exception.h"
#include "qm_fileSpecification.h"
#include "qm_fileStream.h"
#include "qm_largeFileStream.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace Quillmark {
namespace {

// Constructing a FileSpecification from exactly this string makes it uninitialised.
const char* const marker = "///:::\\\\\\UNITIALIZED_FILESPEC";

TEST(FileSpecification, FileNameIsThePartAfterTheLastSeparator) {
    // "/maps/" gives "maps/" because its final '/' is skipped and the split falls at the one
    // before. "/" has nothing left to split at, so it stays whole. With no '/', the Windows path
    // stays whole too, and UTF-8 bytes pass through unchanged.
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"/maps/a.sid", "a.sid"},
        {"a.sid", "a.sid"},
        {"/a.sid", "a.sid"},
        {"/maps/", "maps/"}, // a separator in the last position is not one
        {"/", "/"},
        {"", ""},
        {"maps/sub/a", "a"},
        {"C:\\maps\\a.sid", "C:\\maps\\a.sid"},
        {"/karten/stra\xc3\x9f"
         "e.sid",
         "stra\xc3\x9f"
         "e.sid"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileSpecification(c.path).fileName(), c.name) << c.path;
}

TEST(FileSpecification, ExtensionsAreReplacedInTheFileNameOnly) {
    // The last '.' of the file name starts the extension, and a null extension removes it along
    // with the dot. A name without a dot gets one appended, and a dot in a folder name such as
    // "maps.v2" is ignored.
    const struct {
        const char* path;
        const char* extension;
        const char* result;
    } cases[] = {
        {"/maps/a.b.sid", "SDW", "/maps/a.b.SDW"},
        {"/maps/a.b.sid", nullptr, "/maps/a.b"},
        {"/maps/a.sid", "SDW", "/maps/a.SDW"},
        {"/maps/a", "SDW", "/maps/a.SDW"},
        {"/a.sid", "SDW", "/a.SDW"},
        {"a.sid", "tfw", "a.tfw"},
        {"/maps.v2/a", "SDW", "/maps.v2/a.SDW"},
        {"/maps/", nullptr, "/maps/"},
    };
    for (const auto& c : cases) {
        FileSpecification file(c.path);
        file.replaceExtension(c.extension);
        EXPECT_STREQ(file.path(), c.result) << c.path;
    }
    // withoutExtension returns a changed copy and leaves the original path intact.
    const FileSpecification original("/maps/a.b.sid");
    EXPECT_STREQ(original.withoutExtension().path(), "/maps/a.b");
    EXPECT_STREQ(original.path(), "/maps/a.b.sid");
}

// With no '/', replaceName replaces the whole path. Assigning a string resets the path entirely.
TEST(FileSpecification, ReplaceNameSwapsTheTextAfterTheLastSlash) {
    FileSpecification plain("a.sid");
    plain.replaceName("b.sid");
    EXPECT_STREQ(plain.path(), "b.sid");
    FileSpecification nested("/x/y/a.sid");
    nested.replaceName("b.SDW");
    EXPECT_STREQ(nested.path(), "/x/y/b.SDW");
    FileSpecification assigned("/x");
    assigned = "/other/c.sid";
    EXPECT_EQ(assigned.fileName(), "c.sid");
}

TEST(FileSpecification, TheUninitialisedMarker) {
    // The length check guards the marker text, since only the exact string counts as
    // uninitialised.
    ASSERT_EQ(std::strlen(marker), 29u);
    FileSpecification file(marker);
    EXPECT_TRUE(file.isUninitialised());
    EXPECT_FALSE(file.exists());
    EXPECT_THROW(file.fileSize(), IOException);
    // On the marker, replaceName yields exactly the given path, and the result is no longer
    // uninitialised. A mere prefix of the marker never counts.
    file.replaceName("/maps/a.sid");
    EXPECT_STREQ(file.path(), "/maps/a.sid");
    EXPECT_FALSE(file.isUninitialised());
    EXPECT_FALSE(FileSpecification("///:::").isUninitialised());
}

TEST(FileSpecification, ExistsAndSizeOfRealFiles) {
    TempFolder folder;
    const FileSpecification file(folder.write("a.sid", std::string(100, 'x')).c_str());
    EXPECT_TRUE(file.exists());
    EXPECT_EQ(file.fileSize(), 100);
    // fopen hands back a plain FILE* that the caller must close.
    FILE* opened = file.fopen("rb");
    ASSERT_NE(opened, nullptr);
    std::fclose(opened);

    const FileSpecification missing(folder.path("missing.sid").c_str());
    EXPECT_FALSE(missing.exists());
    EXPECT_EQ(missing.fopen("rb"), nullptr);
    // fileSize on a missing file throws kindOpen, and its text ends with the full path.
    try {
        missing.fileSize();
        FAIL() << "no exception";
    } catch (const IOException& e) {
        EXPECT_EQ(std::string(e.text()),
                  "[4][2210]An I/O problem has occurred. [4][4003]Cannot open file. " +
                      folder.path("missing.sid"));
        EXPECT_EQ(e.kind(), IOException::kindOpen);
    }
    // A folder path does not count as an existing file.
    EXPECT_FALSE(FileSpecification(folder.path().c_str()).exists());
}

TEST(FileSpecification, IOExceptionNamesThePath) {
    const IOException e(FileSpecification("/a/b.sid"), IOException::kindOpen);
    EXPECT_STREQ(e.text(),
                 "[4][2210]An I/O problem has occurred. [4][4003]Cannot open file. /a/b.sid");
}

// A 3-byte file yields a FileStream opened in rb mode. The caller owns the returned stream, hence
// the unique_ptr and the delete below.
TEST(FileSpecification, OpenImageStreamPicksFileStreamForSmallFiles) {
    TempFolder folder;
    const FileSpecification file(folder.write("small.sid", "abc").c_str());
    std::unique_ptr<Stream> stream(openImageStream(file));
    ASSERT_NE(dynamic_cast<FileStream*>(stream.get()), nullptr);
    char got[3];
    ASSERT_TRUE(stream->read(got, 3));
    EXPECT_EQ(std::string(got, 3), "abc");
    EXPECT_STREQ(stream->streamMode(), "rb");

    // A missing file throws an Exception whose text differs from the IOException that fileSize
    // raises.
    try {
        delete openImageStream(FileSpecification(folder.path("missing.sid").c_str()));
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.text(), "[4][2368]Cannot open file.");
    }
}

} // namespace
} // namespace Quillmark
