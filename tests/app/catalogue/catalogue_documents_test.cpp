// The document operations on the current catalogue and the adding of image
// references, driven through scripted message boxes and file dialogs over
// real images placed by the georeferencing module.
#include "add_references.h"
#include "catalogue_documents.h"
#include "editor_test_support.h"
#include "path_names.h"
#include "raster_image.h"
#include "recent_catalogues.h"

#include "file_bytes.h"
#include "scripted_dialogs.h"
#include "scripted_message_boxes.h"
#include "text_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace raster {
namespace {

using editor_test::Pixels;
using editor_test::placedTiff;
using pw::ui::Answer;
using pw::ui::FileDialogResult;

// Message id expected when a path is refused because a catalogue file cannot store it as it would
// be written; the test of refused files checks its full text.
constexpr int kUnstorableName = 20110; // why a name was refused

// gtest takes ownership of the environment and runs its set-up before any test, so every test here
// sees the georeferencing module ready; the pointer is kept only so that the registration runs
// during static initialisation.
const ::testing::Environment* const kGeoModule =
    ::testing::AddGlobalTestEnvironment(new editor_test::GeoModuleEnvironment);

// Builds an accepted answer for the scripted file dialogs, with the chosen paths in order; tests
// pass an empty FileDialogResult to files_.answer for a cancelled dialog.
FileDialogResult chose(std::vector<std::string> paths, int panelChoice = -1) {
    FileDialogResult result;
    result.accepted = true;
    result.paths = std::move(paths);
    result.panelChoice = panelChoice;
    return result;
}

// Each test gets a fresh temporary folder, an empty recent list, and message boxes and file
// dialogs that answer from a script; documents_ is declared last, so the three members it is built
// from exist before it and outlive it.
class Documents : public ::testing::Test {
protected:
    // A RIC file of the given lines.
    std::string ric(const std::string& name, const std::string& lines) {
        // The name may hold subfolders, as "cat/here.ric" and "maps/cat.ric" do; the returned path
        // is the one later compared with GetPath and the recent list.
        return dir_.write(name, lines);
    }
    // One catalogue line: the quoted stored path, then minX, minY, maxX, maxY for a box 40 wide
    // and 30 tall, ended by CRLF; std::to_string gives six decimals, so entryLine("a.tif", 1, 2)
    // is "\"a.tif\",1.000000,2.000000,41.000000,32.000000\r\n", the same form a save is expected
    // to write.
    std::string entryLine(const std::string& stored, double x, double y) {
        return "\"" + stored + "\"," + std::to_string(x) + "," + std::to_string(y) + "," +
               std::to_string(x + 40) + "," + std::to_string(y + 30) + "\r\n";
    }
    std::vector<std::string> storedPaths() const {
        std::vector<std::string> paths;
        // Current() is checked on every pass, so the list is empty when no catalogue is open
        // rather than dereferencing null.
        for (int i = 0; documents_.Current() && i < documents_.Current()->GetCount(); ++i) {
            paths.push_back(documents_.Current()->GetAt(i)->GetStoredPath());
        }
        return paths;
    }
    std::vector<std::string> recent() const {
        std::vector<std::string> paths;
        // Paths in the recent list's own index order, which the tests compare as a whole.
        for (int i = 0; i < recent_.GetSize(); ++i) {
            paths.push_back(recent_.GetRecentAt(i));
        }
        return paths;
    }

    TempFolder dir_;
    RecentCatalogues recent_;
    pw::ui::testing::ScriptedMessageBoxes messages_;
    pw::ui::testing::ScriptedFileDialogs files_;
    CatalogueDocuments documents_{recent_, messages_, files_};
};

TEST_F(Documents, OpenReadsTheFileAndDropsThePlaceholderFromTheRecentList) {
    const std::string path = ric("maps.ric", entryLine("a.tif", 0, 0) + entryLine("b.tif", 40, 0));
    // A new, unsaved catalogue puts its placeholder name into the recent list.
    documents_.NewCatalogue();
    EXPECT_EQ(recent(), std::vector<std::string>{"New Raster Image Catalog File"});
    ASSERT_TRUE(documents_.OpenCatalogue(path));
    ASSERT_NE(documents_.Current(), nullptr);
    EXPECT_EQ(storedPaths(), (std::vector<std::string>{"a.tif", "b.tif"}));
    EXPECT_FALSE(documents_.Current()->IsModified());
    // Opening a real file removes the placeholder instead of keeping it beside the path.
    EXPECT_EQ(recent(), std::vector<std::string>{path});
}

TEST_F(Documents, OpenAsksAboutUnsavedChangesFirst) {
    const std::string first = ric("first.ric", entryLine("a.tif", 0, 0));
    const std::string second = ric("second.ric", entryLine("b.tif", 0, 0));
    ASSERT_TRUE(documents_.OpenCatalogue(first));
    documents_.Current()->SetModified(true);

    // Message 119 is asked before a modified catalogue is replaced; Cancel abandons the open and
    // keeps the entries and the modified flag.
    messages_.expect(119, Answer::Cancel);
    EXPECT_FALSE(documents_.OpenCatalogue(second));
    EXPECT_EQ(storedPaths(), std::vector<std::string>{"a.tif"});
    EXPECT_TRUE(documents_.Current()->IsModified());

    // Yes with a cancelled save: nothing changes either.
    messages_.expect(119, Answer::Yes);
    // Yes saves first; the empty dialog answer cancels that save, so the open is abandoned as
    // well.
    files_.answer({});
    EXPECT_FALSE(documents_.OpenCatalogue(second));
    EXPECT_EQ(documents_.Current()->GetPath(), first);

    // No drops the changes and opens the second file unmodified.
    messages_.expect(119, Answer::No);
    EXPECT_TRUE(documents_.OpenCatalogue(second));
    EXPECT_EQ(storedPaths(), std::vector<std::string>{"b.tif"});
    EXPECT_FALSE(documents_.Current()->IsModified());
}

TEST_F(Documents, AFileThatIsNoCatalogueLeavesNoCatalogueAndLeavesTheRecentList) {
    const std::string good = ric("good.ric", entryLine("a.tif", 0, 0));
    const std::string bad = ric("bad.ric", "this is no catalogue\r\n");
    ASSERT_TRUE(documents_.OpenCatalogue(good));
    // The bad path is put in the list by hand so the test can see that the failed open takes it
    // out again.
    recent_.AddRecent(bad);
    messages_.expect(120);
    // The call still returns true; the failure shows only as message 120 with the path, and as no
    // current catalogue.
    EXPECT_TRUE(documents_.OpenCatalogue(bad));
    EXPECT_EQ(messages_.shown().back().text, "Unable to open file: " + bad);
    EXPECT_EQ(documents_.Current(), nullptr);
    // Only the bad path leaves the list; the earlier catalogue's path stays although that
    // catalogue is no longer open.
    EXPECT_EQ(recent(), std::vector<std::string>{good});

    messages_.expect(120);
    // A file that does not exist takes the same way: message 120 and no catalogue.
    EXPECT_TRUE(documents_.OpenCatalogue(dir_.path("missing.ric")));
    EXPECT_EQ(documents_.Current(), nullptr);
}

TEST_F(Documents, SaveWritesTheChosenFileAndNamesTheCatalogueAfterIt) {
    documents_.NewCatalogue();
    documents_.Current()->Add(
        std::make_unique<CRasterCatalogueEntry>("a.tif", CBoundingBox(1, 2, 3, 4)));
    documents_.Current()->SetModified(true);

    // A cancelled save returns false and leaves the modified flag set.
    files_.answer({}); // cancelled
    EXPECT_FALSE(documents_.SaveCatalogueAs());
    EXPECT_TRUE(documents_.Current()->IsModified());

    const std::string path = dir_.path("saved.ric");
    files_.answer(chose({path}));
    ASSERT_TRUE(documents_.SaveCatalogueAs());
    // The written bytes are the entry line in the same six-decimal, CRLF form that entryLine
    // produces.
    EXPECT_EQ(readFileBytes(path), "\"a.tif\",1.000000,2.000000,3.000000,4.000000\r\n");
    EXPECT_EQ(documents_.Current()->GetPath(), path);
    EXPECT_FALSE(documents_.Current()->IsModified());
    EXPECT_EQ(recent(), std::vector<std::string>{path}); // the placeholder went

    // The dialog is a save dialog that prompts before overwriting and proposes the placeholder
    // name, since the catalogue has no file yet.
    const pw::ui::FileDialogRequest& request = files_.requests().back();
    EXPECT_FALSE(request.open);
    EXPECT_EQ(request.title, "Save Raster Image Catalog");
    EXPECT_EQ(request.defaultSuffix, "*.ric");
    EXPECT_TRUE(request.overwritePrompt);
    EXPECT_EQ(request.initialName, "New Raster Image Catalog File");
}

TEST_F(Documents, AFailedSaveKeepsTheOldFileThePathAndTheChanges) {
    const std::string path = ric("kept.ric", entryLine("a.tif", 0, 0));
    ASSERT_TRUE(documents_.OpenCatalogue(path));
    // A double quote cannot be written inside the quoted path, so this save must fail; the model
    // test shows such names refused by IsStorableEntry.
    documents_.Current()->GetAt(0)->SetStoredPath("a \"quoted\" name.tif"); // not storable
    documents_.Current()->SetModified(true);
    // The old bytes are kept to prove that a failed save neither truncates nor rewrites the
    // existing file.
    const std::string before = readFileBytes(path);

    files_.answer(chose({path}));
    // Message 201 names the file that could not be saved.
    messages_.expect(201);
    EXPECT_FALSE(documents_.SaveCatalogueAs());
    EXPECT_EQ(messages_.shown().back().text,
              "Unable to save the Raster Image Catalog file: " + path);
    EXPECT_EQ(readFileBytes(path), before);
    EXPECT_EQ(documents_.Current()->GetPath(), path);
    EXPECT_TRUE(documents_.Current()->IsModified());

    // A folder that does not exist.
    documents_.Current()->GetAt(0)->SetStoredPath("a.tif");
    // A path under folders that do not exist also fails with 201, and the changes stay marked as
    // unsaved.
    files_.answer(chose({dir_.path("no/such/folder/x.ric")}));
    messages_.expect(201);
    EXPECT_FALSE(documents_.SaveCatalogueAs());
    EXPECT_TRUE(documents_.Current()->IsModified());
}

TEST_F(Documents, SavingRelativeEntriesElsewhereAsksFirst) {
    // The catalogue lies in "cat", and its entry points outside it, relative to that folder.
    const std::string path = ric("cat/here.ric", entryLine("../img/a.tif", 0, 0));
    ASSERT_TRUE(documents_.OpenCatalogue(path));
    // Marking the entry relative is what makes saving into another folder ask message 121 first.
    documents_.Current()->GetAt(0)->relative = true;

    files_.answer(chose({dir_.path("elsewhere.ric")}));
    // No abandons the save before anything is written.
    messages_.expect(121, Answer::No);
    EXPECT_FALSE(documents_.SaveCatalogueAs());
    EXPECT_FALSE(std::filesystem::exists(dir_.path("elsewhere.ric")));

    // The same folder asks nothing.
    files_.answer(chose({dir_.path("cat/again.ric")}));
    // Saving into the catalogue's own folder keeps the relative stored path unchanged.
    EXPECT_TRUE(documents_.SaveCatalogueAs());
    EXPECT_EQ(storedPaths(), std::vector<std::string>{"../img/a.tif"});
}

TEST_F(Documents, ARelativeCataloguePathStaysWithItsFileWhenTheWorkingFolderMoves) {
    placedTiff(dir_, "maps/a.tif", 0, 0);
    const std::string path = ric("maps/cat.ric", entryLine("a.tif", 0, 0));
    const std::string other = ric("other.ric", "");
    std::filesystem::create_directories(dir_.path("picked"));
    // dir_ becomes the working folder, so the catalogue can be opened by a name relative to it.
    const editor_test::WorkingFolder start(dir_.path());
    ASSERT_TRUE(documents_.OpenCatalogue("maps/cat.ric"));
    // The relative name was made absolute when opened, and that absolute path is what goes into
    // the recent list.
    EXPECT_EQ(documents_.Current()->GetPath(), path);
    EXPECT_EQ(recent(), std::vector<std::string>{path});

    // A folder picked for the search path or a tool moves the working folder.
    editor_test::pickFolder(dir_.path("picked"));
    // The entry "a.tif" is resolved against the catalogue's folder, not against the working folder
    // that pickFolder just moved.
    EXPECT_TRUE(documents_.VerifyCatalogue("")) << "the image beside the catalogue is found";
    EXPECT_EQ(documents_.Current()->GetAt(0)->GetFullPath(), dir_.path("maps/a.tif"));
    EXPECT_EQ(std::filesystem::current_path().string(), dir_.path("maps"))
        << "checking the catalogue leaves the working folder beside it";
    // The save is cancelled; it is made only to read the name the dialog proposed.
    files_.answer({});
    EXPECT_FALSE(documents_.SaveCatalogueAs());
    EXPECT_EQ(files_.requests().back().initialName, path) << "the save proposes its own file";

    // Reopened from the recent list after another catalogue.
    ASSERT_TRUE(documents_.OpenCatalogue(other));
    // The second catalogue is appended after the first.
    ASSERT_EQ(recent(), (std::vector<std::string>{path, other}));
    // Reopening from the list uses the stored absolute path, which still works with the working
    // folder elsewhere.
    ASSERT_TRUE(documents_.OpenCatalogue(recent_.GetRecentAt(0)));
    EXPECT_EQ(storedPaths(), std::vector<std::string>{"a.tif"});

    // Names chosen relative to the working folder are kept absolute too.
    editor_test::pickFolder(dir_.path("picked"));
    // A bare name from the dialog is taken relative to the current working folder, here "picked",
    // and stored as an absolute path.
    files_.answer(chose({"saved.ric"}));
    ASSERT_TRUE(documents_.SaveCatalogueAs());
    EXPECT_EQ(documents_.Current()->GetPath(), dir_.path("picked/saved.ric"));
    std::string browsed;
    // A relative name returned by the browse dialog comes back absolute, so it still names the
    // same file after the working folder moves.
    files_.answer(chose({"../maps/cat.ric"}));
    ASSERT_TRUE(documents_.BrowseForCatalogue(browsed));
    EXPECT_EQ(browsed, path);
    // Moving the working folder before opening proves that the browsed path no longer depends on
    // it.
    editor_test::pickFolder(dir_.path("maps"));
    ASSERT_TRUE(documents_.OpenCatalogue(browsed));
    // Reopening an already listed path neither duplicates nor moves it, and the saved file was
    // appended at the end.
    EXPECT_EQ(recent(), (std::vector<std::string>{path, other, dir_.path("picked/saved.ric")}))
        << "no file of the list is forgotten";
}

TEST_F(Documents, BrowseGivesTheChosenCatalogueOrNothing) {
    // Starting from a non-empty value shows that a cancelled browse clears the out parameter.
    std::string path = "stale";
    files_.answer({});
    EXPECT_FALSE(documents_.BrowseForCatalogue(path));
    EXPECT_EQ(path, "");
    files_.answer(chose({"/maps/x.ric"}));
    EXPECT_TRUE(documents_.BrowseForCatalogue(path));
    EXPECT_EQ(path, "/maps/x.ric");
    // Browsing uses an open dialog that requires an existing file.
    EXPECT_TRUE(files_.requests().back().open);
    EXPECT_TRUE(files_.requests().back().fileMustExist);
}

TEST_F(Documents, ResolvingNamesTheStoredPathThatIsNotFound) {
    placedTiff(dir_, "images/a.tif", 0, 0);
    const std::string path =
        ric("cat.ric", entryLine("a.tif", 0, 0) + entryLine("lost.tif", 40, 0));
    ASSERT_TRUE(documents_.OpenCatalogue(path));
    // Message 122 names the stored path that the search did not find.
    messages_.expect(122);
    // The call fails as a whole, yet the entry found before it keeps its resolved full path, while
    // the missing one's stays empty.
    EXPECT_FALSE(documents_.ResolveOnSearchPath(dir_.path("images")));
    EXPECT_EQ(messages_.shown().back().text,
              "Unable to find file: lost.tif on the specified search path.");
    EXPECT_EQ(documents_.Current()->GetAt(0)->GetFullPath(), dir_.path("images/a.tif"));
    EXPECT_EQ(documents_.Current()->GetAt(1)->GetFullPath(), "");
}

// One row of the image checks: the first entry's pixel kind, the added image's pixel kind and
// whether it carries georeferencing, and the message id expected.
struct VerifyCase {
    const char* name;
    Pixels first;
    Pixels added;
    bool addedPlaced;
    int message; // 0: accepted
};

// Combines the fixture with a parameter so every row runs with a fresh catalogue and fresh
// scripted dialogs.
class VerifyImageTest : public Documents, public ::testing::WithParamInterface<VerifyCase> {};

TEST_P(VerifyImageTest, RefusesWhatCannotStandBesideTheFirstEntry) {
    const VerifyCase& c = GetParam();
    const std::string first = placedTiff(dir_, "first.tif", 0, 0, 1, c.first);
    const std::string added = placedTiff(dir_, "added.tif", 40, 0, 1, c.added, c.addedPlaced);
    documents_.NewCatalogue();
    // FullPathStyle, insertion index -1 and no parent window; the count of added references is
    // returned, and -1 appends, as the insertion test shows.
    ASSERT_EQ(AddReferences(documents_, {first}, FullPathStyle, -1, nullptr), 1);
    if (c.message != 0) {
        messages_.expect(c.message);
    }
    std::unique_ptr<CRasterImage> opened;
    // Index -1 checks the file as a new entry against the first one; only an accepted file is
    // handed back opened through the out pointer.
    EXPECT_EQ(documents_.VerifyImage(added, -1, &opened), c.message == 0);
    EXPECT_EQ(opened != nullptr, c.message == 0);
    if (c.message != 0) {
        // A refusal message names the file it refused.
        EXPECT_NE(messages_.shown().back().text.find(added), std::string::npos);
    }
    // The first entry compared with itself passes.
    EXPECT_TRUE(documents_.VerifyImage(first, 0));
}

// Each row differs from "same kind" in one respect only, so each message id belongs to that single
// difference.
const VerifyCase kVerifyCases[] = {
    {"same kind", Pixels::Gray, Pixels::Gray, true, 0},
    {"no georeferencing", Pixels::Gray, Pixels::Gray, false, 189},
    {"other pixel type", Pixels::Gray, Pixels::Rgb, true, 190},
    {"other colour space", Pixels::Gray, Pixels::Palette, true, 203},
};

INSTANTIATE_TEST_SUITE_P(Cases, VerifyImageTest, ::testing::ValuesIn(kVerifyCases),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// An entry is placed, or refused as unplaced (189), as GDAL reads it: by a
// world file in any letter case or named with the image's extension and
// "w" beside the path as given, never by one beside a link's target.
TEST_F(Documents, VerifyTakesTheWorldFileGdalReads) {
    const std::string first = placedTiff(dir_, "first.tif", 0, 0);
    // For each case, the image is created under "real", and the world file is written beside it
    // or, for a placed link, beside the link.
    const struct {
        const char* image;
        const char* world; // the world file's name, beside "real/a.tif"
        bool link;         // the entry is "view/<image>", a link to real/a.tif
        bool placed;
    } cases[] = {
        {"a3.tif", "a3.Tfw", false, true},    {"a3.tif", "A3.TFW", false, true},
        {"a3.tif", "a3.tifw", false, true},   {"a3.tiff", "a3.tiffw", false, true},
        {"a3.tif", "a3.tiffw", false, false}, {"b.tif", "a.tfw", true, false},
        {"b.tif", "b.TFW", true, true},
    };
    for (const auto& c : cases) {
        // Both folders are cleared on every pass, so no world file or link from an earlier case
        // can place this case's image.
        std::filesystem::remove_all(dir_.path("real"));
        std::filesystem::remove_all(dir_.path("view"));
        std::string image = placedTiff(dir_, std::string("real/") + c.image, 40, 0);
        // The .tfw that would otherwise sit beside the image is removed, so only the case's own
        // world file can place it.
        std::filesystem::remove(catalogue::WithExtension(image, ".tfw"));
        if (c.link) {
            std::filesystem::create_directories(dir_.path("view"));
            // The entry then names the link in "view" instead of the real file.
            std::filesystem::create_symlink(image, dir_.path(std::string("view/") + c.image));
            image = dir_.path(std::string("view/") + c.image);
        }
        // For a linked case that should be placed, the world file goes beside the link; otherwise
        // it goes beside the real image, where a link's target is never searched.
        writeFileBytes(dir_.path(std::string(c.link && c.placed ? "view/" : "real/") + c.world),
                       correlation_test::worldFileText(1, 0, 0, -1, 40.5, 29.5));
        // A new catalogue per case, holding only the first image, so the check never meets a
        // duplicate from an earlier case.
        documents_.NewCatalogue();
        ASSERT_EQ(AddReferences(documents_, {first}, FullPathStyle, -1, nullptr), 1);
        if (!c.placed)
            messages_.expect(189);
        EXPECT_EQ(documents_.VerifyImage(image, -1), c.placed) << c.image << " " << c.world;
    }
}

TEST_F(Documents, VerifyRefusesADuplicateInAnyCaseAndAMissingFile) {
    const std::string image = placedTiff(dir_, "Scan.tif", 0, 0);
    documents_.NewCatalogue();
    ASSERT_EQ(AddReferences(documents_, {image}, FullPathStyle, -1, nullptr), 1);
    // "SCAN.TIF" differs from the stored "Scan.tif" only in letter case and is still refused as a
    // duplicate with message 188.
    messages_.expect(188);
    EXPECT_FALSE(documents_.VerifyImage(dir_.path("SCAN.TIF"), -1));
    EXPECT_EQ(messages_.shown().back().text,
              "The file: " + dir_.path("SCAN.TIF") +
                  " has a file path identical to a file already referenced  by the raster image "
                  "catalog.");
    // A file that does not exist is refused with message 120.
    messages_.expect(120);
    EXPECT_FALSE(documents_.VerifyImage(dir_.path("none.tif"), -1));
}

TEST_F(Documents, VerifyCatalogueResolvesAndChecksEveryEntry) {
    placedTiff(dir_, "img/a.tif", 0, 0);
    placedTiff(dir_, "img/b.tif", 40, 0);
    placedTiff(dir_, "img/c.tif", 80, 0, 1, Pixels::Rgb);
    // With no catalogue open there is nothing to check, and the call passes.
    EXPECT_TRUE(documents_.VerifyCatalogue("")); // no catalogue

    ASSERT_TRUE(documents_.OpenCatalogue(
        ric("good.ric", entryLine("img/a.tif", 0, 0) + entryLine("img/b.tif", 40, 0))));
    EXPECT_TRUE(documents_.VerifyCatalogue(""));
    // Checking also resolves each stored path, filling the full path of the second entry.
    EXPECT_EQ(documents_.Current()->GetAt(1)->GetFullPath(), dir_.path("img/b.tif"));

    ASSERT_TRUE(documents_.OpenCatalogue(
        ric("dup.ric", entryLine("img/a.tif", 0, 0) + entryLine(dir_.path("img/a.tif"), 0, 0))));
    messages_.expect(188);
    EXPECT_FALSE(documents_.VerifyCatalogue(""));

    ASSERT_TRUE(documents_.OpenCatalogue(
        ric("mixed.ric", entryLine("img/a.tif", 0, 0) + entryLine("img/c.tif", 80, 0))));
    messages_.expect(190);
    EXPECT_FALSE(documents_.VerifyCatalogue(""));
}

TEST_F(Documents, OpenCatalogueImagesAsksToGoOnPastAMissingImage) {
    placedTiff(dir_, "a.tif", 0, 0);
    placedTiff(dir_, "plain.tif", 0, 0, 1, Pixels::Gray, false);
    ASSERT_TRUE(documents_.OpenCatalogue(
        ric("cat.ric", entryLine("a.tif", 0, 0) + entryLine("gone.tif", 0, 0))));
    // The full paths are set by hand in place of resolving, so one of them names a missing file.
    documents_.Current()->GetAt(0)->SetFullPath(dir_.path("a.tif"));
    documents_.Current()->GetAt(1)->SetFullPath(dir_.path("gone.tif"));

    std::vector<std::unique_ptr<CRasterImage>> images;
    // A missing image asks message 198; Yes goes on.
    messages_.expect(198, Answer::Yes);
    EXPECT_TRUE(documents_.OpenCatalogueImages(images));
    // The vector has one slot per entry; the missing image's slot holds an image with an empty
    // path, so indices still match the entries.
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0]->GetPath(), dir_.path("a.tif"));
    EXPECT_EQ(images[1]->GetPath(), "");

    messages_.expect(198, Answer::No);
    // No stops at the missing image, and the call fails.
    EXPECT_FALSE(documents_.OpenCatalogueImages(images));

    documents_.Current()->GetAt(1)->SetFullPath(dir_.path("plain.tif"));
    // An image written without georeferencing fails with message 133, and no question is asked
    // first.
    messages_.expect(133);
    EXPECT_FALSE(documents_.OpenCatalogueImages(images));
}

TEST_F(Documents, AddingStoresEachPathInTheChosenStyle) {
    // Placed at (100, 200) with the extra argument 2, the image's expected box below is 80 by 60,
    // twice the 40 by 30 of the unscaled images.
    const std::string image = placedTiff(dir_, "img/sub/a.tif", 100, 200, 2);
    // The catalogue lives in "cat", which gives the relative style a folder to start from.
    ASSERT_TRUE(documents_.OpenCatalogue(ric("cat/x.ric", "")));
    const struct {
        int style;
        const char* stored;
        bool relative;
    } styles[] = {{FullPathStyle, nullptr, false},
                  {RelativePathStyle, "../img/sub/a.tif", true},
                  {FileNameStyle, "a.tif", false},
                  {7, "a.tif", false}};
    for (const auto& s : styles) {
        // Clearing before each style keeps the new reference at index 0.
        documents_.Current()->Clear();
        ASSERT_EQ(AddReferences(documents_, {image}, s.style, -1, nullptr), 1);
        const CRasterCatalogueEntry& entry = *documents_.Current()->GetAt(0);
        EXPECT_EQ(entry.GetStoredPath(), s.stored ? s.stored : image) << s.style;
        EXPECT_EQ(entry.relative, s.relative) << s.style;
        // Whatever is stored, the full path is the image's absolute path, and the box comes from
        // the image itself.
        EXPECT_EQ(entry.GetFullPath(), image);
        EXPECT_EQ(entry.GetBox(), CBoundingBox(100, 200, 180, 260));
        EXPECT_TRUE(documents_.Current()->IsModified());
    }
    // An unsaved catalogue has no folder to be relative to: the full path.
    documents_.NewCatalogue();
    ASSERT_EQ(AddReferences(documents_, {image}, RelativePathStyle, -1, nullptr), 1);
    EXPECT_EQ(documents_.Current()->GetAt(0)->GetStoredPath(), image);
    EXPECT_FALSE(documents_.Current()->GetAt(0)->relative);
}

TEST_F(Documents, InsertingPutsTheLastChosenFirst) {
    std::vector<std::string> old;
    for (const char* name : {"o0.tif", "o1.tif", "o2.tif", "o3.tif", "o4.tif"}) {
        old.push_back(placedTiff(dir_, name, 0, 0));
    }
    const std::string n1 = placedTiff(dir_, "n1.tif", 0, 0);
    const std::string n2 = placedTiff(dir_, "n2.tif", 0, 0);
    documents_.NewCatalogue();
    // With index -1 the five files are appended in the order given.
    ASSERT_EQ(AddReferences(documents_, old, FileNameStyle, -1, nullptr), 5);
    std::vector<int> progress;
    // Each file of the batch goes in at index 3, so n1 lands there first and n2 then pushes it to
    // 4; the callback receives the running count of added files.
    ASSERT_EQ(AddReferences(documents_, {n1, n2}, FileNameStyle, 3, nullptr,
                            [&](int added) { progress.push_back(added); }),
              2);
    EXPECT_EQ(storedPaths(), (std::vector<std::string>{"o0.tif", "o1.tif", "o2.tif", "n2.tif",
                                                       "n1.tif", "o3.tif", "o4.tif"}));
    EXPECT_EQ(progress, (std::vector<int>{1, 2}));
}

TEST_F(Documents, ARefusedFileAsksWhetherToGoOn) {
    const std::string a = placedTiff(dir_, "a.tif", 0, 0);
    const std::string b = placedTiff(dir_, "b.tif", 0, 0);
    const std::string c = placedTiff(dir_, "c.tif", 0, 0);
    documents_.NewCatalogue();
    // The same file twice in one batch: the second is a duplicate.
    messages_.expect(188).expect(191, Answer::Ok);
    EXPECT_EQ(AddReferences(documents_, {a, a, b}, FileNameStyle, -1, nullptr), 2);
    // Cancel stops the batch; what was added stays.
    messages_.expect(188).expect(191, Answer::Cancel);
    // "b" is already present (188), and Cancel on 191 stops before "c"; the count is 0, and the
    // earlier additions stay.
    EXPECT_EQ(AddReferences(documents_, {b, c}, FileNameStyle, -1, nullptr), 0);
    EXPECT_EQ(storedPaths(), (std::vector<std::string>{"a.tif", "b.tif"}));
    EXPECT_TRUE(documents_.Current()->IsModified());

    // A name the catalogue file cannot hold is refused, its reason first,
    // and changes nothing; Cancel then stops the batch there too.
    documents_.Current()->SetModified(false);
    const std::string quoted = placedTiff(dir_, "a \"quoted\" name.tif", 0, 0);
    const std::string d = placedTiff(dir_, "d.tif", 0, 0);
    messages_.expect(kUnstorableName).expect(191, Answer::Ok);
    EXPECT_EQ(AddReferences(documents_, {quoted, d}, FileNameStyle, -1, nullptr), 1);
    // The fifth message shown since the test began: the two earlier batches showed 188 and 191
    // each, at indices 0 to 3.
    EXPECT_EQ(messages_.shown().at(4).text,
              "The file: " + quoted +
                  " cannot be referenced as \"a \"quoted\" name.tif\": a raster image catalog "
                  "file cannot hold a path with a double quote, a line break, a NUL or Ctrl-Z "
                  "character, or white space at its start or end.");
    messages_.expect(kUnstorableName).expect(191, Answer::Cancel);
    // Cancel after the refused name stops before "c", which therefore is still not in the
    // catalogue.
    EXPECT_EQ(AddReferences(documents_, {quoted, c}, FileNameStyle, -1, nullptr), 0);
    EXPECT_EQ(storedPaths(), (std::vector<std::string>{"a.tif", "b.tif", "d.tif"}));
}

// Names a RIC file cannot hold as they are are refused when added; names in
// another encoding than UTF-8 (Latin-1 from older shares) are kept as bytes,
// saved, reopened and found on the search path.
TEST_F(Documents, NamesAreAddedAsBytesOrRefusedWhenTheFileCannotHoldThem) {
    const std::string latin1[] = {placedTiff(dir_,
                                             "Stra\xDF"
                                             "e.tif",
                                             0, 0),
                                  placedTiff(dir_,
                                             "Karte_\xDC"
                                             "ber.tif",
                                             40, 0)};
    // Names holding a Ctrl-Z, starting with a blank, and starting with a form feed, each of which
    // a catalogue file cannot hold as a bare file name.
    const std::string refused[] = {placedTiff(dir_, "ctrl\x1Az.tif", 0, 0),
                                   placedTiff(dir_, " leading.tif", 0, 0),
                                   placedTiff(dir_, "\fform.tif", 0, 0)};
    documents_.NewCatalogue();
    for (const std::string& image : refused) {
        // Each name is refused with its reason, then 191, and Ok only ends a batch that has
        // nothing left to add.
        messages_.expect(kUnstorableName).expect(191, Answer::Ok);
        EXPECT_EQ(AddReferences(documents_, {image}, FileNameStyle, -1, nullptr), 0) << image;
    }
    // As a full path the leading blank is inside the path and stays.
    EXPECT_EQ(AddReferences(documents_, {refused[1]}, FullPathStyle, -1, nullptr), 1);
    // Non-UTF-8 names are stored as the same bytes, without conversion or refusal.
    ASSERT_EQ(AddReferences(documents_, {latin1[0], latin1[1]}, FileNameStyle, -1, nullptr), 2);
    const std::vector<std::string> stored = {refused[1],
                                             "Stra\xDF"
                                             "e.tif",
                                             "Karte_\xDC"
                                             "ber.tif"};
    EXPECT_EQ(storedPaths(), stored);

    // The catalogue's own name is also not UTF-8, so saving, reopening and the recent list must
    // all pass bytes through unchanged.
    const std::string saved = dir_.path("Katalog_\xE4.ric");
    files_.answer(chose({saved}));
    ASSERT_TRUE(documents_.SaveCatalogueAs());
    // Starting a new catalogue first means the entries checked next can come only from the saved
    // file.
    documents_.NewCatalogue();
    ASSERT_TRUE(documents_.OpenCatalogue(saved));
    ASSERT_NE(documents_.Current(), nullptr);
    EXPECT_EQ(storedPaths(), stored);
    // Only the saved file is listed; the placeholder left by NewCatalogue is gone.
    EXPECT_EQ(recent(), std::vector<std::string>{saved});
    // With an empty search path, the two bare file names are still found, in the folder holding
    // both the catalogue and the images.
    EXPECT_TRUE(documents_.ResolveOnSearchPath(""));
    EXPECT_EQ(documents_.Current()->GetAt(1)->GetFullPath(), latin1[0]);
    EXPECT_EQ(documents_.Current()->GetAt(2)->GetFullPath(), latin1[1]);
}

} // namespace
} // namespace raster
