// Converts a batch of georeferenced PNG, JPEG and TIFF images (1 to 10
// Mpx) into tiled (128) PackBits TIFFs with world files, the way the TIFF
// creator does, beside GDAL doing the same in one process (GDALTranslate
// over every image, when GDAL's development files were found) and beside a
// shell loop that starts gdal_translate once per image (its figure holds
// that many process start-ups, shown apart); each runs in a child process,
// taking turns. Prints median wall time and peak resident size of each.
//
//   tiff_creator_bench [images (200)] [work folder (/tmp)] [runs (3)]

#include "child_measure.h"
#include "file_bytes.h"
#include "file_dialogs.h"
#include "headless_ui.h"
#include "message_boxes.h"
#include "px80.h"
#include "raster_image.h"
#include "rgb_tiff.h"
#include "shell_command.h"
#include "taking_turns.h"
#include "temp_folder.h"
#include "tiff_creation.h"
#include "time_ratio.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#ifdef PW_HAVE_GDAL
#include <gdal.h>
#include <gdal_utils.h>
#endif

namespace {

using pwbench::NoFileDialogs;
using pwbench::PrintedMessages;

// Answers every folder request with the folder given at construction, so the batch writes there.
class FixedFolder final : public pw::ui::FolderPicker {
public:
    explicit FixedFolder(std::string folder) : folder_(std::move(folder)) {}
    std::optional<std::string> pick(const pw::ui::FolderRequest&) override { return folder_; }

private:
    std::string folder_;
};

// Serves as the batch's file-exists question and gives the same answer for every existing output.
class Overwrite final : public FileExistsQuestion {
public:
    int Ask(const ExistingOutput&) override { return YesToAll; }
};

// Bands of flat colour broken by noisy strokes, different for each seed.
bool makeRgb(const std::string& path, uint32_t side, unsigned seed) {
    return pwbench::writeRgbTiff(path, side, [seed, side](uint32_t y, uint8_t* row) {
        // The noise starts from the seed and the row and then steps once per pixel, so each row of
        // each image gets its own sequence.
        uint32_t noise = seed * 2654435761u + y * 40503u;
        for (uint32_t x = 0; x < side; ++x) {
            noise = noise * 1664525u + 1013904223u;
            // Strokes cover 3 of every 97 diagonals, where x + y + seed leaves a remainder below
            // 3.
            const bool stroke = (x + y + seed) % 97 < 3;
            const uint8_t base = uint8_t(((x / 200) * 37 + (y / 150) * 53 + seed) & 0xff);
            row[3 * x] = stroke ? uint8_t(noise >> 24) : base;
            row[3 * x + 1] = stroke ? uint8_t(noise >> 16) : uint8_t(base / 2 + 60);
            row[3 * x + 2] = stroke ? uint8_t(noise >> 8) : uint8_t(255 - base);
        }
    });
}

// Every output the batch should have written is there.
bool allWritten(const std::vector<std::string>& inputs, const std::string& folder) {
    for (const std::string& input : inputs) {
        // The expected name is the input's stem with .tif in the given folder: in/image4.png is
        // looked for as <folder>/image4.tif.
        const std::string out =
            folder + "/" + std::filesystem::path(input).stem().string() + ".tif";
        if (!std::filesystem::exists(out))
            return false;
    }
    return true;
}

// The list ends in a null entry because GDALTranslateOptionsNew takes a null-terminated list, and
// main stops on it when building the shell loop's options.
const char* const kGdalOptions[] = {"-co", "TILED=YES",      "-co",  "BLOCKXSIZE=128",
                                    "-co", "BLOCKYSIZE=128", "-co",  "COMPRESS=PACKBITS",
                                    "-co", "TFW=YES",        nullptr};

bool convert(const std::vector<std::string>& inputs, const std::string& folder) {
    pxSetModuleFolder(PW_PLUGIN_DIR);
    pxEnter(0x800000, 0, 1);
    {
        // Everything declared in this scope is destroyed before pxRep->leave() is called.
        PrintedMessages messages;
        NoFileDialogs dialogs;
        FixedFolder picker(folder);
        Overwrite question;
        TiffCreationServices services{messages, dialogs, picker,  question,
                                      nullptr,  nullptr, nullptr, nullptr};
        CRasterImage image;
        ConvertImagesToFolder(image, inputs, {true, false}, services);
    }
    pxRep->leave();
    // Success is judged by the files on disk, one .tif per input, not by anything the conversion
    // returns.
    return allWritten(inputs, folder);
}

#ifdef PW_HAVE_GDAL
// The same batch through GDAL's library in this (child) process.
bool convertWithGdal(const std::vector<std::string>& inputs, const std::string& folder) {
    GDALAllRegister();
    GDALTranslateOptions* options =
        GDALTranslateOptionsNew(const_cast<char**>(kGdalOptions), nullptr);
    bool ok = options != nullptr;
    // The loop stops at the first image that cannot be opened or written, and the result is then
    // false.
    for (size_t i = 0; ok && i < inputs.size(); ++i) {
        GDALDatasetH source = GDALOpen(inputs[i].c_str(), GA_ReadOnly);
        const std::string out =
            folder + "/" + std::filesystem::path(inputs[i]).stem().string() + ".tif";
        GDALDatasetH written =
            source ? GDALTranslate(out.c_str(), source, options, nullptr) : nullptr;
        ok = written != nullptr;
        if (written)
            GDALClose(written);
        if (source)
            GDALClose(source);
    }
    GDALTranslateOptionsFree(options);
    return ok && allWritten(inputs, folder);
}
#endif

} // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is not a number; with a count of 0 or less, no images are made
    // and every side converts nothing.
    const int count = argc > 1 ? std::atoi(argv[1]) : 200;
    const TempFolder folder("tiffcreatorbench", argc > 2 ? argv[2] : "/tmp");
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    std::filesystem::create_directories(folder.path("in"));
    // gdal_translate also makes the PNG and JPEG inputs, so without it nothing can be measured.
    if (!haveTools({"gdal_translate"})) {
        std::printf("gdal_translate is not installed\n");
        return 1;
    }

    // Sides from 1000 (1 Mpx) to 3160 (10 Mpx); every third image PNG,
    // every third JPEG, the rest TIFF, each with its world file.
    std::vector<std::string> inputs;
    double megapixels = 0;
    for (int i = 0; i < count; ++i) {
        // Sides cycle through ten sizes, 1000 + 240 * (i % 10): image 9 has side 3160, about 10
        // Mpx.
        const uint32_t side = 1000 + uint32_t(i % 10) * 240;
        megapixels += double(side) * side / 1e6;
        const std::string base = folder.path("in/image" + std::to_string(i));
        const char* kinds[][2] = {{".tif", ".tfw"}, {".png", ".pgw"}, {".jpg", ".jgw"}};
        const auto& kind = kinds[i % 3];
        // PNG and JPEG images are first written as a _source.tif, which gdal_translate converts
        // and which is then removed, so the loop's globs find only inputs.
        const std::string tiff = base + (i % 3 == 0 ? ".tif" : "_source.tif");
        if (!makeRgb(tiff, side, unsigned(i)))
            return 1;
        const std::string path = base + kind[0];
        if (i % 3 != 0) {
            const char* driver = i % 3 == 1 ? "PNG" : "JPEG";
            if (runCommand("gdal_translate -q -of " + std::string(driver) + " " +
                           shellQuoted(tiff) + " " + shellQuoted(path)) != 0)
                return 1;
            std::filesystem::remove(tiff);
            // gdal_translate may leave an .aux.xml beside the PNG or JPEG it wrote; removing it
            // leaves only the image and its world file.
            std::filesystem::remove(path + ".aux.xml");
        }
        char world[128];
        // Pixels are 0.5 units, north up, and each origin moves 2000 units east: image 1, of side
        // 1240, gets 502000.25 and 6000619.75.
        std::snprintf(world, sizeof world, "0.5\n0\n0\n-0.5\n%.2f\n%.2f\n", 500000.25 + i * 2000.0,
                      6000000 + side * 0.5 - 0.25);
        writeFileBytes(base + kind[1], world);
        inputs.push_back(path);
    }
    std::printf("%d images, %.0f Mpx in all -> tiled (128) PackBits TIFF + .tfw\n", count,
                megapixels);

    std::string options;
    for (const char* const* o = kGdalOptions; *o; ++o)
        options += std::string(" ") + *o;
    // ${b%.*} strips the extension, so outputs are named as on the other sides. The || exit 1 ends
    // the loop at the first failure, so its measure is not ok.
    const std::string loop =
        "for f in " + shellQuoted(folder.path("in")) + "/*.tif " + shellQuoted(folder.path("in")) +
        "/*.png " + shellQuoted(folder.path("in")) +
        "/*.jpg; do b=$(basename \"$f\"); gdal_translate -q" + options + " \"$f\" " +
        shellQuoted(folder.path("gdal")) + "/\"${b%.*}.tif\" || exit 1; done";
    // Each run writes into an empty folder, as the first one does.
    const auto emptied = [&](const char* name) {
        // Removing and recreating the folder before each run keeps one run from finding the files
        // of the one before.
        std::filesystem::remove_all(folder.path(name));
        std::filesystem::create_directories(folder.path(name));
        return folder.path(name);
    };
    // The order fixes the indexes used below: 0 is ours, 1 the shell loop, and 2 GDAL's library
    // when built with it.
    std::vector<std::function<pwbench::ChildMeasure()>> sides = {
        [&] {
            const std::string out = emptied("ours");
            return pwbench::measureInChild([&] { return convert(inputs, out); });
        },
        [&] {
            emptied("gdal");
            return pwbench::measureProgram({"sh", "-c", loop}, false);
        }};
#ifdef PW_HAVE_GDAL
    sides.push_back([&] {
        const std::string out = emptied("gdal_library");
        return pwbench::measureInChild([&] { return convertWithGdal(inputs, out); });
    });
#endif
    const auto m = pwbench::medianMeasuresTakingTurns(sides, runs);
    std::printf("  median of %d; %s\n", runs, pwbench::kRatioDirection);
    pwbench::printMeasure("ours", m[0]);
#ifdef PW_HAVE_GDAL
    pwbench::printMeasure("GDALTranslate, one process", m[2]);
    if (m[0].ok && m[2].ok)
        pwbench::printTimeRatio("GDAL (one process)", m[0].seconds, m[2].seconds,
                                "both forked children, no start-up on either side");
#else
    std::printf("  GDAL's development files were absent when this was built: no one-process "
                "GDAL figure\n");
#endif
    // The start-up is the median of 5 runs of --version, which starts gdal_translate without
    // converting anything.
    const auto startUp = pwbench::medianMeasuresTakingTurns(
        {[] {
            return pwbench::measureProgram({"gdal_translate", "--version"}, true);
        }},
        5);
    pwbench::printMeasure("gdal_translate loop", m[1]);
    // With 200 images and a start-up of 0.05 s, this prints 10.00 s of start-up.
    std::printf("  (the loop starts gdal_translate %d times: %.2f s of start-up at %.3f s each)\n",
                count, count * startUp[0].seconds, startUp[0].seconds);
    // lessStartUp gives 0 when the loop's start-ups are not well below its time, and
    // printTimeRatio then prints that there is no ratio.
    if (m[0].ok && m[1].ok)
        pwbench::printTimeRatio("gdal_translate loop", m[0].seconds,
                                pwbench::lessStartUp(m[1], count * startUp[0].seconds),
                                "its start-ups taken out");
    for (const char* what : {"ours", "gdal", "gdal_library"}) {
        if (!std::filesystem::exists(folder.path(what)))
            continue;
        int worldFiles = 0;
        // Only .tfw files are counted, as a check that each side wrote world files beside its
        // TIFFs.
        for (const auto& entry : std::filesystem::directory_iterator(folder.path(what)))
            worldFiles += entry.path().extension() == ".tfw";
        std::printf("  %-16s %d world files\n", what, worldFiles);
    }
    return 0;
}
