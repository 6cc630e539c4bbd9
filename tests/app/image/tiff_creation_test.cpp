// The TIFF creator's conversions: the save dialog's refusals, the batch's
// folder refusal, numbered names and failed outputs, and the outputs read
// back with libtiff and GDAL against their sources.

#include "catalogue_paths.h"
#include "file_bytes.h"
#include "gdal_geotiffs.h"
#include "image_file_filter.h"
#include "image_test_support.h"
#include "path_names.h"
#include "raster_image.h"
#include "scripted_dialogs.h"
#include "scripted_message_boxes.h"
#include "shell_command.h"
#include "text_fixtures.h"
#include "tiff_creation.h"
#include "world_file_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <memory>

namespace {

using correlation_test::worldFileText;
using pw::ui::Answer;
using pw::ui::FileDialogResult;
using pw::ui::testing::ScriptedFileDialogs;
using pw::ui::testing::ScriptedFolderPicker;
using pw::ui::testing::ScriptedMessageBoxes;

// Message identifiers the scripted message boxes are told to expect, in the order a test's script
// lists them.
constexpr int kCannotRead = 127;
constexpr int kCannotCreate = 128;
constexpr int kSameFolder = 140;
constexpr int kInputFile = 141;
constexpr int kOverwrite = 142;
constexpr int kWorldFileRead = 20112;
constexpr int kWorldFileNew = 20113;
constexpr int kSaveComplete = 143;
constexpr int kOpenContinue = 198;

// Records the window, and presses cancel at the nth pump once the chosen
// output is shown (pump 1 comes before its write, the others between its
// bands of rows).
struct ProgressLog {
    // The texts the window showed, in order; the last range and position set; the number of
    // windows made; and how many are still alive.
    std::vector<std::string> inputs, outputs;
    int range = -1, position = 0, windows = 0, open = 0;
    std::string cancelOutput;
    // Counts from 1 the pumps since the chosen output was shown, so 0 never cancels.
    int cancelAtPump = 0;
    int pumpsOfOutput = 0;
    // Once set it stays set, so every later pump also asks for cancelling.
    bool cancelled = false;
};

class RecordingProgress final : public TiffBatchProgress {
public:
    // Counting each window made and each still alive lets the tests check that every progress
    // window is destroyed by the end of a batch.
    explicit RecordingProgress(ProgressLog& log) : log_(log) {
        ++log_.windows;
        ++log_.open;
    }
    ~RecordingProgress() override { --log_.open; }
    void SetInputText(const std::string& text) override { log_.inputs.push_back(text); }
    // A new output restarts the pump count, so cancelAtPump counts within that output only.
    void SetOutputText(const std::string& text) override {
        log_.outputs.push_back(text);
        log_.pumpsOfOutput = 0;
    }
    void SetRange(int count) override { log_.range = count; }
    void SetPos(int position) override { log_.position = position; }
    // Returning true asks the batch to cancel. With cancelAtPump 3 on out0/b.tif, the third pump
    // after that output is shown sets the flag.
    bool PumpMessages() override {
        if (!log_.outputs.empty() && log_.outputs.back() == log_.cancelOutput &&
            ++log_.pumpsOfOutput == log_.cancelAtPump)
            log_.cancelled = true;
        return log_.cancelled;
    }

private:
    ProgressLog& log_;
};

// An accepted dialog result with one path; a default FileDialogResult stands for the user
// cancelling the dialog.
FileDialogResult picked(const std::string& path) {
    FileDialogResult result;
    result.accepted = true;
    result.paths = {path};
    return result;
}

class TiffCreationTest : public ::testing::Test {
protected:
    // Only the real georeferencing module is loaded, so sources are placed by their world files
    // and the built-in readers open the TIFFs.
    static void SetUpTestSuite() {
        session_ = std::make_unique<ModuleSession>(
            std::initializer_list<std::string>{productModule("qvcorrw")});
    }
    static void TearDownTestSuite() { session_.reset(); }

    // Every test gets its own temporary folder holding empty in and out folders.
    TiffCreationTest() {
        std::filesystem::create_directory(dir_.path("in"));
        std::filesystem::create_directory(dir_.path("out"));
    }

    // A grey or RGB pattern TIFF in the input folder, placed by a world file.
    std::string source(const std::string& name, uint16_t samples = 1,
                       const std::string& folder = "in", uint32_t height = 21) {
        // Pattern images are 37 pixels wide and 21 rows high unless told otherwise; 3 samples make
        // RGB, and any other count makes grey.
        TiffSpec spec;
        spec.width = 37;
        spec.height = height;
        spec.samplesPerPixel = samples;
        spec.photometric = samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
        std::filesystem::create_directories(dir_.path(folder));
        const std::string path = writePatternTiff(dir_, folder + "/" + name, spec);
        // The world file takes the image's name with the extension replaced, so a.tiff gets a.tfw.
        // Its terms place the image as in the raster image tests.
        writeFileBytes(catalogue::WithExtension(path, ".tfw"),
                       worldFileText(2, 0, 0, -3, 101, 288.5));
        return path;
    }

    // Bundles the scripted dialogs and questions with a factory that makes one recording window
    // per call, and a callback that notes each busy-cursor change.
    TiffCreationServices services() {
        return TiffCreationServices{
            messages_,
            dialogs_,
            folders_,
            question_,
            [this] { return std::make_unique<RecordingProgress>(progress_); },
            [this](bool on) { busy_.push_back(on); },
            nullptr,
            nullptr};
    }

    TempFolder dir_;
    ScriptedMessageBoxes messages_;
    ScriptedFileDialogs dialogs_;
    ScriptedFolderPicker folders_;
    ScriptedQuestion question_;
    ProgressLog progress_;
    std::vector<bool> busy_;

private:
    static inline std::unique_ptr<ModuleSession> session_;
};

// Same size, samples and decoded rows as the source, and GDAL places it
// where the source lies.
void expectSameImage(const std::string& output, const std::string& input) {
    // Compares size, samples and decoded rows first. The GDAL placement is checked only where GDAL
    // is installed, and must be absent or present for both files alike.
    TiffFacts in, out;
    ASSERT_TRUE(readTestTiff(input, in)) << input;
    ASSERT_TRUE(readTestTiff(output, out)) << output;
    EXPECT_EQ(out.width, in.width) << output;
    EXPECT_EQ(out.height, in.height) << output;
    EXPECT_EQ(out.samplesPerPixel, in.samplesPerPixel) << output;
    EXPECT_EQ(out.rows, in.rows) << "pixels of " << output;
    if (!haveGdal())
        return;
    const auto expected = gdalFootprint(input, in.width, in.height);
    const auto actual = gdalFootprint(output, out.width, out.height);
    ASSERT_EQ(actual.has_value(), expected.has_value()) << "placed by GDAL: " << output;
    if (expected)
        expectSameFootprint(*actual, *expected, 1e-9, "GDAL corners of " + output);
}

// Four layouts: strips or 128-pixel tiles, each uncompressed or PackBits.
TEST_F(TiffCreationTest, OneFileInEachLayoutKeepsPixelsAndPlacement) {
    const struct {
        bool tiled, uncompressed;
        uint32_t tile;
        uint16_t compression;
    } cases[] = {
        {false, true, 0, COMPRESSION_NONE},
        {true, true, 128, COMPRESSION_NONE},
        {false, false, 0, COMPRESSION_PACKBITS},
        {true, false, 128, COMPRESSION_PACKBITS},
    };
    const std::string input = source("a.tif", 3);
    CRasterImage image;
    ASSERT_TRUE(image.OpenImage(input));
    ASSERT_TRUE(image.IsGeoReferenced());
    int n = 0;
    for (const auto& c : cases) {
        const std::string out = dir_.path("out/one" + std::to_string(n++) + ".tif");
        dialogs_.answer(picked(out));
        messages_.expect(kSaveComplete);
        TiffCreationServices s = services();
        // The options are {tiled, uncompressed}, and the save returns the path it wrote.
        EXPECT_EQ(SaveImageAsTiff(image, {c.tiled, c.uncompressed}, s), out);
        TiffFacts facts;
        ASSERT_TRUE(readTestTiff(out, facts));
        EXPECT_EQ(facts.tiled, c.tiled) << out;
        EXPECT_EQ(facts.tileWidth, c.tile) << out;
        EXPECT_EQ(facts.tileLength, c.tile) << out;
        EXPECT_EQ(facts.compression, c.compression) << out;
        expectSameImage(out, input);
        EXPECT_TRUE(catalogue::PathExists(TiffWorldFileName(out)));
    }
    EXPECT_EQ(messages_.shown().back().icon, pw::ui::Icon::Information);
    // Each of the four saves turns the busy cursor on and then off once.
    EXPECT_EQ(busy_, (std::vector<bool>{true, false, true, false, true, false, true, false}));
    const auto& request = dialogs_.requests().front();
    EXPECT_FALSE(request.open);
    EXPECT_EQ(request.filter, "TIFF Files (*.tif)|*.tif; *.tiff||");
    EXPECT_EQ(request.defaultSuffix, "*.tif");
}

TEST_F(TiffCreationTest, SaveDialogReturnsForTheInputAndForADeclinedOverwrite) {
    const std::string input = source("a.tif");
    const std::string existing = dir_.path("out/old.tif");
    writeFileBytes(existing, "old");
    const std::string link = dir_.path("out/link.tif");
    std::filesystem::create_symlink(input, link);

    CRasterImage image;
    ASSERT_TRUE(image.OpenImage(input));
    // The dialog is answered four times: the input itself, a link to it, and the existing file
    // twice. Each refusal or declined overwrite opens the dialog again.
    dialogs_.answer(picked(input))
        .answer(picked(link))
        .answer(picked(existing))
        .answer(picked(existing));
    // Both the input and the link to it are refused as the input file, so the link is seen through
    // to its target.
    messages_.expect(kInputFile)
        .expect(kInputFile)
        .expect(kOverwrite, Answer::No)
        .expect(kOverwrite, Answer::Yes)
        .expect(kSaveComplete);
    TiffCreationServices s = services();
    EXPECT_EQ(SaveImageAsTiff(image, {}, s), existing);
    expectSameImage(existing, input);
    // The third message is the first overwrite question. It names the file and defaults to its
    // second button, No.
    const auto& overwrite = messages_.shown()[2];
    EXPECT_NE(overwrite.text.find(existing), std::string::npos);
    EXPECT_EQ(overwrite.buttons, pw::ui::Buttons::YesNo);
    EXPECT_EQ(overwrite.defaultButton, pw::ui::DefaultButton::Second);
    // The input and what the link points to are untouched.
    TiffFacts facts;
    ASSERT_TRUE(readTestTiff(input, facts));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}

// Where the file system tells letter cases apart, Cat.tif beside the input
// cat.tif is another file: saved to when free, asked about once it exists;
// a folder In beside the input's folder in is another folder. (Their world
// files are one, whatever the case: the input is unplaced here.)
TEST_F(TiffCreationTest, NamesThatDifferInCaseAreOtherFilesWhereTheFileSystemSaysSo) {
    const std::string input = source("cat.tif");
    // Removing the world file leaves the input unplaced, so no world file is written whose name
    // could clash regardless of letter case.
    std::filesystem::remove(catalogue::WithExtension(input, ".tfw"));
    const std::string other = dir_.path("in/Cat.tif");
    // If Cat.tif or IN already appears to exist, the file system folds letter case and the test
    // cannot run.
    if (catalogue::PathExists(other) || catalogue::PathExists(dir_.path("IN")))
        GTEST_SKIP() << "the file system ignores letter case";
    CRasterImage image;
    ASSERT_TRUE(image.OpenImage(input));
    // The first save writes Cat.tif. The second picks it again, is asked about overwriting and
    // declines, and the third dialog is cancelled, so that save returns "".
    dialogs_.answer(picked(other)).answer(picked(other)).answer(FileDialogResult{});
    messages_.expect(kSaveComplete).expect(kOverwrite, Answer::No);
    TiffCreationServices s = services();
    EXPECT_EQ(SaveImageAsTiff(image, {}, s), other);
    EXPECT_EQ(SaveImageAsTiff(image, {}, s), "");
    EXPECT_TRUE(messages_.scriptDone());
    expectSameImage(other, input);
    expectSameImage(input, other);

    std::filesystem::create_directory(dir_.path("In"));
    folders_.answer(dir_.path("In"));
    // A batch into In is accepted although the input lies in in, since on this file system they
    // are other folders.
    ConvertImagesToFolder(image, {input}, {}, s);
    expectSameImage(dir_.path("In/cat.tif"), input);
}

// "x.tfw" as an output would be replaced by its own world file (or, in the
// other letter case, removed as its stale copy): refused as a file that
// cannot be created, and the save dialog returns; an existing world file
// of that name stays as it was.
TEST_F(TiffCreationTest, ANameThatIsItsOwnWorldFileIsRefused) {
    const std::string input = source("a.tif");
    // 100-unit pixels with the upper-left centre at 70050 put the left edge at 70000, which marks
    // an image as placed by this file rather than by a source's own.
    const std::string placed = worldFileText(100, 0, 0, -100, 70050, 89950);
    writeFileBytes(dir_.path("out/w.tfw"), placed);
    CRasterImage image;
    ASSERT_TRUE(image.OpenImage(input));
    // Three spellings of x.tfw and the existing w.tfw: each would be an image named as its own
    // world file.
    const std::vector<std::string> names = {"out/x.tfw", "out/x.TFW", "out/x.Tfw", "out/w.tfw"};
    for (const std::string& name : names) {
        dialogs_.answer(picked(dir_.path(name)));
        messages_.expect(kCannotCreate);
    }
    dialogs_.answer(FileDialogResult{});
    TiffCreationServices s = services();
    EXPECT_EQ(SaveImageAsTiff(image, {}, s), "");
    EXPECT_TRUE(messages_.scriptDone());
    ASSERT_EQ(messages_.shown().size(), names.size());
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(messages_.shown()[i].text,
                  "Unable to create output file: " + dir_.path(names[i]));
    // Nothing was created, and the existing w.tfw is kept byte for byte.
    EXPECT_EQ(namesInFolder(dir_.path("out")), std::vector<std::string>{"w.tfw"});
    EXPECT_EQ(readFileBytes(dir_.path("out/w.tfw")), placed);

    // The writer refuses it for every caller.
    messages_.expect(kCannotCreate);
    // Called directly, the writer shows the same cannot-create message and writes nothing.
    EXPECT_FALSE(image.ConvertAndWrite(1.0, dir_.path("out/x.TFW"), 0, false, true, messages_));
    EXPECT_EQ(namesInFolder(dir_.path("out")), std::vector<std::string>{"w.tfw"});
}

// x.tif writes x.tfw, which x.tiff reads too: a save whose world file is
// the input's is refused as the input itself is, one whose world file
// another image reads is asked about (naming that world file and the
// image), and the batch asks the same. x.tiff keeps its placement.
TEST_F(TiffCreationTest, AnotherImagesWorldFileMakesTheNameTaken) {
    // The input a.tiff reads in/a.tfw, and x.tiff in out reads out/x.tfw with its own placement.
    const std::string input = source("a.tiff");
    const std::string other = source("x.tiff", 1, "out");
    const std::string placed = worldFileText(100, 0, 0, -100, 70050, 89950);
    writeFileBytes(dir_.path("out/x.tfw"), placed);
    const auto placement = [&] {
        CRasterImage image;
        EXPECT_TRUE(image.OpenImage(other) && image.IsGeoReferenced());
        return image.GetFootprint().GetBoundingBox();
    };
    const CBoundingBox box = placement();
    ASSERT_EQ(box.minX, 70000);

    CRasterImage image;
    ASSERT_TRUE(image.OpenImage(input));
    // in/a.tif would write in/a.tfw, the input's world file, and is refused like the input.
    // out/x.tif would replace x.tiff's world file and is asked about and declined. out/y.tif is
    // saved.
    dialogs_.answer(picked(dir_.path("in/a.tif")))
        .answer(picked(dir_.path("out/x.tif")))
        .answer(picked(dir_.path("out/y.tif")));
    messages_.expect(kInputFile).expect(kWorldFileRead, Answer::No).expect(kSaveComplete);
    TiffCreationServices s = services();
    EXPECT_EQ(SaveImageAsTiff(image, {}, s), dir_.path("out/y.tif"));
    EXPECT_EQ(messages_.shown()[1].text, "The file " + dir_.path("out/x.tfw") +
                                             " already exists and places the image " +
                                             dir_.path("out/x.tiff") + ". Overwrite?");
    EXPECT_FALSE(catalogue::PathExists(dir_.path("in/a.tif")));
    EXPECT_FALSE(catalogue::PathExists(dir_.path("out/x.tif")));

    folders_.answer(dir_.path("out"));
    question_.answers = {FileExistsQuestion::Rename};
    // The batch input is a new in/x.tif; answered Rename, it is written as x_2.tif, and x.tiff's
    // world file is left alone.
    ConvertImagesToFolder(image, {source("x.tif")}, {}, s);
    EXPECT_EQ(question_.asked, std::vector<std::string>{dir_.path("out/x.tfw")});
    EXPECT_EQ(question_.readers, std::vector<std::string>{dir_.path("out/x.tiff")});
    expectSameImage(dir_.path("out/x_2.tif"), dir_.path("in/x.tif"));
    EXPECT_EQ(readFileBytes(dir_.path("out/x.tfw")), placed);
    EXPECT_EQ(placement(), box);
    // Where GDAL runs, it must still place x.tiff by the unchanged world file.
    if (const auto gdal = gdalFootprint(other, 37, 21)) {
        EXPECT_EQ(gdal->GetBoundingBox(), box);
    }
}

// With out/sheet_7.tiff there and no world file, an output sheet_7.tif
// replaces nothing: it writes sheet_7.tfw, which sheet_7.tiff then reads.
// The question says so, naming the world file and the image, in the batch
// and in the single save; Yes gives the new world file.
TEST_F(TiffCreationTest, TheQuestionNamesTheWorldFileAndTheImageThatReadsIt) {
    const std::string input = source("sheet_7.tif");
    const std::string reader = source("sheet_7.tiff", 1, "out");
    // With no world file there, sheet_7.tif overwrites nothing, but the world file it writes would
    // newly place sheet_7.tiff, which is the second kind of question.
    std::filesystem::remove(dir_.path("out/sheet_7.tfw"));
    const std::string world = dir_.path("out/sheet_7.tfw");
    CRasterImage image;
    ASSERT_TRUE(image.OpenImage(input));
    dialogs_.answer(picked(dir_.path("out/sheet_7.tif"))).answer(FileDialogResult{});
    messages_.expect(kWorldFileNew, Answer::No);
    TiffCreationServices s = services();
    // The save is declined at the question and the dialog then cancelled, so nothing is written
    // and "" comes back.
    EXPECT_EQ(SaveImageAsTiff(image, {}, s), "");
    EXPECT_EQ(messages_.shown()[0].text,
              "The file " + world + " would place the existing image " + reader + ". Write it?");

    folders_.answer(dir_.path("out"));
    // In the batch the same situation is asked through the file-exists question; Yes writes both
    // the image and the world file.
    question_.answers = {FileExistsQuestion::Yes};
    ConvertImagesToFolder(image, {input}, {}, s);
    EXPECT_EQ(question_.asked, std::vector<std::string>{world});
    EXPECT_EQ(question_.readers, std::vector<std::string>{reader});
    expectSameImage(dir_.path("out/sheet_7.tif"), input);
    EXPECT_TRUE(catalogue::PathExists(world));
}

// An unplaced image writes no world file, and removes none that another
// image reads: saving in/a.tiff as in/a.tif, or into a folder beside
// another a.tiff, touches nothing the input or that image uses, so nothing
// is refused or asked. Placed, the same save would write the input's world
// file and is refused.
TEST_F(TiffCreationTest, OnlyAWorldFileWrittenOrRemovedMakesTheInputsNameTaken) {
    const std::string input = source("a.tiff");
    const std::string world = dir_.path("in/a.tfw");
    const std::string placement = readFileBytes(world);
    const std::string output = dir_.path("in/a.tif");
    CRasterImage image;
    ASSERT_TRUE(image.OpenImage(input));
    ASSERT_TRUE(image.IsGeoReferenced());
    dialogs_.answer(picked(output)).answer(FileDialogResult{});
    messages_.expect(kInputFile);
    TiffCreationServices s = services();
    // Placed, a.tif would write a.tfw, which is the input's world file, so it is refused as the
    // input, and the cancelled dialog ends the save.
    EXPECT_EQ(SaveImageAsTiff(image, {}, s), "");
    EXPECT_FALSE(catalogue::PathExists(output));

    // Unplaced, the same output writes no world file, so it is neither refused nor asked about,
    // and the input's world file keeps its bytes.
    image.ResetGeoReference();
    dialogs_.answer(picked(output));
    messages_.expect(kSaveComplete);
    EXPECT_EQ(SaveImageAsTiff(image, {}, s), output);
    EXPECT_EQ(readFileBytes(world), placement);
    EXPECT_EQ(namesInFolder(dir_.path("in")),
              (std::vector<std::string>{"a.tfw", "a.tif", "a.tiff"}));

    // The batch opens the input again: unplaced once its world file goes.
    std::filesystem::remove(world);
    source("a.tiff", 1, "out");
    folders_.answer(dir_.path("out"));
    ConvertImagesToFolder(image, {input}, {}, s);
    EXPECT_TRUE(question_.asked.empty());
    EXPECT_EQ(namesInFolder(dir_.path("out")),
              (std::vector<std::string>{"a.tfw", "a.tif", "a.tiff"}));
}

// A cancelled dialog never turns the busy cursor on.
TEST_F(TiffCreationTest, CancelledSaveWritesNothing) {
    const std::string input = source("a.tif");
    CRasterImage image;
    ASSERT_TRUE(image.OpenImage(input));
    dialogs_.answer(FileDialogResult{});
    TiffCreationServices s = services();
    EXPECT_EQ(SaveImageAsTiff(image, {}, s), "");
    EXPECT_TRUE(busy_.empty());
}

// A folder that does not exist makes the output impossible to create; one message is shown and the
// save returns "".
TEST_F(TiffCreationTest, SaveThatCannotBeWrittenIsReportedOnce) {
    const std::string input = source("a.tif");
    CRasterImage image;
    ASSERT_TRUE(image.OpenImage(input));
    dialogs_.answer(picked(dir_.path("missing/folder/x.tif")));
    messages_.expect(kCannotCreate);
    TiffCreationServices s = services();
    EXPECT_EQ(SaveImageAsTiff(image, {}, s), "");
}

// A source whose pixels cannot be read (a G4 image with 2000 bytes zeroed,
// which libtiff decodes on from) is named to the user (127): a save says
// nothing of completing, writes nothing, and a batch goes on with the rest.
TEST_F(TiffCreationTest, AnInputThatCannotBeReadIsNamedAndNothingIsSaved) {
    // An 800 x 600 one-bit G4 image. After damaging 2000 bytes of its strip it still opens, but
    // decoding its rows fails.
    TiffSpec g4;
    g4.width = 800;
    g4.height = 600;
    g4.bitsPerSample = 1;
    g4.photometric = PHOTOMETRIC_MINISWHITE;
    g4.compression = COMPRESSION_CCITTFAX4;
    const std::string corrupt = writePatternTiff(dir_, "in/corrupt.tif", g4);
    ASSERT_TRUE(damageStripBytes(corrupt, 500, 2000));
    const std::string unreadable = "Unable to read input file: " + corrupt;

    CRasterImage image;
    ASSERT_TRUE(image.OpenImage(corrupt));
    dialogs_.answer(picked(dir_.path("out/saved.tif")));
    messages_.expect(kCannotRead);
    TiffCreationServices s = services();
    EXPECT_EQ(SaveImageAsTiff(image, {}, s), "");
    ASSERT_EQ(messages_.shown().size(), 1u);
    EXPECT_EQ(messages_.shown()[0].text, unreadable);

    // The unreadable input is named once and skipped; b is converted with its world file, and
    // nothing of the corrupt input is left.
    const std::vector<std::string> inputs = {corrupt, source("b.tif")};
    folders_.answer(dir_.path("out"));
    messages_.expect(kCannotRead);
    ConvertImagesToFolder(image, inputs, {}, s);
    ASSERT_EQ(messages_.shown().size(), 2u);
    EXPECT_EQ(messages_.shown()[1].text, unreadable);
    EXPECT_EQ(namesInFolder(dir_.path("out")), (std::vector<std::string>{"b.tfw", "b.tif"}));
}

TEST_F(TiffCreationTest, BatchWritesEveryFileWithItsWorldFile) {
    const std::vector<std::string> inputs = {source("a.tif", 3), source("b.tif"),
                                             source("c.tif", 3, "elsewhere")};
    CRasterImage image;
    folders_.answer(dir_.path("out"));
    TiffCreationServices s = services();
    // The options {true, false} give tiled, PackBits-compressed outputs, checked below as
    // 128-pixel tiles. An input from another folder lands in the chosen folder too.
    ConvertImagesToFolder(image, inputs, {true, false}, s);
    for (const char* name : {"a", "b", "c"}) {
        const std::string out = dir_.path(std::string("out/") + name + ".tif");
        const std::string in = dir_.path(
            std::string(name) == "c" ? "elsewhere/c.tif" : std::string("in/") + name + ".tif");
        expectSameImage(out, in);
        TiffFacts facts;
        ASSERT_TRUE(readTestTiff(out, facts));
        EXPECT_EQ(facts.tileWidth, 128u);
        EXPECT_EQ(facts.compression, COMPRESSION_PACKBITS);
    }
    EXPECT_EQ(progress_.windows, 1);
    EXPECT_EQ(progress_.open, 0);
    // One window serves the whole batch, ranging over the three inputs and ending at the third,
    // and it is gone afterwards.
    EXPECT_EQ(progress_.range, 3);
    EXPECT_EQ(progress_.position, 3);
    EXPECT_EQ(progress_.inputs, inputs);
    EXPECT_EQ(folders_.requests().front().title, "Select Destination Directory");
}

// GeoTIFFs GDAL places by a transformation matrix or writes as BigTIFF, in
// the batch and each saved alone: the outputs' world files place them
// where GDAL places their sources. A sheared or mirrored source is
// converted without a world file.
TEST_F(TiffCreationTest, GeoTiffsByMatrixAndBigTiffKeepTheirPlacement) {
    if (!haveGdal())
        GTEST_SKIP() << "gdal-bin (gdalinfo, gdal_translate) is not installed";
    const auto& cases = correlation_test::gdalGeoTiffCases();
    std::vector<std::string> inputs;
    // Inputs are named g0.tif, g1.tif and so on in case order, 37 x 21 each, so output names match
    // case indices below.
    for (const auto& c : cases) {
        inputs.push_back(dir_.path("in/g" + std::to_string(inputs.size()) + ".tif"));
        ASSERT_TRUE(correlation_test::writeGdalGeoTiff(inputs.back(), c, 37, 21)) << c.name;
    }
    CRasterImage batchImage;
    folders_.answer(dir_.path("out"));
    TiffCreationServices s = services();
    // Strips without compression for both the batch and the single saves.
    ConvertImagesToFolder(batchImage, inputs, {false, true}, s);
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string name = "g" + std::to_string(i) + ".tif";
        const std::string batchOutput = dir_.path("out/" + name);
        const std::string savedOutput = dir_.path("out/saved_" + name);
        CRasterImage image;
        ASSERT_TRUE(image.OpenImage(inputs[i]));
        dialogs_.answer(picked(savedOutput));
        messages_.expect(kSaveComplete);
        EXPECT_EQ(SaveImageAsTiff(image, {false, true}, s), savedOutput);
        for (const std::string& output : {batchOutput, savedOutput}) {
            const std::string where = cases[i].name + ": " + output;
            // A world file is written exactly when the source's transform is representable;
            // sheared or mirrored sources get none.
            EXPECT_EQ(catalogue::PathExists(TiffWorldFileName(output)), cases[i].representable)
                << where;
            if (cases[i].representable)
                expectSameImage(output, inputs[i]);
        }
    }
}

// Images placed by GDAL's world files under the extension + "w" name
// (`.tifw`, `.jpgw`): the batch and each single save write outputs that
// GDAL places where it places the sources.
TEST_F(TiffCreationTest, BatchAndSaveKeepThePlacementOfExtensionWWorldFiles) {
    if (!haveTools({"gdal_translate", "gdalinfo"}))
        GTEST_SKIP() << "gdal-bin (gdal_translate, gdalinfo) is not installed";
    const std::string plain = source("plain.tif");
    std::filesystem::remove(dir_.path("in/plain.tfw"));
    const struct {
        const char* name;
        const char* options;
        const char* gdalWorld; // the world file GDAL writes
    } cases[] = {
        {"t.tif", "-co TFW=YES -co PROFILE=BASELINE", "t.tfw"},
        {"j.jpg", "-of JPEG -co WORLDFILE=YES", "j.wld"},
    };
    std::vector<std::string> inputs;
    for (const auto& c : cases) {
        const std::string image = dir_.path(std::string("in/") + c.name);
        // The corners given span 74 units over 37 pixels and 63 units over 21 rows, so each pixel
        // is 2 by 3 units.
        ASSERT_EQ(runCommand("gdal_translate -q " + std::string(c.options) +
                             " -a_ullr 452000.5 5410063.25 452074.5 5410000.25 " +
                             shellQuoted(plain) + " " + shellQuoted(image) + " >/dev/null 2>&1"),
                  0)
            << c.name;
        // GDAL's world file is renamed to the extension-plus-w name, t.tifw or j.jpgw, so only
        // that name places each input.
        std::filesystem::rename(dir_.path(std::string("in/") + c.gdalWorld), image + "w");
        inputs.push_back(image);
    }
    CRasterImage image;
    folders_.answer(dir_.path("out"));
    TiffCreationServices s = services();
    ConvertImagesToFolder(image, inputs, {}, s);
    for (const std::string& input : inputs) {
        const auto source = gdalFootprint(input, 37, 21);
        ASSERT_TRUE(source) << input;
        // Outputs are named by the input's base name with .tif, so j.jpg gives j.tif and
        // saved_j.tif.
        const std::string base(catalogue::BaseNameOf(catalogue::FileNameOf(input)));
        const std::string saved = dir_.path("out/saved_" + base + ".tif");
        CRasterImage single;
        ASSERT_TRUE(single.OpenImage(input));
        dialogs_.answer(picked(saved));
        messages_.expect(kSaveComplete);
        EXPECT_EQ(SaveImageAsTiff(single, {}, s), saved);
        for (const std::string& output : {dir_.path("out/" + base + ".tif"), saved}) {
            const auto written = gdalFootprint(output, 37, 21);
            ASSERT_TRUE(written) << output;
            expectSameFootprint(*written, *source, 1e-6, output);
        }
    }
}

TEST_F(TiffCreationTest, BatchRefusesTheFirstFilesFolder) {
    const std::vector<std::string> inputs = {source("a.tif"), source("b.tif", 1, "elsewhere")};
    const std::string link = dir_.path("in_link");
    std::filesystem::create_directory_symlink(dir_.path("in"), link);
    // The first input's folder as written, with a trailing slash, and through a link: each is
    // refused as the same folder before any window opens.
    for (const std::string& folder : {dir_.path("in"), dir_.path("in/"), link}) {
        folders_.answer(folder);
        messages_.expect(kSameFolder);
        CRasterImage image;
        TiffCreationServices s = services();
        ConvertImagesToFolder(image, inputs, {}, s);
    }
    EXPECT_EQ(progress_.windows, 0);
    // The input from elsewhere is not converted either; the refusal ends the whole batch.
    EXPECT_FALSE(catalogue::PathExists(dir_.path("elsewhere/b_2.tif")));
}

TEST_F(TiffCreationTest, CollisionsInsideTheBatchAreNumberedWithoutAsking) {
    // a_2.tif stands in the folder; two inputs named a come.
    writeFileBytes(dir_.path("out/a_2.tif"), "taken");
    // Both inputs are named a; a_2.tif is taken by an unrelated file, so the second output is
    // numbered on to a_3 without a question.
    const std::vector<std::string> batch = {source("a.tif"), source("a.tif", 3, "other")};
    CRasterImage image;
    folders_.answer(dir_.path("out"));
    TiffCreationServices s = services();
    ConvertImagesToFolder(image, batch, {}, s);
    expectSameImage(dir_.path("out/a.tif"), batch[0]);
    expectSameImage(dir_.path("out/a_3.tif"), batch[1]);
    EXPECT_EQ(readFileBytes(dir_.path("out/a_2.tif")), "taken");
    EXPECT_TRUE(question_.asked.empty());
    EXPECT_EQ(progress_.outputs,
              (std::vector<std::string>{dir_.path("out/a.tif"), dir_.path("out/a_3.tif")}));
}

// An output named like a later input of the batch, one that lies in the
// destination folder, is numbered without asking: no answer may replace
// an image the batch has still to read.
TEST_F(TiffCreationTest, AnOutputNeverReplacesALaterInput) {
    // The second input is out/a.tif, so the first output cannot take that name and becomes a_2;
    // the second then becomes a_3, and the later input stays as it was.
    const std::vector<std::string> batch = {source("a.tif"), source("a.tif", 3, "out")};
    const std::string later = readFileBytes(batch[1]);
    CRasterImage image;
    folders_.answer(dir_.path("out"));
    TiffCreationServices s = services();
    ConvertImagesToFolder(image, batch, {}, s);
    EXPECT_EQ(readFileBytes(batch[1]), later);
    expectSameImage(dir_.path("out/a_2.tif"), batch[0]);
    expectSameImage(dir_.path("out/a_3.tif"), batch[1]);
    EXPECT_TRUE(question_.asked.empty());
}

TEST_F(TiffCreationTest, UnrelatedFileFollowsTheAnswer) {
    writeFileBytes(dir_.path("out/a.tif"), "unrelated");
    const std::vector<std::string> batch = {source("a.tif"), source("b.tif")};
    writeFileBytes(dir_.path("out/b.tif"), "unrelated");
    CRasterImage image;
    folders_.answer(dir_.path("out"));
    // Answers are used in order: No keeps the unrelated out/a.tif and skips a, while Rename writes
    // b as b_2.tif. Both count toward the position.
    question_.answers = {FileExistsQuestion::No, FileExistsQuestion::Rename};
    TiffCreationServices s = services();
    ConvertImagesToFolder(image, batch, {}, s);
    EXPECT_EQ(readFileBytes(dir_.path("out/a.tif")), "unrelated");
    EXPECT_EQ(readFileBytes(dir_.path("out/b.tif")), "unrelated");
    expectSameImage(dir_.path("out/b_2.tif"), batch[1]);
    EXPECT_EQ(progress_.position, 2);
}

// A folder occupies a's output name, and b is not an image at all.
TEST_F(TiffCreationTest, BatchReportsEveryFailedOutputAndGoesOn) {
    const std::vector<std::string> inputs = {source("a.tif"), source("b.tif"), source("c.tif")};
    // A folder where a's output would go: it cannot be created.
    std::filesystem::create_directory(dir_.path("out/a.tif"));
    // b cannot be opened at all.
    writeFileBytes(inputs[1], "not an image");
    CRasterImage image;
    folders_.answer(dir_.path("out"));
    question_.answers = {FileExistsQuestion::Yes};
    // a's output cannot be created, and b's failed open asks whether to go on; Yes lets c be
    // converted.
    messages_.expect(kCannotCreate).expect(kOpenContinue, Answer::Yes);
    TiffCreationServices s = services();
    ConvertImagesToFolder(image, inputs, {}, s);
    EXPECT_NE(messages_.shown()[0].text.find(dir_.path("out/a.tif")), std::string::npos);
    expectSameImage(dir_.path("out/c.tif"), inputs[2]);
    EXPECT_EQ(progress_.position, 3);
    EXPECT_EQ(progress_.open, 0);
}

TEST_F(TiffCreationTest, NoToContinueEndsTheBatch) {
    const std::vector<std::string> inputs = {source("a.tif"), source("b.tif")};
    writeFileBytes(inputs[0], "not an image");
    CRasterImage image;
    folders_.answer(dir_.path("out"));
    // Answering No to going on after a's failed open stops the batch, so b is never written, and
    // the window is still closed.
    messages_.expect(kOpenContinue, Answer::No);
    TiffCreationServices s = services();
    ConvertImagesToFolder(image, inputs, {}, s);
    EXPECT_FALSE(catalogue::PathExists(dir_.path("out/b.tif")));
    EXPECT_EQ(progress_.open, 0);
}

// Each 300-row input is written in bands of 128, 128 and 44 rows. Cancelling at any pump of a or b
// leaves only the outputs completed before it.
TEST_F(TiffCreationTest, CancelStopsTheBatchAndKeepsOnlyCompleteOutputs) {
    // Three bands of 128 rows each: pumps 1 to 4 while an output is shown.
    const struct {
        const char* output;
        int pump;
        bool tiled;
        std::vector<std::string> left;
        const char* text;
    } cases[] = {
        {"a.tif", 1, true, {}, "0 image files written before stay in: "},
        {"a.tif", 3, false, {}, "0 image files written before stay in: "},
        {"b.tif", 1, false, {"a.tfw", "a.tif"}, "1 image file written before stays in: "},
        {"b.tif", 2, true, {"a.tfw", "a.tif"}, "1 image file written before stays in: "},
        {"b.tif", 3, false, {"a.tfw", "a.tif"}, "1 image file written before stays in: "},
        {"b.tif", 4, true, {"a.tfw", "a.tif"}, "1 image file written before stays in: "},
    };
    const std::vector<std::string> inputs = {source("a.tif", 3, "in", 300),
                                             source("b.tif", 1, "in", 300), source("c.tif")};
    int n = 0;
    for (const auto& c : cases) {
        const std::string folder = dir_.path("out" + std::to_string(n++));
        SCOPED_TRACE(std::string("cancel at pump ") + std::to_string(c.pump) + " of " + c.output);
        std::filesystem::create_directory(folder);
        // Each case starts from a fresh log and its own folder, out0 to out5, so counts and
        // leftovers never mix between cases.
        progress_ = ProgressLog{};
        progress_.cancelOutput = folder + "/" + c.output;
        progress_.cancelAtPump = c.pump;
        folders_.answer(folder);
        messages_.expect(0);
        CRasterImage image;
        TiffCreationServices s = services();
        ConvertImagesToFolder(image, inputs, {c.tiled, true}, s);
        EXPECT_TRUE(progress_.cancelled);
        // A cancelled output leaves neither a partial file nor a temporary file in the folder.
        EXPECT_EQ(namesInFolder(folder), c.left) << "no partial output and no temporary file";
        if (!c.left.empty())
            expectSameImage(folder + "/a.tif", inputs[0]);
        const auto& shown = messages_.shown().back();
        // The closing message counts the outputs already complete, in singular or plural, and
        // names the folder.
        EXPECT_EQ(shown.text, std::string("Processing was cancelled. ") + c.text + folder);
        EXPECT_EQ(shown.icon, pw::ui::Icon::Information);
        EXPECT_EQ(progress_.open, 0);
        // The cancelled output was the last one shown, so no later input was started.
        EXPECT_EQ(progress_.outputs.back(), progress_.cancelOutput) << "nothing after the cancel";
    }
}

TEST_F(TiffCreationTest, CancelInTheQuestionSaysWhatStays) {
    const std::vector<std::string> inputs = {source("a.tif"), source("b.tif"), source("c.tif")};
    // The existing out/b.tif raises the question, and Cancel there keeps it, stops before c, and
    // reports a as the one file written.
    writeFileBytes(dir_.path("out/b.tif"), "old");
    question_.answers = {FileExistsQuestion::Cancel};
    folders_.answer(dir_.path("out"));
    messages_.expect(0);
    CRasterImage image;
    TiffCreationServices s = services();
    ConvertImagesToFolder(image, inputs, {}, s);
    EXPECT_EQ(readFileBytes(dir_.path("out/b.tif")), "old");
    EXPECT_EQ(namesInFolder(dir_.path("out")),
              (std::vector<std::string>{"a.tfw", "a.tif", "b.tif"}));
    EXPECT_EQ(messages_.shown().back().text,
              "Processing was cancelled. 1 image file written before stays in: " +
                  dir_.path("out"));
    EXPECT_EQ(progress_.open, 0);
}

} // namespace

namespace {

// Only the formats the imaging library reads itself are listed, each extension in upper case.
TEST_F(TiffCreationTest, FilterListsOnlyWhatTheLibraryReads) {
    // The georeferencing module claims no extension: only the built-in formats.
    EXPECT_EQ(ReadableImageFilter(),
              "All Supported Formats|*.TIF; *.TIFF; *.BMP; *.PNG; *.JPG; *.JPEG"
              "|TIFF 6.0 Files (*.TIF,*.TIFF)|*.TIF; *.TIFF"
              "|MS Windows DIB Files(*.BMP)|*.BMP"
              "|Portable Network Graphics Files (*.PNG)|*.PNG"
              "|JPEG Files (*.JPG,*.JPEG)|*.JPG; *.JPEG||");
}

} // namespace
