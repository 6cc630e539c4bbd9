// The catalogue editor's main path at scale: adding 1,000, 5,000 and 20,000
// small georeferenced TIFFs (world files beside them) through the page's
// "Add to End" (file dialog answered, progress window, list filled) and
// saving the RIC file, beside gdaltindex indexing the same files in the same
// run; then reopening the 20,000-entry catalogue from the history online
// (every image found and checked), verifying a 10,000-entry catalogue and
// showing its rows. The add keeps its entries in memory while gdaltindex
// (one process) writes a shapefile: its figure is set against the add and
// the save together, the nearest to the same work. The two take turns and
// medians are printed; gdaltindex runs with GDAL_DISABLE_READDIR_ON_OPEN=TRUE:
// it does not list the folder of 20,000 files for every image but looks up
// the world file by name, as ours does (EMPTY_DIR would find no world file
// and index nothing). Its start-up, measured apart, is taken out of its
// time, since ours runs in this process; the index is checked to hold every
// image.
//
//   catalogue_editor_bench [largest count (20000)] [runs (3)]
//
// A largest count above 20,000 (100000) adds that size after the others.
#include "catalogue_documents.h"
#include "catalogue_editor_page.h"
#include "catalogue_tools.h"
#include "history_combo_box.h"
#include "raster_catalogue.h"
#include "recent_catalogues.h"
#include "reference_list_box.h"

#include "child_measure.h"
#include "file_bytes.h"
#include "file_dialogs.h"
#include "message_boxes.h"
#include "px80.h"
#include "qt_text.h"
#include "taking_turns.h"
#include "temp_folder.h"
#include "time_ratio.h"

#include <QAbstractButton>
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tiffio.h>
#include <vector>

namespace {

constexpr int kVerified = 10000;
constexpr uint32_t kSide = 64;

class PrintedMessages final : public pw::ui::MessageBoxes {
public:
    pw::ui::Answer show(const pw::ui::MessageRequest& request) override {
        std::fprintf(stderr, "message: %s\n", request.text.c_str());
        ++shown;
        return pw::ui::Answer::Ok;
    }
    int shown = 0;
};

// The add dialog is answered with the files to add; the save dialog with
// the catalogue's path; every other dialog is cancelled.
class ChosenFiles final : public pw::ui::FileDialogs, public pw::ui::FolderPicker {
public:
    pw::ui::FileDialogResult run(const pw::ui::FileDialogRequest& request) override {
        pw::ui::FileDialogResult result;
        result.accepted = true;
        result.panelChoice = 0;
        if (request.open)
            result.paths = chosen;
        else
            result.paths = {savedAs};
        return result;
    }
    std::optional<std::string> pick(const pw::ui::FolderRequest&) override { return {}; }
    std::vector<std::string> chosen;
    std::string savedAs;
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
    std::printf("  %-38s %8.3f s  (%8.1f per second)\n", what, seconds,
                seconds > 0 ? count / seconds : 0.0);
}

struct Bench {
    raster::CatalogueDocuments& documents;
    raster::CRasterCatalogueEditorDlg& page;
    ChosenFiles& files;
    int& status;

    void click(int id) {
        if (auto* button = page.itemAs<QAbstractButton>(id))
            button->click();
    }

    // A new catalogue, the files added through "Add to End", then saved.
    pwbench::ChildMeasure addAndSave(const std::vector<std::string>& added, double& addSeconds,
                                     double& saveSeconds) {
        documents.Current()->SetModified(false);
        click(raster::editor::kNew);
        files.chosen = added;
        auto start = std::chrono::steady_clock::now();
        click(raster::editor::kAddToEnd);
        addSeconds = secondsSince(start);
        const bool added_all = documents.Current()->GetCount() == int(added.size()) &&
                               page.references().getCount() == int(added.size());
        start = std::chrono::steady_clock::now();
        click(raster::editor::kSaveRic);
        saveSeconds = secondsSince(start);
        const bool ok = added_all && !documents.Current()->IsModified();
        if (!ok)
            status = 1;
        return pwbench::ChildMeasure{ok, addSeconds + saveSeconds, 0};
    }
};

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const int largest = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 20000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    QApplication application(argc, argv);
    TIFFSetWarningHandler(nullptr);
    const TempFolder folder("editorbench", "/tmp");

    std::vector<int> counts;
    for (int count : {1000, 5000, 20000})
        if (count <= largest)
            counts.push_back(count);
    if (largest > counts.back())
        counts.push_back(largest);
    std::vector<std::string> paths;
    for (int i = 0; i < std::max(largest, kVerified); ++i) {
        paths.push_back(folder.path("tile_" + std::to_string(i) + ".tif"));
        if (!writeTile(paths.back(), i)) {
            std::fprintf(stderr, "cannot write %s\n", paths.back().c_str());
            return 1;
        }
    }
    std::printf("%zu grey %u x %u TIFFs with world files in one folder\n", paths.size(), kSide,
                kSide);
    std::printf("%s; medians of %d turns (twice as many up to 5,000 files)\n",
                pwbench::kRatioDirection, runs);

    pxSetModuleFolder(PW_PLUGIN_DIR);
    pxEnter(0x800000, 0, 1);
    int status = 0;
    {
        raster::RecentCatalogues recent;
        PrintedMessages messages;
        ChosenFiles files;
        raster::CatalogueDocuments documents(recent, messages, files);
        raster::UnavailableCatalogueTools tools(messages);
        raster::CRasterCatalogueEditorDlg page(
            messages, raster::EditorServices{documents, files, files, tools, {}});
        page.show();
        // Offline: the add checks each image itself, whatever the mode.
        if (auto* offline = page.itemAs<QAbstractButton>(raster::editor::kOffline))
            offline->click();
        documents.NewCatalogue();
        Bench bench{documents, page, files, status};

        const double startUp = pwbench::medianStartUp(
            {"env", "GDAL_DISABLE_READDIR_ON_OPEN=TRUE", "gdaltindex", "--version"});
        std::printf("gdaltindex start-up alone: %.3f s, taken out of its figures\n", startUp);
        std::vector<double> perFile;
        for (int count : counts) {
            const std::vector<std::string> added(paths.begin(), paths.begin() + count);
            files.savedAs = folder.path("tiles_" + std::to_string(count) + ".ric");
            std::vector<double> adds, saves;
            // The names go in an option file: 100,000 of them pass the
            // system's limit on a command line.
            std::string names;
            for (const std::string& path : added)
                names += path + "\n";
            writeFileBytes(folder.path("names.txt"), names);
            const std::vector<std::string> gdalArgs = {
                "env",        "GDAL_DISABLE_READDIR_ON_OPEN=TRUE",
                "gdaltindex", folder.path("index.shp"),
                "--optfile",  folder.path("names.txt")};
            const auto gdaltindex = [&] {
                for (const char* part : {".shp", ".shx", ".dbf", ".prj"})
                    std::filesystem::remove(folder.path(std::string("index") + part));
                return pwbench::measureProgram(gdalArgs, true);
            };
            const std::vector<pwbench::ChildMeasure> m =
                pwbench::medianMeasuresTakingTurns({[&] {
                                                        double add = 0, save = 0;
                                                        const pwbench::ChildMeasure ours =
                                                            bench.addAndSave(added, add, save);
                                                        adds.push_back(add);
                                                        saves.push_back(save);
                                                        return ours;
                                                    },
                                                    gdaltindex},
                                                   count <= 5000 ? 2 * runs : runs);
            std::printf("%d files\n", count);
            report("ours: Add to End, list shown", pwbench::medianOf(adds), count);
            report("ours: save the RIC file", pwbench::medianOf(saves), count);
            report("ours: add and save", m[0].seconds, count);
            perFile.push_back(m[0].seconds / count);
            // A shape index file holds a 100-byte header and 8 bytes a record.
            std::error_code ec;
            const auto indexed =
                (int64_t(std::filesystem::file_size(folder.path("index.shx"), ec)) - 100) / 8;
            if (m[1].ok && indexed != count) {
                std::printf("  gdaltindex indexed %lld of %d images: no figure\n",
                            static_cast<long long>(ec ? 0 : indexed), count);
            } else if (m[1].ok) {
                report("gdaltindex, index written", m[1].seconds, count);
                const double peer = pwbench::lessStartUp(m[1], startUp);
                pwbench::printTimeRatio("gdaltindex (add and save)", m[0].seconds, peer,
                                        "its start-up taken out, no folder listing");
                pwbench::printTimeRatio("gdaltindex (add alone)", pwbench::medianOf(adds), peer,
                                        "ours without the save, which syncs the file to disk");
            } else {
                std::printf("  gdaltindex failed or is not installed\n");
            }
        }
        for (size_t i = 1; i < counts.size(); ++i)
            std::printf("ours, %d files against %d: %.2f x the time for %.2f x the files\n",
                        counts[i], counts[i - 1],
                        perFile[i] * counts[i] / (perFile[i - 1] * counts[i - 1]),
                        double(counts[i]) / counts[i - 1]);

        // The largest catalogue, reopened online from the history while
        // another one is open: the open, every image found and checked, the
        // list filled.
        {
            documents.Current()->SetModified(false);
            bench.click(raster::editor::kNew);
            // Online again for the reopening.
            if (auto* online = page.itemAs<QAbstractButton>(raster::editor::kOnline))
                online->click();
            page.RefreshHistory();
            const QString wanted = pw::ui::toQString(files.savedAs);
            const int row = page.history().findStringExact(-1, wanted);
            const auto start = std::chrono::steady_clock::now();
            page.history().setCurSel(row);
            emit page.history().activated(row);
            const double seconds = secondsSince(start);
            std::printf("reopen from the history, online\n");
            report(("ours: " + std::to_string(counts.back()) + " entries, checked").c_str(),
                   seconds, counts.back());
            if (row < 0 || page.references().getCount() != counts.back() || !page.isOnline())
                status = 1;
            if (auto* offline = page.itemAs<QAbstractButton>(raster::editor::kOffline))
                offline->click();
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
        std::printf("a 10,000-entry catalogue\n");
        auto start = std::chrono::steady_clock::now();
        const bool verified = documents.VerifyCatalogue(folder.path(""));
        report("ours: VerifyCatalogue", secondsSince(start), kVerified);
        if (!verified)
            status = 1;
        start = std::chrono::steady_clock::now();
        page.RefillList();
        report("ours: fill the list", secondsSince(start), kVerified);
        std::printf("messages shown: %d\n", messages.shown);
    }
    pxRep->leave();
    return status;
}
