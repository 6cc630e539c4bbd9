// The sub-sampler and the bitonal merger run headless over catalogues of
// real images (written with libtiff, placed by world files through the
// georeferencing module): their outputs against GDAL's nearest-pixel
// resampling and against merges computed here pixel by pixel, their new
// catalogues, the file-exists answers across a batch, cancelling and
// failed outputs.
#include "add_references.h"
#include "bitonal_merge.h"
#include "bitonal_merger.h"
#include "catalogue_documents.h"
#include "catalogue_tool_batch.h"
#include "editor_test_support.h"
#include "raster_image.h"
#include "recent_catalogues.h"
#include "sub_sampler.h"

#include "file_bytes.h"
#include "image_test_support.h"
#include "path_names.h"
#include "scripted_dialogs.h"
#include "scripted_message_boxes.h"
#include "shell_command.h"
#include "text_fixtures.h"
#include "write_faults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <filesystem>
#include <map>
#include <random>
#include <tuple>

namespace raster {
namespace {

using pw::ui::Answer;

// These constants are the message string ids that the scripted message boxes expect, listed in the
// order the tool should show them.
constexpr int kCannotRead = 127;
constexpr int kCannotCreate = 128;
constexpr int kNoCataloguePath = 129;
constexpr int kNoMergeDestination = 131;
constexpr int kCannotMakeMergeDestination = 132;
constexpr int kCatalogueExists = 134;
constexpr int kMergeContinue = 135;
constexpr int kNoSubSampleDestination = 137;
constexpr int kSubSampleContinue = 139;
constexpr int kNothingWritten = 144;
constexpr int kCancelledText = 0; // a box without a string id: the text is made

// Registers the georeferencing module environment once for the whole test program. gtest owns the
// object, and keeping the pointer only makes the call run during static initialisation.
const ::testing::Environment* const kGeoModule =
    ::testing::AddGlobalTestEnvironment(new editor_test::GeoModuleEnvironment);

// The sub-sampler's window: records, and cancels at a chosen pump.
struct SubSampleLog {
    // The input and output texts, in the order the tool set them.
    std::vector<std::string> inputs, outputs;
    // range stays -1 until SetRange is called. windows counts the progress windows made, and open
    // counts those not yet destroyed, so open == 0 shows every window was closed.
    int range = -1, position = 0, windows = 0, open = 0, pumps = 0;
    // Pump numbers start at 1, so the default of -1 never cancels.
    int cancelAtPump = -1;
};

// Progress window handed to the sub-sampler through the factory in subSample. It writes only into
// the fixture's log, which outlives it.
class RecordingSubSampleProgress final : public SubSampleProgress {
public:
    explicit RecordingSubSampleProgress(SubSampleLog& log) : log_(log) {
        ++log_.windows;
        ++log_.open;
    }
    ~RecordingSubSampleProgress() override { --log_.open; }
    void SetInputText(const std::string& text) override { log_.inputs.push_back(text); }
    void SetOutputText(const std::string& text) override { log_.outputs.push_back(text); }
    void SetRange(int count) override { log_.range = count; }
    void SetPos(int position) override { log_.position = position; }
    // The first pump is number 1. The call answers true, meaning cancel, only at the pump numbered
    // cancelAtPump.
    bool PumpMessages() override { return ++log_.pumps == log_.cancelAtPump; }

private:
    SubSampleLog& log_;
};

// The merger's window: records, and cancels once a chosen image is being
// merged, at its nth pump.
struct MergeLog {
    // partners holds "<image> with <partner>" base names, which partnersOf counts in the grid
    // test.
    std::vector<std::string> images, partners, overall;
    int stepRange = -1, stepPos = -1, overallRange = -1, overallPos = 0, open = 0;
    std::string cancelImage;
    // A countdown of pumps made while cancelImage is the current image. The pump that brings it to
    // zero cancels.
    int cancelAfterPumps = 1;
    // Once set, cancelled stays set, so every later pump and Cancelled() keep answering true.
    bool cancelled = false;
};

class RecordingMergeProgress final : public MergeProgress {
public:
    explicit RecordingMergeProgress(MergeLog& log) : log_(log) { ++log_.open; }
    ~RecordingMergeProgress() override { --log_.open; }
    void SetImageText(const std::string& text) override {
        log_.images.push_back(text);
        current_ = text;
    }
    void SetPartnerText(const std::string& text) override {
        // An empty partner text is not recorded. The entry pairs the current image with the
        // partner by base name, such as "s0 with s1".
        if (!text.empty())
            log_.partners.push_back(std::string(catalogue::BaseNameOf(current_)) + " with " +
                                    std::string(catalogue::BaseNameOf(text)));
    }
    void SetStepText(const std::string&) override {}
    void SetStepRange(int count) override { log_.stepRange = count; }
    void SetStepPos(int position) override { log_.stepPos = position; }
    void SetOverallText(const std::string& text) override { log_.overall.push_back(text); }
    void SetOverallRange(int count) override { log_.overallRange = count; }
    void SetOverallPos(int position) override { log_.overallPos = position; }
    // Counts down only while the image text last set equals cancelImage. With cancelAfterPumps 2,
    // the second pump during that image cancels, and every pump after it does too.
    bool PumpMessages() override {
        if (!log_.cancelImage.empty() && current_ == log_.cancelImage &&
            --log_.cancelAfterPumps == 0)
            log_.cancelled = true;
        return log_.cancelled;
    }
    bool Cancelled() const override { return log_.cancelled; }

private:
    MergeLog& log_;
    std::string current_;
};

// A drawing with about one pixel in five black, stored with the
// photometric: black is a set bit in a white-is-zero sheet, a clear one in
// a black-is-zero sheet.
std::vector<uint8_t> drawingBits(uint32_t width, uint32_t height, unsigned seed,
                                 uint16_t photometric) {
    // Rows are packed one bit per pixel and rounded up to whole bytes: width 40 gives 5 bytes, and
    // 90 gives 12.
    const uint64_t rowBytes = (width + 7) / 8;
    std::vector<uint8_t> rows(rowBytes * height);
    std::mt19937 random(seed);
    // One random number is drawn for every pixel, so a seed gives the same drawing whatever the
    // photometric. A bit is set when "this pixel is black" agrees with white-is-zero, so in a
    // black-is-zero sheet the set bits are the four white pixels in five. Bit 0x80 is the leftmost
    // pixel of each byte.
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            if ((random() % 5 == 0) == (photometric == PHOTOMETRIC_MINISWHITE))
                rows[y * rowBytes + x / 8] |= uint8_t(0x80 >> (x % 8));
    return rows;
}

// Reads the same most-significant-first bit that drawingBits sets. The answer is "bit set", not
// "black"; isBlack turns one into the other.
bool bitAt(const std::vector<uint8_t>& rows, uint32_t width, int64_t x, int64_t y) {
    const uint64_t rowBytes = (width + 7) / 8;
    return rows[uint64_t(y) * rowBytes + uint64_t(x / 8)] & (0x80 >> (x % 8));
}

// The placement of a test image: lower-left corner and pixel size.
struct Placement {
    // x and y are the ground coordinates of the lower-left corner. pixel is the side of one square
    // pixel in map units.
    double x = 0, y = 0, pixel = 1;
    double rotationTerm = 0; // the world file's rotation terms
};

void writeWorldFile(const std::string& image, uint32_t height, const Placement& at) {
    // The last two values place the centre of the top-left pixel. For a sheet 30 rows high with
    // pixel 1 at x 0, y 0, they are 0.5 and 29.5. The rotation term goes into both rotation slots.
    writeFileBytes(catalogue::WithExtension(image, ".tfw"),
                   correlation_test::worldFileText(at.pixel, at.rotationTerm, at.rotationTerm,
                                                   -at.pixel, at.x + at.pixel / 2,
                                                   at.y + (height - 0.5) * at.pixel));
}

// What a test image was written as, kept so tests can compute the expected outputs. Pattern sheets
// set bitonal to false and leave rows empty.
struct Sheet {
    std::string path;
    uint32_t width = 0, height = 0;
    Placement at;
    bool bitonal = true;
    std::vector<uint8_t> rows; // stored bits
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
};

// Runs gdalinfo -checksum and collects the value after every "Checksum=" (9 characters) up to the
// end of its line, one per band in order. It answers nullopt when gdalinfo exits with an error,
// for instance when it is not installed or cannot read the file.
std::optional<std::vector<std::string>> gdalChecksums(const std::string& path) {
    std::string out;
    if (runCommand("gdalinfo -checksum " + shellQuoted(path) + " 2>/dev/null", &out) != 0)
        return std::nullopt;
    std::vector<std::string> sums;
    for (size_t at = out.find("Checksum="); at != std::string::npos;
         at = out.find("Checksum=", at + 1))
        sums.push_back(out.substr(at + 9, out.find_first_of("\r\n", at) - at - 9));
    return sums;
}

// Answers from the script, or while takeProposals is set like a user who
// takes the name the dialog proposes.
class ProposalTakingDialogs final : public pw::ui::testing::ScriptedFileDialogs {
public:
    // While takeProposals is set, every dialog is accepted with the name it proposes and the
    // script is not used. runWholeJob sets it around save-as and SDL writing.
    pw::ui::FileDialogResult run(const pw::ui::FileDialogRequest& request) override {
        if (!takeProposals)
            return ScriptedFileDialogs::run(request);
        pw::ui::FileDialogResult result;
        result.accepted = true;
        result.paths = {request.initialName};
        return result;
    }
    bool takeProposals = false;
};

class CatalogueToolsTest : public ::testing::Test {
protected:
    // The in and out folders exist before any sheet is written: bitonalSheet and patternSheet
    // write into "in" by default, and choices() points at "out".
    CatalogueToolsTest() {
        std::filesystem::create_directories(dir_.path("in"));
        std::filesystem::create_directories(dir_.path("out"));
    }

    // Writes a 1-bit sheet with CCITT G4 compression, in strips of 16 rows, and its world file.
    // The stored rows are kept in the Sheet so that expectedMerge and the row checks can use them.
    Sheet bitonalSheet(const std::string& name, uint32_t width, uint32_t height,
                       const Placement& at, unsigned seed,
                       uint16_t photometric = PHOTOMETRIC_MINISBLACK) {
        Sheet sheet;
        sheet.path = dir_.path("in/" + name + ".tif");
        sheet.width = width;
        sheet.height = height;
        sheet.at = at;
        sheet.photometric = photometric;
        sheet.rows = drawingBits(width, height, seed, photometric);
        TiffSpec spec;
        spec.width = width;
        spec.height = height;
        spec.bitsPerSample = 1;
        spec.photometric = photometric;
        spec.compression = COMPRESSION_CCITTFAX4;
        spec.rowsPerStrip = 16;
        EXPECT_TRUE(writeTestTiff(sheet.path, spec, sheet.rows)) << sheet.path;
        writeWorldFile(sheet.path, height, at);
        return sheet;
    }

    // Writes a one-sample grey or three-sample RGB pattern TIFF and its world file. folder and
    // extension let a test put the image in "out" or give it ".tiff". The rows are not kept.
    Sheet patternSheet(const std::string& name, uint32_t width, uint32_t height,
                       const Placement& at, uint16_t samples, const std::string& folder = "in",
                       const std::string& extension = ".tif") {
        Sheet sheet;
        sheet.width = width;
        sheet.height = height;
        sheet.at = at;
        sheet.bitonal = false;
        TiffSpec spec;
        spec.width = width;
        spec.height = height;
        spec.samplesPerPixel = samples;
        spec.photometric = samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
        sheet.path = writePatternTiff(dir_, folder + "/" + name + extension, spec);
        writeWorldFile(sheet.path, height, at);
        return sheet;
    }

    // The current catalogue: one entry per image, placed by its footprint,
    // stored by its file name or (FullPathStyle) its path.
    void catalogueOf(const std::vector<std::string>& paths, int style = FileNameStyle) {
        // NewCatalogue gives a fresh current catalogue, so each call starts empty. Each image is
        // opened to take its footprint's bounding box, and its full path is set directly, so the
        // tools need no resolution step.
        documents_.NewCatalogue();
        for (const std::string& path : paths) {
            CRasterImage image;
            ASSERT_TRUE(image.OpenImage(path)) << path;
            ASSERT_TRUE(image.IsGeoReferenced()) << path;
            auto entry = std::make_unique<CRasterCatalogueEntry>(
                style == FullPathStyle ? path : std::string(catalogue::FileNameOf(path)),
                image.GetFootprint().GetBoundingBox());
            entry->SetFullPath(path);
            ASSERT_TRUE(documents_.Current()->Add(std::move(entry)));
        }
    }

    // Both paths are made absolute under the temporary folder. The defaults are new/made.ric and
    // out.
    CatalogueToolChoices choices(const std::string& ric = "new/made.ric",
                                 const std::string& folder = "out", int style = FileNameStyle) {
        CatalogueToolChoices c;
        c.newCataloguePath = dir_.path(ric);
        c.destinationFolder = dir_.path(folder);
        c.entryStyle = style;
        return c;
    }

    // The busy callback records every on/off call, so tests can see whether the tool got as far as
    // looking at images.
    CatalogueToolServices services() {
        return CatalogueToolServices{
            documents_, messages_, question_, nullptr, [this](bool on) { busy_.push_back(on); },
            nullptr};
    }

    // The factory makes a fresh recording window for each progress window the tool opens, and all
    // of them log into subLog_. The same images_ vector is handed to every run.
    ToolOutcome subSample(double factor, CatalogueToolChoices c) {
        CatalogueToolServices s = services();
        const std::function<std::unique_ptr<SubSampleProgress>()> make = [this] {
            return std::make_unique<RecordingSubSampleProgress>(subLog_);
        };
        return SubSampleCatalogue(factor, c, "", s, make, images_);
    }

    // Same as subSample, with merge windows logging into mergeLog_ and foreground passed through
    // as the merge mode.
    ToolOutcome merge(int foreground, CatalogueToolChoices c) {
        CatalogueToolServices s = services();
        const std::function<std::unique_ptr<MergeProgress>()> make = [this] {
            return std::make_unique<RecordingMergeProgress>(mergeLog_);
        };
        return MergeCatalogue(foreground, c, "", s, make, images_);
    }

    // The catalogue written at path, read back.
    std::unique_ptr<CRasterCatalogue> readBack(const std::string& path) {
        // Reads the file from disk anew, so tests check what was written rather than any catalogue
        // still held in memory.
        auto made = std::make_unique<CRasterCatalogue>(path);
        EXPECT_TRUE(made->ReadCatalogue()) << path;
        return made;
    }

    TempFolder dir_;
    RecentCatalogues recent_;
    pw::ui::testing::ScriptedMessageBoxes messages_;
    ProposalTakingDialogs files_;
    // Declared after recent_, messages_ and files_, because members are built in declaration order
    // and documents_ takes references to those three.
    CatalogueDocuments documents_{recent_, messages_, files_};
    // Answers the tools' file-exists questions from its answers list in order, and records each
    // asked path in asked.
    ScriptedQuestion question_;
    std::vector<std::unique_ptr<CRasterImage>> images_;
    std::vector<bool> busy_;
    SubSampleLog subLog_;
    MergeLog mergeLog_;
};

// ---- Sub-sampler ----------------------------------------------------------

TEST_F(CatalogueToolsTest, SubSampledOutputsEqualGdalNearestWithTheirWorldFilesAndBoxes) {
    // 560 x 336 divides by 2, 3.5 and 8: GDAL's and our nearest pixels
    // then come from the same source pixels.
    const std::vector<Sheet> sources = {
        bitonalSheet("sheet", 560, 336, {1000, 2000, 0.5}, 1),
        patternSheet("grey", 560, 336, {1100, 2000, 0.5}, 1),
        patternSheet("colour", 560, 336, {1000, 2100, 0.25}, 3),
    };
    // The catalogue lists the three sources in this order, and the outputs are checked against
    // them by index.
    std::vector<std::string> paths;
    for (const Sheet& s : sources)
        paths.push_back(s.path);
    catalogueOf(paths);
    const struct {
        double factor;
        const char* percent;
        int style;
    } cases[] = {{1, "100", FullPathStyle},
                 {2, "50", RelativePathStyle},
                 {3.5, "28.571428571428573", FileNameStyle},
                 {8, "12.5", RelativePathStyle}};
    for (const auto& c : cases) {
        SCOPED_TRACE("factor " + std::to_string(c.factor));
        // Folder names come from the factor times ten (f10, f20, f35, f80), so every case writes
        // into its own folder.
        const std::string folder = "out/f" + std::to_string(int(c.factor * 10));
        const std::string ricPath = folder + "/cat.ric";
        ASSERT_EQ(subSample(c.factor, choices(ricPath, folder, c.style)), ToolOutcome::Written);
        const auto made = readBack(dir_.path(ricPath));
        ASSERT_EQ(made->GetCount(), 3);
        for (int i = 0; i < 3; ++i) {
            const Sheet& in = sources[size_t(i)];
            const std::string out =
                dir_.path(folder + "/" + std::string(catalogue::BaseNameOf(in.path)) + ".tif");
            const CRasterCatalogueEntry& entry = *made->GetAt(i);
            EXPECT_EQ(entry.GetBox(), documents_.Current()->GetAt(i)->GetBox()) << out;
            // Only FullPathStyle stores the full path. With RelativePathStyle the catalogue sits
            // in the outputs' own folder, so the relative path is also just the file name.
            const std::string expectedStored = c.style == FullPathStyle ? out
                                               : c.style == RelativePathStyle
                                                   ? std::string(catalogue::FileNameOf(out))
                                                   : std::string(catalogue::FileNameOf(out));
            EXPECT_EQ(entry.GetStoredPath(), expectedStored);

            TiffFacts facts;
            ASSERT_TRUE(readTestTiff(out, facts)) << out;
            // The size rounds to nearest with a floor of one pixel. At factor 3.5, 560 gives 160;
            // at factor 8, 336 gives 42.
            const auto expectedWidth =
                uint32_t(std::max(1.0, std::floor(in.width / c.factor + 0.5)));
            const auto expectedHeight =
                uint32_t(std::max(1.0, std::floor(in.height / c.factor + 0.5)));
            EXPECT_EQ(facts.width, expectedWidth) << out;
            EXPECT_EQ(facts.height, expectedHeight) << out;
            // Outputs are tiled in 128-pixel tiles and stored uncompressed, whatever the source's
            // compression.
            EXPECT_TRUE(facts.tiled) << out;
            EXPECT_EQ(facts.tileWidth, 128u) << out;
            EXPECT_EQ(facts.compression, COMPRESSION_NONE) << out;

            // The world file places the copy on the source's ground.
            CRasterImage copy;
            ASSERT_TRUE(copy.OpenImage(out));
            ASSERT_TRUE(copy.IsGeoReferenced()) << out;
            // The pixel grows by the factor: 0.25 at factor 8 gives 2.
            EXPECT_NEAR(copy.GetPixelSizeX(), in.at.pixel * c.factor, 1e-9) << out;
            const CBoundingBox box = copy.GetFootprint().GetBoundingBox();
            const CBoundingBox source = documents_.Current()->GetAt(i)->GetBox();
            // Only the upper-left corner (minX, maxY) is compared: the far edges may move when the
            // size is rounded.
            EXPECT_NEAR(box.minX, source.minX, 1e-9);
            EXPECT_NEAR(box.maxY, source.maxY, 1e-9);

            // Without GDAL the rest of this image's check is skipped. The skip is reported once,
            // after every case has run.
            if (!haveTools({"gdal_translate", "gdalinfo"}))
                continue;
            const std::string reference = dir_.path(folder + "/gdal_" + std::to_string(i) + ".tif");
            const std::string percent = c.percent;
            // gdal_translate's nearest resampling at the same percentage gives the reference image
            // that the checksums compare against.
            ASSERT_EQ(runCommand("gdal_translate -q -r nearest -outsize " + percent + "% " +
                                 percent + "% " + shellQuoted(in.path) + " " +
                                 shellQuoted(reference)),
                      0);
            const auto ours = gdalChecksums(out);
            const auto gdals = gdalChecksums(reference);
            ASSERT_TRUE(ours && gdals);
            EXPECT_FALSE(ours->empty());
            // The checksum lists must match band for band. An empty list from our output would
            // mean gdalinfo saw no bands.
            EXPECT_EQ(*ours, *gdals) << "checksums of " << out << " and GDAL's " << reference;
            std::filesystem::remove(reference);
        }
        // Checked after each case: every window is closed, the range was the three images, and the
        // position reached the last one.
        EXPECT_EQ(subLog_.open, 0);
        EXPECT_EQ(subLog_.range, 3);
        EXPECT_EQ(subLog_.position, 3);
    }
    // The skip comes only after all cases, so sizes, boxes and world files are still checked
    // without GDAL.
    if (!haveTools({"gdal_translate", "gdalinfo"}))
        GTEST_SKIP() << "gdal_translate/gdalinfo not installed: sizes and boxes checked only";
}

TEST_F(CatalogueToolsTest, RelativeEntriesPointFromTheNewCatalogueToTheOutputs) {
    const Sheet a = bitonalSheet("a", 40, 30, {0, 0, 1}, 2);
    catalogueOf({a.path});
    // The new catalogue is at cats/sub and the outputs go to out/pics, so the stored path climbs
    // two folders.
    ASSERT_EQ(subSample(2, choices("cats/sub/made.ric", "out/pics", RelativePathStyle)),
              ToolOutcome::Written);
    const auto made = readBack(dir_.path("cats/sub/made.ric"));
    ASSERT_EQ(made->GetCount(), 1);
    EXPECT_EQ(made->GetAt(0)->GetStoredPath(), "../../out/pics/a.tif");
    // The new catalogue joins the recent list: FindRecent answers 1 for it.
    EXPECT_EQ(recent_.FindRecent(dir_.path("cats/sub/made.ric")), 1);
}

TEST_F(CatalogueToolsTest, EveryOutputHasAtLeastOnePixel) {
    const Sheet a = patternSheet("tiny", 7, 3, {0, 0, 1}, 1);
    catalogueOf({a.path});
    // 7 / 1000000 rounds to 0 in both directions, and the one-pixel floor makes the output 1 x 1.
    ASSERT_EQ(subSample(1000000, choices()), ToolOutcome::Written);
    TiffFacts facts;
    ASSERT_TRUE(readTestTiff(dir_.path("out/tiny.tif"), facts));
    EXPECT_EQ(facts.width, 1u);
    EXPECT_EQ(facts.height, 1u);
}

// Refusals must come before any image is read. An empty or blank catalogue path gives
// kNoCataloguePath; an empty or blank destination gives kNoSubSampleDestination.
TEST_F(CatalogueToolsTest, ChoicesAreCheckedAndCompletedBeforeAnyImageIsRead) {
    const Sheet a = bitonalSheet("a", 40, 30, {0, 0, 1}, 3);
    catalogueOf({a.path});
    const struct {
        std::string ric, folder;
        int message;
    } refusals[] = {
        {"", "out", kNoCataloguePath},
        {"   ", "out", kNoCataloguePath},
        {"new/made.ric", "", kNoSubSampleDestination},
        {"new/made.ric", "  \t", kNoSubSampleDestination},
    };
    for (const auto& r : refusals) {
        messages_.expect(r.message);
        CatalogueToolChoices c = choices("x", "x");
        // Empty and blank strings are passed as they stand, not joined to the temporary folder, so
        // the tool sees them blank.
        c.newCataloguePath = r.ric.empty() || r.ric.front() == ' ' ? r.ric : dir_.path(r.ric);
        c.destinationFolder =
            r.folder.empty() || r.folder.front() == ' ' ? r.folder : dir_.path(r.folder);
        EXPECT_EQ(subSample(2, c), ToolOutcome::Refused);
    }
    // A file where the destination folder should be.
    writeFileBytes(dir_.path("blocked"), "x");
    messages_.expect(kCannotMakeMergeDestination);
    // The destination lies below a file, so the folder cannot be made.
    EXPECT_EQ(merge(1, choices("new/made.ric", "blocked/sub")), ToolOutcome::Refused);
    messages_.expect(kNoMergeDestination);
    CatalogueToolChoices noFolder = choices();
    noFolder.destinationFolder.clear();
    EXPECT_EQ(merge(1, noFolder), ToolOutcome::Refused);
    // busy_ stays empty through every refusal, so no run got as far as its images.
    EXPECT_TRUE(busy_.empty()) << "images were looked for";

    // merged.txt becomes merged.ric beside it; a trailing '/' goes; missing
    // folders are made.
    CatalogueToolChoices c = choices("deep/er/merged.txt", "made/out/");
    CatalogueToolServices s = services();
    bool shown = false;
    s.choicesCompleted = [&] { shown = true; };
    const std::function<std::unique_ptr<MergeProgress>()> none;
    // An empty progress factory is accepted: the run writes without any window. The choices are
    // passed by reference and come back completed.
    ASSERT_EQ(MergeCatalogue(1, c, "", s, none, images_), ToolOutcome::Written);
    EXPECT_TRUE(shown);
    // The ".txt" extension is replaced with ".ric", the trailing '/' on the folder is removed, and
    // both folder chains are created.
    EXPECT_EQ(c.newCataloguePath, dir_.path("deep/er/merged.ric"));
    EXPECT_EQ(c.destinationFolder, dir_.path("made/out"));
    EXPECT_TRUE(catalogue::IsExistingFile(dir_.path("deep/er/merged.ric")));
    EXPECT_FALSE(catalogue::PathExists(dir_.path("deep/er/merged.txt")));
    EXPECT_TRUE(catalogue::IsExistingFile(dir_.path("made/out/a.tif")));
    // One busy period, switched on and then off, for the one run that went ahead.
    EXPECT_EQ(busy_, (std::vector<bool>{true, false}));
}

// A destination the folder picker gave may end in blanks: it is taken as it
// stands when that folder exists; only a folder that does not is trimmed.
TEST_F(CatalogueToolsTest, ADestinationEndingInBlanksIsTakenAsItStandsWhenItExists) {
    const Sheet a = bitonalSheet("a", 40, 30, {0, 0, 1}, 3);
    catalogueOf({a.path});
    // "trail " exists with its trailing blank, so it is used as typed. "fresh  " does not exist,
    // so it is trimmed to "fresh" and made.
    std::filesystem::create_directories(dir_.path("trail "));
    const struct {
        std::string ric;
        std::string typed;
        std::string used;
    } cases[] = {{"one.ric", dir_.path("trail "), dir_.path("trail ")},
                 {"two.ric", dir_.path("fresh") + "  ", dir_.path("fresh")}};
    for (const auto& c : cases) {
        CatalogueToolChoices ch = choices(c.ric);
        ch.destinationFolder = c.typed;
        ASSERT_EQ(subSample(2, ch), ToolOutcome::Written) << c.typed;
        EXPECT_TRUE(catalogue::IsExistingFile(c.used + "/a.tif")) << c.used;
    }
    // Nothing was made under the trimmed spelling of the existing folder.
    EXPECT_FALSE(catalogue::PathExists(dir_.path("trail"))) << "no folder without the blank";
}

TEST_F(CatalogueToolsTest, AnExistingCatalogueIsReplacedOnlyWhenCompleteAndAfterYes) {
    const Sheet a = bitonalSheet("a", 40, 30, {0, 0, 1}, 4);
    catalogueOf({a.path});
    const std::string old = dir_.write("new/made.ric", "old catalogue\r\n");
    // No to kCatalogueExists refuses the run before any output is written, leaving the old bytes.
    // No is the default button.
    messages_.expect(kCatalogueExists, Answer::No);
    EXPECT_EQ(subSample(2, choices()), ToolOutcome::Refused);
    EXPECT_EQ(readFileBytes(old), "old catalogue\r\n");
    EXPECT_FALSE(catalogue::PathExists(dir_.path("out/a.tif")));
    EXPECT_EQ(messages_.shown().back().defaultButton, pw::ui::DefaultButton::Second);

    // Yes, then a cancel: the old catalogue stays as it was.
    subLog_.cancelAtPump = 1;
    messages_.expect(kCatalogueExists, Answer::Yes).expect(kCancelledText);
    EXPECT_EQ(subSample(2, choices()), ToolOutcome::Cancelled);
    EXPECT_EQ(readFileBytes(old), "old catalogue\r\n");

    subLog_.cancelAtPump = -1;
    messages_.expect(kCatalogueExists, Answer::Yes);
    EXPECT_EQ(subSample(2, choices()), ToolOutcome::Written);
    EXPECT_EQ(readBack(old)->GetCount(), 1);
}

// ---- File-exists answers across a batch -----------------------------------

TEST_F(CatalogueToolsTest, FileExistsAnswersHoldForTheRestOfTheBatch) {
    // Four small sheets a to d. Each case folder starts with "old" files for a, b, c and also a_2;
    // d never clashes, so it is always new.
    std::vector<std::string> paths;
    for (const char* name : {"a", "b", "c", "d"})
        paths.push_back(bitonalSheet(name, 24, 16, {0, 0, 1}, 5).path);
    const struct {
        const char* what;
        std::vector<int> answers;
        // What stands at out/<name>.tif afterwards ("old": untouched),
        // and the files the new catalogue references.
        std::vector<std::string> standing, entries;
        int asked;
    } cases[] = {
        {"yes to all",
         {FileExistsQuestion::YesToAll},
         {"new", "new", "new", "new"},
         {"a.tif", "b.tif", "c.tif", "d.tif"},
         1},
        {"no to all", {FileExistsQuestion::NoToAll}, {"old", "old", "old", "new"}, {"d.tif"}, 1},
        {"no, then yes",
         {FileExistsQuestion::No, FileExistsQuestion::Yes, FileExistsQuestion::No},
         {"old", "new", "old", "new"},
         {"b.tif", "d.tif"},
         3},
        {"rename all",
         {FileExistsQuestion::RenameAll},
         {"old", "old", "old", "new"},
         {"a_3.tif", "b_2.tif", "c_2.tif", "d.tif"},
         1},
    };
    catalogueOf(paths);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = dir_.path(std::string("out/") + c.what);
        std::filesystem::create_directories(folder);
        for (const char* name : {"a", "b", "c"})
            writeFileBytes(folder + "/" + name + ".tif", "old");
        writeFileBytes(folder + "/a_2.tif", "old");
        // The answers are used in order. asked is cleared so each case counts only its own
        // questions.
        question_.answers.assign(c.answers.begin(), c.answers.end());
        question_.asked.clear();
        // The "x" placeholders are overwritten at once with absolute paths in the case's own
        // folder.
        CatalogueToolChoices ch = choices("x.ric", "x");
        ch.newCataloguePath = folder + "/made.ric";
        ch.destinationFolder = folder;
        ASSERT_EQ(subSample(1, ch), ToolOutcome::Written);
        EXPECT_EQ(int(question_.asked.size()), c.asked);
        const char* names[] = {"a", "b", "c", "d"};
        for (int i = 0; i < 4; ++i) {
            const std::string at = folder + "/" + names[i] + ".tif";
            // A file still holding the bytes "old" was left untouched; any other content is a new
            // output.
            const bool old = readFileBytes(at) == "old";
            EXPECT_EQ(old ? "old" : "new", c.standing[size_t(i)]) << at;
        }
        // a_2.tif is never overwritten, not even when renaming has to skip past it.
        EXPECT_EQ(readFileBytes(folder + "/a_2.tif"), "old");
        const auto made = readBack(ch.newCataloguePath);
        std::vector<std::string> stored;
        for (int i = 0; i < made->GetCount(); ++i)
            stored.push_back(made->GetAt(i)->GetStoredPath());
        EXPECT_EQ(stored, c.entries);
    }
}

// Three inputs all named a.tif are numbered in catalogue order, a, a_2 and a_3, without any
// question: only an existing file on disk is asked about.
TEST_F(CatalogueToolsTest, InputsOfTheSameNameAreNumberedInOrderWithoutAsking) {
    std::filesystem::create_directories(dir_.path("in/x"));
    std::filesystem::create_directories(dir_.path("in/y"));
    const Sheet a = bitonalSheet("a", 24, 16, {0, 0, 1}, 6);
    const Sheet xa = bitonalSheet("x/a", 24, 16, {30, 0, 1}, 7);
    const Sheet ya = bitonalSheet("y/a", 24, 16, {60, 0, 1}, 8);
    catalogueOf({a.path, xa.path, ya.path});
    ASSERT_EQ(subSample(1, choices()), ToolOutcome::Written);
    EXPECT_TRUE(question_.asked.empty());
    EXPECT_EQ(subLog_.outputs,
              (std::vector<std::string>{dir_.path("out/a.tif"), dir_.path("out/a_2.tif"),
                                        dir_.path("out/a_3.tif")}));
    TiffFacts facts;
    ASSERT_TRUE(readTestTiff(dir_.path("out/a_3.tif"), facts));
    // At factor 1 the bits are copied as they are, so a_3 holds exactly the third input's rows.
    EXPECT_EQ(facts.rows, ya.rows);
}

TEST_F(CatalogueToolsTest, CancelInTheQuestionStopsBeforeTheFileAndKeepsEarlierOutputs) {
    const Sheet a = bitonalSheet("a", 24, 16, {0, 0, 1}, 9);
    const Sheet b = bitonalSheet("b", 24, 16, {0, 0, 1}, 10);
    catalogueOf({a.path, b.path});
    writeFileBytes(dir_.path("out/b.tif"), "old");
    // Cancel stops before b's output. a's output, already written, stays, and no catalogue is
    // written.
    question_.answers = {FileExistsQuestion::Cancel};
    messages_.expect(kCancelledText);
    EXPECT_EQ(subSample(1, choices()), ToolOutcome::Cancelled);
    EXPECT_TRUE(catalogue::IsExistingFile(dir_.path("out/a.tif")));
    EXPECT_EQ(readFileBytes(dir_.path("out/b.tif")), "old");
    EXPECT_FALSE(catalogue::PathExists(dir_.path("new/made.ric")));
    // The cancel text counts the one output written and names the destination folder.
    EXPECT_EQ(messages_.shown().back().text, CancelledRunText(1, dir_.path("out")));
    EXPECT_EQ(subLog_.open, 0);
}

TEST_F(CatalogueToolsTest, CancelDuringAWriteLeavesNoPartialOutput) {
    // 300 rows at factor 1: three row bands, each pumped before it is read.
    const Sheet a = bitonalSheet("a", 40, 16, {0, 0, 1}, 11);
    const Sheet b = bitonalSheet("b", 40, 300, {0, 0, 1}, 12);
    catalogueOf({a.path, b.path});
    int pumpsBeforeB = 0;
    {
        subLog_ = SubSampleLog{};
        EXPECT_EQ(subSample(1, choices("new/whole.ric", "whole")), ToolOutcome::Written);
        // Counting from 1, pumpsBeforeB + 1 is b's naming pump, and pumpsBeforeB + 2 to + 4 are
        // its band pumps.
        pumpsBeforeB = subLog_.pumps - 4; // b's naming pump and its three bands
        ASSERT_GT(pumpsBeforeB, 0);
    }
    for (int band = 1; band <= 3; ++band) {
        SCOPED_TRACE("cancel before band " + std::to_string(band));
        subLog_ = SubSampleLog{};
        // Band 1 cancels at pumpsBeforeB + 2, the pump just before b's first band is read; band 3
        // cancels before the last band.
        subLog_.cancelAtPump = pumpsBeforeB + 1 + band;
        const std::string folder = "cut" + std::to_string(band);
        messages_.expect(kCancelledText);
        EXPECT_EQ(subSample(1, choices("new/cut.ric", folder)), ToolOutcome::Cancelled);
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_.path(folder)))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        // Only a's image and world file remain, with no trace of b.
        EXPECT_EQ(names, (std::vector<std::string>{"a.tfw", "a.tif"}))
            << "no b and no temporary file";
        // a is byte for byte the same as in the full run.
        EXPECT_EQ(readFileBytes(dir_.path(folder + "/a.tif")),
                  readFileBytes(dir_.path("whole/a.tif")));
        EXPECT_FALSE(catalogue::PathExists(dir_.path("new/cut.ric")));
        EXPECT_EQ(messages_.shown().back().text, CancelledRunText(1, dir_.path(folder)));
        EXPECT_EQ(subLog_.open, 0);
    }
}

TEST_F(CatalogueToolsTest, AnOutputThatCannotBeCreatedShows128Then139) {
    const Sheet a = bitonalSheet("a", 24, 16, {0, 0, 1}, 11);
    const Sheet b = bitonalSheet("b", 24, 16, {0, 0, 1}, 12);
    catalogueOf({a.path, b.path});
    // A folder stands where a's output would go.
    std::filesystem::create_directories(dir_.path("out/a.tif"));
    question_.answers = {FileExistsQuestion::Yes};
    messages_.expect(kCannotCreate).expect(kSubSampleContinue, Answer::Yes);
    ASSERT_EQ(subSample(2, choices()), ToolOutcome::Written);
    // The second message, the Yes/No continue question, names the output that could not be made.
    EXPECT_NE(messages_.shown()[1].text.find(dir_.path("out/a.tif")), std::string::npos);
    EXPECT_EQ(messages_.shown()[1].buttons, pw::ui::Buttons::YesNo);
    const auto made = readBack(dir_.path("new/made.ric"));
    ASSERT_EQ(made->GetCount(), 1);
    EXPECT_EQ(made->GetAt(0)->GetStoredPath(), "b.tif");
    // The position reaches 2: the failed image still counts as handled.
    EXPECT_EQ(subLog_.position, 2);

    // No ends the batch as cancelled.
    question_.answers = {FileExistsQuestion::Yes};
    // This time the old catalogue from the first run is there, so kCatalogueExists comes first.
    // Answering No to continue ends the run as cancelled, with the cancel text.
    messages_.expect(kCatalogueExists, Answer::Yes)
        .expect(kCannotCreate)
        .expect(kSubSampleContinue, Answer::No)
        .expect(kCancelledText);
    EXPECT_EQ(subSample(2, choices()), ToolOutcome::Cancelled);
}

// A failed write of an output that was created is reported once, by the
// tool's "Continue?" (139, 135); the output that cannot be created at all
// comes with 128 first (above). Here the file-size limit stops the write.
TEST_F(CatalogueToolsTest, AnOutputWhoseWriteFailsIsReportedOnce) {
    // A 200 x 200 one-sample image written at factor 1 needs more than 8192 bytes, so the size
    // limit stops the write partway.
    const Sheet a = patternSheet("a", 200, 200, {0, 0, 1}, 1);
    catalogueOf({a.path});
    const struct {
        const char* name;
        int continueString;
        std::function<ToolOutcome()> run;
    } tools[] = {
        {"sub-sampler", kSubSampleContinue, [&] { return subSample(1, choices()); }},
        {"merger", kMergeContinue, [&] { return merge(1, choices()); }},
    };
    for (const auto& tool : tools) {
        // The run happens under the file-size limit, and its result comes back as a status and a
        // signal. The lambda's true means that only the continue question and kNothingWritten were
        // shown, with no kCannotCreate.
        const auto end = write_faults::withFileSizeLimit(8192, write_faults::AtLimit::Fail, [&] {
            messages_.expect(tool.continueString, Answer::Yes).expect(kNothingWritten);
            const bool ended = tool.run() == ToolOutcome::NothingWritten;
            std::vector<int> shown;
            for (const auto& request : messages_.shown())
                shown.push_back(request.stringId);
            return ended && shown == std::vector<int>{tool.continueString, kNothingWritten};
        });
        EXPECT_TRUE(end.returned(true))
            << tool.name << ": status " << end.status << ", signal " << end.signal;
        // No partial image, world file or catalogue is left in the output folder.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path("out")), {}), 0)
            << tool.name;
    }
}

// An output whose entry the new catalogue could not hold (a name with a
// leading blank, kept as the file name alone) is refused before anything is
// written, so that "Unable to create" is what happened; the rest goes on.
TEST_F(CatalogueToolsTest, AnOutputTheCatalogueCannotHoldIsNotWritten) {
    // With FileNameStyle output entries, " lead.tif" would be stored by its name alone, with a
    // leading blank the catalogue cannot hold. So it is refused with only the continue question,
    // and the exact text is checked.
    const Sheet lead = patternSheet(" lead", 24, 16, {0, 0, 1}, 1);
    const Sheet b = patternSheet("b", 24, 16, {50, 0, 1}, 1);
    catalogueOf({lead.path, b.path}, FullPathStyle);
    messages_.expect(kSubSampleContinue, Answer::Yes);
    ASSERT_EQ(subSample(2, choices()), ToolOutcome::Written);
    ASSERT_EQ(messages_.shown().size(), 1u);
    EXPECT_EQ(messages_.shown()[0].text,
              "Unable to create sub-sampled file: " + dir_.path("out/ lead.tif") + "\nContinue?");
    // Nothing was written anywhere else under the temporary folder.
    EXPECT_EQ(std::vector<std::string>(dir_.names()),
              (std::vector<std::string>{"in", "new", "out"}));
    std::vector<std::string> written;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path("out")))
        written.push_back(e.path().filename().string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"b.tfw", "b.tif"}));
    const auto made = readBack(dir_.path("new/made.ric"));
    ASSERT_EQ(made->GetCount(), 1);
    EXPECT_EQ(made->GetAt(0)->GetStoredPath(), "b.tif");

    // With the full path stored, the same name is no problem.
    messages_.expect(kCatalogueExists, Answer::Yes);
    // With FullPathStyle the entry holds the full path, so the same name is written.
    ASSERT_EQ(subSample(2, choices("new/made.ric", "full", FullPathStyle)), ToolOutcome::Written);
    EXPECT_TRUE(catalogue::PathExists(dir_.path("full/ lead.tif")));
}

// The world file an output writes is part of its name: x.tif writes x.tfw,
// which x.tiff reads too. Sub-sampling a.tiff into its own folder numbers
// the output instead of moving a.tiff; an unrelated x.tiff beside the
// output, not in the catalogue, is asked about (naming the world file) and
// keeps its placement. Placements read back by our reader and GDAL.
TEST_F(CatalogueToolsTest, AnOutputNeverTakesTheWorldFileOfAnotherImage) {
    // a.tiff's world file is in/a.tfw. Sub-sampling it into "in" would write a.tif, whose world
    // file is also a.tfw, so the output becomes a_2.tif without a question and a.tfw keeps its
    // bytes.
    const Sheet a = patternSheet("a", 200, 150, {1000, 2000, 1}, 1, "in", ".tiff");
    const Sheet x = patternSheet("x", 24, 16, {50, 0, 1}, 1);
    // An unrelated x.tiff in "out", with its own x.tfw, is not in the catalogue; x.tif's output
    // there would overwrite that world file.
    const Sheet other = patternSheet("x", 40, 30, {70000, 87000, 100}, 1, "out", ".tiff");
    const std::string aWorld = readFileBytes(dir_.path("in/a.tfw"));
    const std::string otherWorld = readFileBytes(dir_.path("out/x.tfw"));
    const auto boxOf = [](const std::string& path) {
        CRasterImage image;
        EXPECT_TRUE(image.OpenImage(path) && image.IsGeoReferenced()) << path;
        return image.GetFootprint().GetBoundingBox();
    };
    // 200 x 150 pixels of size 1 from (1000, 2000) reach (1200, 2150). 40 x 30 pixels of size 100
    // from (70000, 87000) reach (74000, 90000).
    ASSERT_EQ(boxOf(a.path), CBoundingBox(1000, 2000, 1200, 2150));
    ASSERT_EQ(boxOf(other.path), CBoundingBox(70000, 87000, 74000, 90000));

    catalogueOf({a.path});
    ASSERT_EQ(subSample(4, choices("new/a.ric", "in")), ToolOutcome::Written);
    EXPECT_TRUE(question_.asked.empty());
    EXPECT_EQ(readBack(dir_.path("new/a.ric"))->GetAt(0)->GetStoredPath(), "a_2.tif");
    EXPECT_EQ(readFileBytes(dir_.path("in/a.tfw")), aWorld);
    EXPECT_EQ(boxOf(a.path), CBoundingBox(1000, 2000, 1200, 2150));
    // a_2 is placed by its own world file with the same top edge, 2150: factor 4 keeps the corner
    // and quadruples the pixel.
    EXPECT_EQ(boxOf(dir_.path("in/a_2.tif")).maxY, 2150);

    catalogueOf({x.path});
    question_.answers = {FileExistsQuestion::Rename};
    ASSERT_EQ(subSample(1, choices("new/x.ric")), ToolOutcome::Written);
    // The question names the world file that would clash, not the image, and Rename gives x_2.tif.
    EXPECT_EQ(question_.asked, std::vector<std::string>{dir_.path("out/x.tfw")});
    EXPECT_EQ(readBack(dir_.path("new/x.ric"))->GetAt(0)->GetStoredPath(), "x_2.tif");
    EXPECT_EQ(readFileBytes(dir_.path("out/x.tfw")), otherWorld);
    EXPECT_EQ(boxOf(other.path), CBoundingBox(70000, 87000, 74000, 90000));

    if (!haveTools({"gdalinfo"}))
        GTEST_SKIP() << "gdalinfo not installed: our reader's placements checked only";
    // GDAL reads the same placements for the two untouched images, so their world files are still
    // intact.
    for (const auto& [path, width, height, box] :
         {std::tuple{a.path, 200, 150, CBoundingBox(1000, 2000, 1200, 2150)},
          std::tuple{other.path, 40, 30, CBoundingBox(70000, 87000, 74000, 90000)}}) {
        const auto gdal = gdalFootprint(path, width, height);
        ASSERT_TRUE(gdal) << path;
        EXPECT_EQ(gdal->GetBoundingBox(), box) << path;
    }
}

// A run in which every output fails writes no catalogue: it says so, the
// dialog stays open, and the old catalogue of that name (Yes to 134) stays
// byte for byte. Both tools, whichever way the outputs fail.
TEST_F(CatalogueToolsTest, ARunThatWritesNoOutputWritesNoCatalogue) {
    const Sheet a = bitonalSheet("a", 24, 16, {0, 0, 1}, 11);
    const Sheet b = bitonalSheet("b", 24, 16, {100, 0, 1}, 12);
    catalogueOf({a.path, b.path});
    // An old two-entry catalogue stands at the target name, so each run starts with
    // kCatalogueExists.
    const std::string old =
        dir_.write("new/made.ric", "\"a.tif\",0.000000,0.000000,24.000000,16.000000\r\n"
                                   "\"b.tif\",100.000000,0.000000,124.000000,16.000000\r\n");
    const std::string oldBytes = readFileBytes(old);
    const int recent = recent_.GetSize();
    const struct {
        const char* name;
        int continueString;
        std::function<ToolOutcome()> run;
    } tools[] = {
        {"sub-sampler", kSubSampleContinue, [&] { return subSample(2, choices()); }},
        {"merger", kMergeContinue, [&] { return merge(1, choices()); }},
    };
    // Two ways to fail every output: folders standing at the outputs' names, or an output folder
    // that cannot be written.
    for (const bool unwritable : {false, true}) {
        std::optional<write_faults::UnwritableFolder> locked;
        if (unwritable) {
            // Where the file system cannot lock a folder, the other way
            // stands for it.
            locked.emplace(dir_.path("out"));
            if (!locked->made())
                continue;
        } else {
            // Folders stand where the outputs would go.
            std::filesystem::create_directories(dir_.path("out/a.tif"));
            std::filesystem::create_directories(dir_.path("out/b.tif"));
        }
        for (const auto& tool : tools) {
            const std::string where =
                std::string(tool.name) + (unwritable ? ", unwritable folder" : ", folders");
            // Only where folders stand at the names is there something to ask about. Yes to both
            // questions then leads to kCannotCreate.
            if (!unwritable)
                question_.answers = {FileExistsQuestion::Yes, FileExistsQuestion::Yes};
            messages_.expect(kCatalogueExists, Answer::Yes)
                .expect(kCannotCreate)
                .expect(tool.continueString, Answer::Yes)
                .expect(kCannotCreate)
                .expect(tool.continueString, Answer::Yes)
                .expect(kNothingWritten);
            EXPECT_EQ(tool.run(), ToolOutcome::NothingWritten) << where;
            EXPECT_EQ(messages_.shown().back().text,
                      "No output file was written. The Raster Image Catalog File " +
                          dir_.path("new/made.ric") + " was not written.")
                << where;
            EXPECT_EQ(readFileBytes(old), oldBytes) << where;
            // No new file or folder appeared at the top of the temporary folder.
            EXPECT_EQ(dir_.names(), (std::vector<std::string>{"in", "new", "out"})) << where;
            // "new" still holds only the old catalogue, so no temporary catalogue was left behind.
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path("new")), {}), 1)
                << where;
            // The recent list is unchanged, since no catalogue was written.
            EXPECT_EQ(recent_.GetSize(), recent) << where;
        }
        // The standing folders are removed after each round; in the unwritable round there are
        // none, and the calls do nothing.
        std::filesystem::remove_all(dir_.path("out/a.tif"));
        std::filesystem::remove_all(dir_.path("out/b.tif"));
    }
}

// An image whose pixels cannot be read (a G4 sheet with bytes zeroed, which
// libtiff decodes on from) fails its output as any read failure does, and
// the user is told which input it was (127) before "Continue?".
TEST_F(CatalogueToolsTest, AnImageThatCannotBeReadIsNamedAndLeftOut) {
    const Sheet good = bitonalSheet("good", 24, 16, {0, 0, 1}, 13);
    const Sheet bad = bitonalSheet("bad", 800, 48, {1000, 0, 1}, 14);
    ASSERT_TRUE(damageStripBytes(bad.path, 100, 400));
    catalogueOf({good.path, bad.path});
    // kCannotRead names the input before the continue question. The run still ends Written,
    // because good.tif was written.
    messages_.expect(kCannotRead).expect(kSubSampleContinue, Answer::Yes);
    ASSERT_EQ(subSample(2, choices()), ToolOutcome::Written);
    ASSERT_EQ(messages_.shown().size(), 2u);
    EXPECT_EQ(messages_.shown()[0].text, "Unable to read input file: " + bad.path);
    const auto made = readBack(dir_.path("new/made.ric"));
    ASSERT_EQ(made->GetCount(), 1);
    EXPECT_EQ(made->GetAt(0)->GetStoredPath(), "good.tif");
    EXPECT_FALSE(catalogue::PathExists(dir_.path("out/bad.tif")));
}

// ---- Bitonal merger --------------------------------------------------------

// A sheet's pixel is black whatever its storage.
bool isBlack(const Sheet& sheet, const std::vector<uint8_t>& rows, int64_t x, int64_t y) {
    // In a white-is-zero sheet black is a set bit, in a black-is-zero sheet a clear one.
    return bitAt(rows, sheet.width, x, y) == (sheet.photometric == PHOTOMETRIC_MINISWHITE);
}

// What a merged sheet must show: with foreground 1 black wherever it or any
// bitonal, unrotated sheet covering the same ground is black (the union of
// the drawings), with foreground 0 black only where all of them are (their
// intersection), stored with the sheet's own photometric. Found here pixel
// by pixel from the placements (nearest pixel of each partner at the centre
// of each pixel).
std::vector<uint8_t> expectedMerge(const Sheet& target, const std::vector<Sheet>& all,
                                   int foreground) {
    // Starts from the target's own bits and folds each partner in. Later partners see the bits
    // earlier ones already changed, so the result is the union (or intersection) over all of them.
    std::vector<uint8_t> rows = target.rows;
    const uint64_t rowBytes = (target.width + 7) / 8;
    const bool blackIsSet = target.photometric == PHOTOMETRIC_MINISWHITE;
    for (const Sheet& other : all) {
        // Grey, colour and rotated sheets are never partners, and a sheet is never its own
        // partner.
        if (&other == &target || !other.bitonal || other.at.rotationTerm != 0)
            continue;
        for (uint32_t y = 0; y < target.height; ++y)
            for (uint32_t x = 0; x < target.width; ++x) {
                // gx and gy are the ground coordinates of the target pixel's centre. Row y counts
                // from the top, so row 0 of a sheet 48 high at y 0 with pixel 1 has gy = 47.5.
                const double gx = target.at.x + (x + 0.5) * target.at.pixel;
                const double gy = target.at.y + (target.height - y - 0.5) * target.at.pixel;
                const double ox = (gx - other.at.x) / other.at.pixel;
                // ox and oy are the partner's column and row, counted from its top. For a partner
                // at y 40 and 48 high, gy 47.5 gives oy = 48 - 7.5 = 40.5, which is row 40.
                const double oy = other.height - (gy - other.at.y) / other.at.pixel;
                // A centre outside the partner leaves the pixel as it is.
                if (ox < 0 || oy < 0 || ox >= other.width || oy >= other.height)
                    continue;
                const bool partnerBlack = isBlack(other, other.rows, int64_t(ox), int64_t(oy));
                const bool ownBlack = isBlack(target, rows, x, y);
                const bool black =
                    foreground == 1 ? ownBlack || partnerBlack : ownBlack && partnerBlack;
                uint8_t& byte = rows[y * rowBytes + x / 8];
                const uint8_t mask = uint8_t(0x80 >> (x % 8));
                // The result is written back in the target's own convention: the bit is set
                // exactly when black equals blackIsSet.
                byte = black == blackIsSet ? uint8_t(byte | mask) : uint8_t(byte & ~mask);
            }
    }
    return rows;
}

class MergerTest : public CatalogueToolsTest {
protected:
    // A 3 x 3 grid of 64 x 48 sheets overlapping by 12 and 8 pixels, stored
    // white-is-zero and black-is-zero like the squares of a chessboard.
    void makeGrid() {
        // Columns step 52 = 64 - 12 and rows step 40 = 48 - 8, giving the overlaps. Odd n is
        // white-is-zero, and each sheet gets its own seed, 20 + n.
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) {
                const int n = row * 3 + col;
                grid_.push_back(
                    bitonalSheet("s" + std::to_string(n), 64, 48,
                                 {100.0 + col * 52, 500.0 + row * 40, 1}, unsigned(20 + n),
                                 n % 2 == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK));
            }
    }
    std::vector<std::string> gridPaths(const std::vector<int>& order) const {
        std::vector<std::string> paths;
        for (int i : order)
            paths.push_back(grid_[size_t(i)].path);
        return paths;
    }
    // Reads out/<base>.tif under folder and checks it kept the source's width and photometric
    // before returning its bits.
    std::vector<uint8_t> outputRows(const std::string& folder, const Sheet& sheet) {
        TiffFacts facts;
        const std::string out =
            dir_.path(folder + "/" + std::string(catalogue::BaseNameOf(sheet.path)) + ".tif");
        EXPECT_TRUE(readTestTiff(out, facts)) << out;
        EXPECT_EQ(facts.width, sheet.width) << out;
        EXPECT_EQ(facts.photometric, sheet.photometric) << out;
        return facts.rows;
    }
    // Pixels of the merged outputs of a and b that cover the same ground
    // and differ in colour (sheets of one pixel size on one pixel grid).
    int differencesOverSharedGround(const std::string& folder, const Sheet& a, const Sheet& b) {
        // bx and by map a's pixel onto b's, with rows measured from each sheet's top edge. For s0
        // at x 100 and s1 at x 152, bx = x - 52.
        const std::vector<uint8_t> ra = outputRows(folder, a), rb = outputRows(folder, b);
        int differences = 0;
        for (uint32_t y = 0; y < a.height; ++y)
            for (uint32_t x = 0; x < a.width; ++x) {
                const int64_t bx = int64_t(x) + int64_t(a.at.x - b.at.x);
                const int64_t by = int64_t(y) + int64_t((b.at.y + b.height) - (a.at.y + a.height));
                if (bx >= 0 && by >= 0 && bx < b.width && by < b.height)
                    differences += isBlack(a, ra, x, y) != isBlack(b, rb, bx, by);
            }
        return differences;
    }

    // The whole job on the grid, from the catalogue named as on the command
    // line: job/cat/cat.ric (an empty file at first) is opened, the grid
    // added with paths relative to it, saved under the name proposed,
    // reopened from the recent list and checked online (folders picked in
    // between move the working folder), its SDL written under the name
    // proposed, then sub-sampled and merged into job/sub and job/merged.
    // Every file written under job, by its name there.
    std::map<std::string, std::string> runWholeJob(const std::string& job,
                                                   const std::string& catalogueArgument) {
        // Every file the job writes ends up under job, which the map returned at the end collects.
        const std::string folder = dir_.path(job);
        // An empty catalogue file exists at first, so opening the catalogue argument finds a file.
        dir_.write(job + "/cat/cat.ric", "");
        EXPECT_TRUE(documents_.OpenCatalogue(catalogueArgument));
        EXPECT_EQ(AddReferences(documents_, gridPaths({0, 1, 2, 3, 4, 5, 6, 7, 8}),
                                RelativePathStyle, -1, nullptr),
                  9);
        // Picking a folder moves the working folder, so a relative catalogue argument read again
        // later would point elsewhere.
        editor_test::pickFolder(dir_.path("in"));
        files_.takeProposals = true;
        EXPECT_TRUE(documents_.SaveCatalogueAs());
        // Reopens the recent list's last entry, the catalogue just saved.
        EXPECT_TRUE(documents_.OpenCatalogue(recent_.GetRecentAt(recent_.GetSize() - 1)));
        editor_test::pickFolder(dir_.path("out"));
        EXPECT_TRUE(documents_.VerifyCatalogue(""));
        EXPECT_TRUE(documents_.Current()->WriteSdl(
            catalogue::WithExtension(documents_.Current()->GetPath(), ".sdl")));
        // The tools' own dialogs go back to the script.
        files_.takeProposals = false;
        EXPECT_EQ(subSample(2, choices(job + "/sub/sub.ric", job + "/sub", RelativePathStyle)),
                  ToolOutcome::Written);
        editor_test::pickFolder(dir_.path(job + "/sub"));
        EXPECT_EQ(merge(1, choices(job + "/merged/merged.ric", job + "/merged", RelativePathStyle)),
                  ToolOutcome::Written);
        std::map<std::string, std::string> files;
        // Maps each path relative to job to its bytes, so the two jobs can be compared name by
        // name.
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
            if (e.is_regular_file())
                files[std::filesystem::relative(e.path(), folder).string()] =
                    readFileBytes(e.path().string());
        return files;
    }

    std::vector<Sheet> grid_;
};

TEST_F(MergerTest, GridMergesEveryOverlapWithOperationsFourAndEight) {
    makeGrid();
    catalogueOf(gridPaths({0, 1, 2, 3, 4, 5, 6, 7, 8}));
    for (int foreground : {1, 0}) {
        SCOPED_TRACE("foreground " + std::to_string(foreground));
        const std::string folder = "out/fg" + std::to_string(foreground);
        CatalogueToolChoices c = choices(folder + "/merged.ric", folder);
        // foreground 0 also asks for uncompressed outputs; foreground 1 keeps G4 compression.
        c.uncompressed = foreground == 0;
        ASSERT_EQ(merge(foreground, c), ToolOutcome::Written);
        for (const Sheet& sheet : grid_) {
            const std::vector<uint8_t> expected = expectedMerge(sheet, grid_, foreground);
            // Every grid sheet overlaps at least one other, so a merge that did nothing would fail
            // here.
            EXPECT_NE(expected, sheet.rows) << "the sheet overlaps nothing";
            EXPECT_EQ(outputRows(folder, sheet), expected) << sheet.path;
            TiffFacts facts;
            readTestTiff(
                dir_.path(folder + "/" + std::string(catalogue::BaseNameOf(sheet.path)) + ".tif"),
                facts);
            EXPECT_EQ(facts.compression,
                      foreground == 0 ? COMPRESSION_NONE : COMPRESSION_CCITTFAX4);
            EXPECT_EQ(facts.tileWidth, 128u);
        }
        // Every output shows the same picture of the ground it shares.
        for (const Sheet& a : grid_)
            for (const Sheet& b : grid_) {
                if (&a == &b)
                    continue;
                EXPECT_EQ(differencesOverSharedGround(folder, a, b), 0)
                    << a.path << " and " << b.path;
            }
        const auto made = readBack(dir_.path(folder + "/merged.ric"));
        ASSERT_EQ(made->GetCount(), 9);
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(made->GetAt(i)->GetBox(), documents_.Current()->GetAt(i)->GetBox());
        EXPECT_EQ(mergeLog_.open, 0);
        EXPECT_EQ(mergeLog_.overallRange, 9);
        EXPECT_EQ(mergeLog_.overallPos, 9);
    }
    // In each of the two runs the corner sheet meets three others, the
    // middle one all eight.
    const auto partnersOf = [&](const std::string& name) {
        return std::count_if(mergeLog_.partners.begin(), mergeLog_.partners.end(),
                             [&](const std::string& p) { return p.starts_with(name + " with"); });
    };
    // Per run, corner s0 meets s1, s3 and s4, and the middle s4 meets all eight. The log spans
    // both runs, hence the factor 2.
    EXPECT_EQ(partnersOf("s0"), 2 * 3);
    EXPECT_EQ(partnersOf("s4"), 2 * 8);
    // The step counters keep the last image's values: s8's three partners at five steps each.
    EXPECT_EQ(mergeLog_.stepRange, 5 * 3); // the last sheet, s8, has three partners
    EXPECT_EQ(mergeLog_.stepPos, 5 * 3);
}

TEST_F(MergerTest, TheWholeJobFromARelativeCataloguePathWritesWhatAnAbsoluteOneDoes) {
    makeGrid();
    const editor_test::WorkingFolder start(dir_.path());
    const auto absolute = runWholeJob("absolute", dir_.path("absolute/cat/cat.ric"));
    // The first job left the working folder elsewhere. Picking the temporary folder again makes
    // "relative/cat/cat.ric" name the same layout under "relative".
    editor_test::pickFolder(dir_.path());
    const auto relative = runWholeJob("relative", "relative/cat/cat.ric");
    std::vector<std::string> names;
    for (const auto& [name, bytes] : absolute)
        names.push_back(name);
    // The expected files are the catalogue, its SDL, the two new catalogues, and an image with its
    // world file for each of the nine sheets from each tool.
    std::vector<std::string> expected = {"cat/cat.ric", "cat/cat.sdl", "sub/sub.ric",
                                         "merged/merged.ric"};
    for (const char* tool : {"sub/", "merged/"})
        for (int i = 0; i < 9; ++i)
            for (const char* extension : {".tif", ".tfw"})
                expected.push_back(tool + ("s" + std::to_string(i)) + extension);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    // Stored paths are relative to cat/cat.ric, two folders up from the images in "in".
    EXPECT_NE(absolute.at("cat/cat.ric").find("\"../../in/s4.tif\""), std::string::npos);
    for (const auto& [name, bytes] : absolute) {
        const auto other = relative.find(name);
        ASSERT_NE(other, relative.end()) << name;
        // The files must be byte for byte equal, so none may hold a path that differs between the
        // two jobs.
        EXPECT_TRUE(other->second == bytes) << name << " differs";
    }
    EXPECT_EQ(relative.size(), absolute.size());
}

TEST_F(MergerTest, TheOutputsDoNotDependOnTheCatalogueOrder) {
    makeGrid();
    catalogueOf(gridPaths({0, 1, 2, 3, 4, 5, 6, 7, 8}));
    ASSERT_EQ(merge(1, choices("out/in_order/m.ric", "out/in_order")), ToolOutcome::Written);
    // An image skipped by the file-exists answer still takes part as a partner.
    std::filesystem::create_directories(dir_.path("out/shuffled"));
    writeFileBytes(dir_.path("out/shuffled/s3.tif"), "old");
    // No to s3's existing output skips that output, though s3 still takes part as a partner.
    question_.answers = {FileExistsQuestion::No};
    catalogueOf(gridPaths({7, 3, 0, 8, 4, 2, 6, 1, 5}));
    ASSERT_EQ(merge(1, choices("out/shuffled/m.ric", "out/shuffled")), ToolOutcome::Written);
    for (const Sheet& sheet : grid_) {
        if (sheet.path == grid_[3].path)
            continue;
        EXPECT_EQ(outputRows("out/shuffled", sheet), outputRows("out/in_order", sheet))
            << sheet.path;
    }
    EXPECT_EQ(readFileBytes(dir_.path("out/shuffled/s3.tif")), "old");
    // The skipped s3 leaves eight entries.
    EXPECT_EQ(readBack(dir_.path("out/shuffled/m.ric"))->GetCount(), 8);
}

TEST_F(MergerTest, GreyColourAndRotatedImagesAreCopiedAndMergedWithNothing) {
    const Sheet sheet = bitonalSheet("sheet", 64, 48, {0, 0, 1}, 40);
    const Sheet grey = patternSheet("grey", 40, 30, {30, 20, 1}, 1);
    const Sheet colour = patternSheet("colour", 40, 30, {-20, -10, 1}, 3);
    Placement turned{10, 10, 1};
    turned.rotationTerm = 0.2;
    const Sheet rotated = bitonalSheet("rotated", 50, 40, turned, 41);
    catalogueOf({sheet.path, grey.path, colour.path, rotated.path});
    // Grey and colour images are copied, and the rotated sheet is not merged; the plain sheet
    // overlaps them and still keeps its bits.
    ASSERT_EQ(merge(1, choices()), ToolOutcome::Written);
    EXPECT_EQ(outputRows("out", sheet), sheet.rows);
    EXPECT_EQ(outputRows("out", rotated), rotated.rows);
    for (const Sheet& copied : {grey, colour}) {
        TiffFacts in, out;
        ASSERT_TRUE(readTestTiff(copied.path, in));
        ASSERT_TRUE(readTestTiff(
            dir_.path("out/" + std::string(catalogue::BaseNameOf(copied.path)) + ".tif"), out));
        EXPECT_EQ(out.rows, in.rows) << copied.path;
        EXPECT_EQ(out.samplesPerPixel, in.samplesPerPixel);
    }
    // No partner text was recorded for any image.
    EXPECT_TRUE(mergeLog_.partners.empty());
    const auto made = readBack(dir_.path("new/made.ric"));
    ASSERT_EQ(made->GetCount(), 4);
}

TEST_F(MergerTest, PartnersOfAnotherPixelSizeAreScaledToTheMergedImage) {
    // b's pixels are twice as large as a's, c's a third; boxes cross like
    // a plus sign (no corner of either inside the other) and still merge.
    const Sheet a = bitonalSheet("a", 90, 60, {0, 0, 1}, 50);
    // b spans (30, -10) to (70, 70) and a spans (0, 0) to (90, 60), so the two cross. c's
    // third-of-a-unit pixels span (80, 55) to (100, 65).
    const Sheet b = bitonalSheet("b", 20, 40, {30, -10, 2}, 51);
    const Sheet c = bitonalSheet("c", 60, 30, {80, 55, 1.0 / 3}, 52);
    const Sheet far = bitonalSheet("far", 10, 10, {500, 500, 1}, 53);
    catalogueOf({a.path, b.path, c.path, far.path});
    ASSERT_EQ(merge(1, choices()), ToolOutcome::Written);
    const std::vector<Sheet> all = {a, b, c, far};
    for (const Sheet& s : all)
        EXPECT_EQ(outputRows("out", s), expectedMerge(s, all, 1)) << s.path;
    // far overlaps nothing, so its output keeps its own bits.
    EXPECT_EQ(outputRows("out", far), far.rows);
}

TEST_F(MergerTest, OverlapsAreClampedAndThinOnesSkipped) {
    CRasterImage a, b, sliver;
    const Sheet sa = bitonalSheet("a", 40, 30, {0, 0, 1}, 60);
    const Sheet sb = bitonalSheet("b", 40, 30, {30, 20, 1}, 61);
    // Overlaps a by a quarter pixel only.
    const Sheet ss = bitonalSheet("sliver", 40, 30, {39.75, 0, 1}, 62);
    ASSERT_TRUE(a.OpenImage(sa.path) && b.OpenImage(sb.path) && sliver.OpenImage(ss.path));
    const auto region = OverlapRegion(a, b);
    ASSERT_TRUE(region);
    // a covers (0, 0) to (40, 30) and b covers (30, 20) to (70, 50), so the shared ground is x 30
    // to 40 and y 20 to 30. That is column 30, row 0 in a (its top is at 30) and column 0, row 20
    // in b (its top is at 50), 10 x 10 pixels in each.
    EXPECT_EQ(region->target, (PixelWindow{30, 0, 10, 10}));
    EXPECT_EQ(region->partner, (PixelWindow{0, 20, 10, 10}));
    // The sliver shares only a quarter pixel with a, which is too thin to merge in either order.
    EXPECT_FALSE(OverlapRegion(a, sliver));
    EXPECT_FALSE(OverlapRegion(sliver, a));

    // Tenths of a map unit: quotients such as 0.3 / 0.1 fall a hair below
    // the whole number of pixels they stand for.
    CRasterImage fine, shifted;
    const Sheet sf = bitonalSheet("fine", 40, 30, {0, 0, 0.1}, 63);
    const Sheet sh = bitonalSheet("shifted", 40, 30, {0.3, 0.7, 0.1}, 64);
    ASSERT_TRUE(fine.OpenImage(sf.path) && shifted.OpenImage(sh.path));
    const auto tenths = OverlapRegion(fine, shifted);
    ASSERT_TRUE(tenths);
    // fine covers (0, 0) to (4, 3) and shifted covers (0.3, 0.7) to (4.3, 3.7). The shared ground,
    // x 0.3 to 4 and y 0.7 to 3, must come out as column 3 and a width of 37 even where 0.3 / 0.1
    // computes just under 3.
    EXPECT_EQ(tenths->target, (PixelWindow{3, 0, 37, 23}));
    // In shifted, the shared top at 3 lies 0.7 below its own top at 3.7, which is row 7.
    EXPECT_EQ(tenths->partner, (PixelWindow{0, 7, 37, 23}));
}

TEST_F(MergerTest, CancelDuringTheLastImageWritesNoCatalogueAndNoPartialImage) {
    makeGrid();
    catalogueOf(gridPaths({0, 1, 2, 3, 4, 5, 6, 7, 8}));
    const std::string old = dir_.write("new/made.ric", "old\r\n");
    // Once between the partners, once inside the write of the image (after
    // the five steps of each of its three partners).
    for (int pumps : {2, 3 * 5 + 1}) {
        SCOPED_TRACE("cancel at pump " + std::to_string(pumps));
        mergeLog_ = MergeLog{};
        mergeLog_.cancelImage = grid_[8].path;
        mergeLog_.cancelAfterPumps = pumps;
        const std::string folder = "out/c" + std::to_string(pumps);
        messages_.expect(kCatalogueExists, Answer::Yes).expect(kCancelledText);
        EXPECT_EQ(merge(1, choices("new/made.ric", folder)), ToolOutcome::Cancelled);
        EXPECT_TRUE(mergeLog_.cancelled);
        EXPECT_EQ(readFileBytes(old), "old\r\n");
        // The cancel text counts the eight outputs already written, s0 to s7.
        EXPECT_EQ(messages_.shown().back().text, CancelledRunText(8, dir_.path(folder)));
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_.path(folder)))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        std::vector<std::string> expected;
        for (int i = 0; i < 8; ++i)
            for (const char* ext : {".tfw", ".tif"})
                expected.push_back("s" + std::to_string(i) + ext);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected) << "no s8 and no temporary file";
        EXPECT_EQ(mergeLog_.open, 0);
    }
}

// A partner whose pixels cannot be read fails the merged output, and the
// message names the partner, not the image being merged.
TEST_F(MergerTest, APartnerThatCannotBeReadIsNamed) {
    const Sheet upper = bitonalSheet("upper", 800, 48, {0, 40, 1}, 15);
    const Sheet lower = bitonalSheet("lower", 800, 48, {0, 0, 1}, 16);
    // The lower sheet's top rows, which the upper one overlaps, are damaged.
    ASSERT_TRUE(damageStripBytes(lower.path, 100, 400));
    // Both outputs fail: upper because its partner, lower, cannot be read, and lower because its
    // own pixels cannot be read. Both messages name lower.
    catalogueOf({upper.path, lower.path});
    messages_.expect(kCannotRead)
        .expect(kMergeContinue, Answer::Yes)
        .expect(kCannotRead)
        .expect(kMergeContinue, Answer::Yes)
        .expect(kNothingWritten);
    EXPECT_EQ(merge(1, choices()), ToolOutcome::NothingWritten);
    ASSERT_EQ(messages_.shown().size(), 5u);
    for (size_t i : {size_t{0}, size_t{2}})
        EXPECT_EQ(messages_.shown()[i].text, "Unable to read input file: " + lower.path);
    EXPECT_FALSE(catalogue::PathExists(dir_.path("out/upper.tif")));
    EXPECT_FALSE(catalogue::PathExists(dir_.path("new/made.ric")));
}

TEST_F(MergerTest, AnOutputThatCannotBeCreatedShows128Then135) {
    makeGrid();
    catalogueOf(gridPaths({0, 1}));
    // A folder at s0's output name makes that output fail after Yes to the file-exists question.
    std::filesystem::create_directories(dir_.path("out/s0.tif"));
    question_.answers = {FileExistsQuestion::Yes};
    messages_.expect(kCannotCreate).expect(kMergeContinue, Answer::Yes);
    ASSERT_EQ(merge(1, choices()), ToolOutcome::Written);
    EXPECT_NE(messages_.shown()[1].text.find(dir_.path("out/s0.tif")), std::string::npos);
    // s1 is merged with s0 all the same.
    EXPECT_EQ(outputRows("out", grid_[1]), expectedMerge(grid_[1], {grid_[0], grid_[1]}, 1));
    // Only s1's entry goes into the new catalogue.
    EXPECT_EQ(readBack(dir_.path("new/made.ric"))->GetCount(), 1);
}

} // namespace
} // namespace raster
