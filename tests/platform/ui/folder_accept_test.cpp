/*
 * Checks acceptFolder and folderTextAsTyped. acceptFolder turns a folder text into an absolute,
 * normal path, resolved against the working folder or a given base, and makes it the working
 * folder. When it refuses, it shows a warning box, or none for empty text. folderTextAsTyped keeps
 * typed blanks only when they are part of an existing folder's name. The fixture builds maps/sub,
 * a read-only folder and a plain file in a temporary root, then restores the working folder and
 * the read-only folder's permissions afterwards, so the root's contents can be removed.
 */
#include "folder_accept.h"

#include "scripted_message_boxes.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

namespace pw::ui {
namespace {

namespace fs = std::filesystem;

class FolderAccept : public ::testing::Test {
protected:
    void SetUp() override {
        savedWorkingFolder_ = fs::current_path();
        fs::create_directories(path("maps/sub"));
        fs::create_directories(path("locked"));
        // A plain file, which must be refused as not a folder.
        root_.write("plain.txt", "x");
        ::chmod(path("locked").c_str(), 0555);
    }
    void TearDown() override {
        fs::current_path(savedWorkingFolder_);
        ::chmod(path("locked").c_str(), 0755);
    }

    std::string path(const char* relative) const { return root_.path(relative); }

    fs::path savedWorkingFolder_;
    TempFolder root_{"pw-folder-accept"};
    testing::ScriptedMessageBoxes messages_;
};

TEST_F(FolderAccept, AcceptsExistingFoldersAndMakesThemTheWorkingFolder) {
    struct Case {
        std::string text;
        std::string folder;
    };
    // Every text names an existing folder; the expected form has no trailing separator and no
    // "..".
    const Case cases[] = {
        {path("maps"), path("maps")},
        {path("maps") + "/", path("maps")},  // the trailing separator goes
        {path("maps/sub/.."), path("maps")}, // the absolute, normal form
        {"/", "/"},                          // never the separator of the root
    };
    for (const Case& c : cases) {
        // With false a read-only folder would be refused, but none of these folders is read-only.
        const FolderAcceptance result = acceptFolder(c.text, false, messages_, nullptr);
        EXPECT_TRUE(result.accepted) << c.text;
        EXPECT_EQ(result.text, c.folder) << c.text;
        EXPECT_EQ(fs::current_path().string(), c.folder) << c.text;
    }
    // Successful accepts raise no box at all.
    EXPECT_TRUE(messages_.shown().empty());
}

TEST_F(FolderAccept, ResolvesARelativeTextAgainstTheWorkingFolder) {
    fs::current_path(root_.path());
    // "maps/sub" is relative, so it is joined to the working folder set just above.
    const FolderAcceptance result = acceptFolder("maps/sub", true, messages_, nullptr);
    EXPECT_TRUE(result.accepted);
    EXPECT_EQ(result.text, path("maps/sub"));
}

// Inside a base folder the text is resolved there; a refusal shows it as
// it was given, not joined to the base.
TEST_F(FolderAccept, ResolvesARelativeTextInsideTheBaseAndShowsItAsGiven) {
    // The last argument is the base, so "sub/" resolves to maps/sub and loses its trailing
    // separator.
    const FolderAcceptance inside = acceptFolder("sub/", true, messages_, nullptr, path("maps"));
    EXPECT_TRUE(inside.accepted);
    EXPECT_EQ(inside.text, path("maps/sub"));
    EXPECT_EQ(fs::current_path().string(), path("maps/sub"));

    messages_.expect(118);
    EXPECT_FALSE(acceptFolder("no such/", true, messages_, nullptr, path("maps")).accepted);
    ASSERT_EQ(messages_.shown().size(), 1u);
    // The refusal shows the text as given, only without its trailing separator, not joined to the
    // base.
    EXPECT_EQ(messages_.shown()[0].text, "Invalid directory: no such");
}

TEST_F(FolderAccept, EmptyTextStaysWithoutAMessage) {
    // Empty text is refused silently, and the working folder is left as it was.
    const FolderAcceptance result = acceptFolder("", false, messages_, nullptr);
    EXPECT_FALSE(result.accepted);
    EXPECT_EQ(fs::current_path(), savedWorkingFolder_);
}

TEST_F(FolderAccept, RefusesWhatIsNoFolderWithMessage118) {
    // A missing name, a plain file, and the missing name with a trailing separator are all
    // refused; the third message drops the separator.
    for (const std::string& text : {path("missing"), path("plain.txt"), path("missing") + "/"}) {
        messages_.expect(118);
        const FolderAcceptance result = acceptFolder(text, true, messages_, nullptr);
        EXPECT_FALSE(result.accepted) << text;
    }
    ASSERT_EQ(messages_.shown().size(), 3u);
    EXPECT_EQ(messages_.shown()[0].text, "Invalid directory: " + path("missing"));
    EXPECT_EQ(messages_.shown()[2].text, "Invalid directory: " + path("missing"));
    EXPECT_EQ(messages_.shown()[0].icon, Icon::Warning);
    EXPECT_EQ(fs::current_path(), savedWorkingFolder_);
}

TEST_F(FolderAccept, ReadOnlyFolderNeedsPermission) {
    // With false, a folder without write permission raises box 200 instead of being accepted.
    messages_.expect(200);
    const FolderAcceptance refused = acceptFolder(path("locked/"), false, messages_, nullptr);
    EXPECT_FALSE(refused.accepted);
    ASSERT_EQ(messages_.shown().size(), 1u);
    EXPECT_EQ(messages_.shown()[0].text, "The directory " + path("locked") + " is read-only.");
    EXPECT_EQ(fs::current_path(), savedWorkingFolder_);

    // With true, the same folder is accepted and becomes the working folder.
    const FolderAcceptance allowed = acceptFolder(path("locked"), true, messages_, nullptr);
    EXPECT_TRUE(allowed.accepted);
    EXPECT_EQ(fs::current_path().string(), path("locked"));
}

TEST_F(FolderAccept, TypedTextIsTrimmedOnlyWhenItNamesNoFolder) {
    // A real folder whose name ends in a blank, so keeping the blank and trimming it lead to
    // different folders.
    fs::create_directories(path("trail "));
    fs::current_path(root_.path());
    const struct {
        std::string text;
        std::string base;
        std::string taken;
    } cases[] = {
        {path("trail "), "", path("trail ")},
        {"trail ", "", "trail "},           // inside the working folder
        {"trail ", root_.path(), "trail "}, // inside the base
        {"  maps\t", "", "maps"},           // no such folder with the blanks
        {"trail ", path("maps"), "trail"},  // not inside that base
        {" \t ", "", ""},
        {"", "", ""},
    };
    // The text is kept as typed when it names a folder as it stands, in the working folder or
    // inside the base; otherwise blanks and tabs at both ends are trimmed, and text that is all
    // blanks becomes empty.
    for (const auto& c : cases)
        EXPECT_EQ(folderTextAsTyped(c.text, c.base), c.taken) << "[" << c.text << "] in " << c.base;
}

} // namespace
} // namespace pw::ui
