// The catalogue editor's main path at scale: adding 1,000 small georeferenced
// TIFFs (world files beside them) through the page's add path, saving the
// RIC file, verifying a 10,000-entry catalogue and showing its 10,000 rows;
// beside gdaltindex indexing the same 1,000 files in the same run. The add
// path keeps its entries in memory while gdaltindex (one process) writes a
// shapefile: its figure is set against the add and the save together, the
// nearest to the same work. The two take turns and medians are printed;
// gdaltindex runs with GDAL_DISABLE_READDIR_ON_OPEN=TRUE: it does not list
// the folder of 10,000 files for every image but looks up the world file by
// name, as ours does (EMPTY_DIR would find no world file and index nothing).
// Its start-up, measured apart, is taken out of its time, since ours runs
// in this process; the index is checked to hold every image.
#include "add_references.h"
#include "catalogue_documents.h"
#include "catalogue_editor_page.h"
#include "catalogue_tools.h"
#include "raster_catalogue.h"
#include "recent_catalogues.h"

#include "child_measure.h"
#include "file_bytes.h"
#include "file_dialogs.h"
#include "message_boxes.h"
#include "px80.h"
#include "taking_turns.h"
#include "temp_folder.h"
#include "time_ratio.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tiffio.h>
#include <vector>

namespace {

constexpr int kAdded = 1000;
constexpr int kVerified = 10000;
constexpr uint32_t kSide = 64;
constexpr int kRuns = 5;

class PrintedMessages final : public pw::ui::MessageBoxes {
public:
    pw::ui::Answer show(const pw::ui::MessageRequest& request) override {
        std::fprintf(stderr, "message: %s\n", request.text.c_str());
        ++shown;
        return pw::ui::Answer::Ok;
    }
    int shown = 0;
};

class NoDialogs final : public pw::ui::FileDialogs, public pw::ui::FolderPicker {
public:
    pw::ui::FileDialogResult run(const pw::ui::FileDialogRequest&) override { return {}; }
    std::optional<std::string> pick(const pw::ui::FolderRequest&) override { return {}; }
};

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A 64 x 64 grey tile with its world file, placed at column, row of a grid.
bool writeTile(const std::string& path, int index) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kSide);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kSide);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kSide);
    std::vector<uint8_t> row(kSide);
    bool ok = true;
    for (uint32_t y = 0; y < kSide && ok; ++y) {
        for (uint32_t x = 0; x < kSide; ++x)
            row[x] = uint8_t(x + y + index);
        ok = TIFFWriteScanline(tiff, row.data(), y, 0) == 1;
    }
    TIFFClose(tiff);
    const double x0 = 400000.0 + (index % 100) * 64.0;
    const double y0 = 5600000.0 + (index / 100) * 64.0;
    char world[160];
    std::snprintf(world, sizeof world, "1.0\n0.0\n0.0\n-1.0\n%.1f\n%.1f\n", x0 + 0.5,
                  y0 + kSide - 0.5);
    writeFileBytes(path.substr(0, path.size() - 4) + ".tfw", world);
    return ok;
}

void report(const char* what, double seconds, int count) {
    std::printf("  %-34s %8.3f s  (%7.1f per second)\n", what, seconds,
                seconds > 0 ? count / seconds : 0.0);
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    TIFFSetWarningHandler(nullptr);
    const TempFolder folder("editorbench", "/tmp");

    std::vector<std::string> paths;
    for (int i = 0; i < kVerified; ++i) {
        paths.push_back(folder.path("tile_" + std::to_string(i) + ".tif"));
        if (!writeTile(paths.back(), i)) {
            std::fprintf(stderr, "cannot write %s\n", paths.back().c_str());
            return 1;
        }
    }
    const std::vector<std::string> added(paths.begin(), paths.begin() + kAdded);
    std::printf("%d grey %u x %u TIFFs with world files; %d of them added\n", kVerified, kSide,
                kSide, kAdded);

    pxSetModuleFolder(PW_PLUGIN_DIR);
    pxEnter(0x800000, 0, 1);
    int status = 0;
    {
        raster::RecentCatalogues recent;
        PrintedMessages messages;
        NoDialogs dialogs;
        raster::CatalogueDocuments documents(recent, messages, dialogs);

        // Ours and gdaltindex take turns; each turn starts a new catalogue
        // and a new index.
        double addSeconds = 0, saveSeconds = 0;
        const std::string ric = folder.path("tiles.ric");
        const auto addAndSave = [&] {
            documents.NewCatalogue();
            auto start = std::chrono::steady_clock::now();
            const int count =
                raster::AddReferences(documents, added, raster::FullPathStyle, -1, nullptr);
            addSeconds = secondsSince(start);
            if (count != kAdded)
                status = 1;
            start = std::chrono::steady_clock::now();
            if (!documents.Current()->WriteCatalogue(ric))
                status = 1;
            saveSeconds = secondsSince(start);
            return pwbench::ChildMeasure{status == 0, addSeconds + saveSeconds, 0};
        };
        std::vector<double> adds, saves;
        std::vector<std::string> gdalArgs = {"env", "GDAL_DISABLE_READDIR_ON_OPEN=TRUE",
                                             "gdaltindex", folder.path("index.shp")};
        gdalArgs.insert(gdalArgs.end(), added.begin(), added.end());
        const auto gdaltindex = [&] {
            for (const char* part : {".shp", ".shx", ".dbf", ".prj"})
                std::filesystem::remove(folder.path(std::string("index") + part));
            return pwbench::measureProgram(gdalArgs, true);
        };
        const std::vector<pwbench::ChildMeasure> m =
            pwbench::medianMeasuresTakingTurns({[&] {
                                                    const pwbench::ChildMeasure ours = addAndSave();
                                                    adds.push_back(addSeconds);
                                                    saves.push_back(saveSeconds);
                                                    return ours;
                                                },
                                                gdaltindex},
                                               kRuns);
        std::printf("  %s; median of %d turns\n", pwbench::kRatioDirection, kRuns);
        report("ours: add through the add path", pwbench::medianOf(adds), kAdded);
        report("ours: save the RIC file", pwbench::medianOf(saves), kAdded);
        report("ours: add and save", m[0].seconds, kAdded);
        // A shape index file holds a 100-byte header and 8 bytes a record.
        std::error_code ec;
        const auto indexed =
            (int64_t(std::filesystem::file_size(folder.path("index.shx"), ec)) - 100) / 8;
        if (m[1].ok && indexed != kAdded)
            std::printf("  gdaltindex indexed %lld of %d images: no figure\n",
                        static_cast<long long>(ec ? 0 : indexed), kAdded);
        else if (m[1].ok) {
            const double startUp = pwbench::medianStartUp(
                {"env", "GDAL_DISABLE_READDIR_ON_OPEN=TRUE", "gdaltindex", "--version"});
            report("gdaltindex, index written", m[1].seconds, kAdded);
            std::printf("  gdaltindex start-up alone          %8.3f s\n", startUp);
            pwbench::printTimeRatio("gdaltindex (add and save)", m[0].seconds,
                                    pwbench::lessStartUp(m[1], startUp),
                                    "its start-up taken out, no folder listing");
        } else {
            std::printf("  gdaltindex                         failed or not installed\n");
        }

        // 10,000 entries, read back from a file as a user would open them.
        {
            CRasterCatalogue big;
            for (int i = 0; i < kVerified; ++i) {
                auto entry = std::make_unique<CRasterCatalogueEntry>(
                    "tile_" + std::to_string(i) + ".tif", CBoundingBox(0, 0, 1, 1));
                big.Add(std::move(entry));
            }
            big.WriteCatalogue(folder.path("big.ric"));
        }
        documents.Current()->SetModified(false);
        if (!documents.OpenCatalogue(folder.path("big.ric")) || !documents.Current() ||
            documents.Current()->GetCount() != kVerified) {
            std::fprintf(stderr, "cannot open the 10,000-entry catalogue\n");
            return 1;
        }
        auto start = std::chrono::steady_clock::now();
        const bool verified = documents.VerifyCatalogue("");
        report("ours: VerifyCatalogue, 10,000 entries", secondsSince(start), kVerified);
        if (!verified)
            status = 1;

        NoDialogs pickers;
        raster::UnavailableCatalogueTools tools(messages);
        raster::CRasterCatalogueEditorDlg page(
            messages, raster::EditorServices{documents, pickers, pickers, tools, {}});
        start = std::chrono::steady_clock::now();
        page.RefillList();
        report("ours: fill the list, 10,000 rows", secondsSince(start), kVerified);
        std::printf("  messages shown: %d\n", messages.shown);
    }
    pxRep->leave();
    return status;
}
