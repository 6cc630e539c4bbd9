// Converts a batch of georeferenced PNG, JPEG and TIFF images (1 to 10
// Mpx) into tiled (128) PackBits TIFFs with world files, the way the TIFF
// creator does, and the same with a shell loop of gdal_translate; each runs
// in a child process. Prints wall time and peak resident size of each.
//
//   tiff_creator_bench [images (200)] [work folder (/tmp)]

#include "child_measure.h"
#include "file_bytes.h"
#include "file_dialogs.h"
#include "headless_ui.h"
#include "message_boxes.h"
#include "px80.h"
#include "raster_image.h"
#include "rgb_tiff.h"
#include "shell_command.h"
#include "temp_folder.h"
#include "tiff_creation.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using pwbench::NoFileDialogs;
using pwbench::PrintedMessages;

class FixedFolder final : public pw::ui::FolderPicker {
public:
    explicit FixedFolder(std::string folder) : folder_(std::move(folder)) {}
    std::optional<std::string> pick(const pw::ui::FolderRequest&) override { return folder_; }

private:
    std::string folder_;
};

class Overwrite final : public FileExistsQuestion {
public:
    int Ask(const std::string&) override { return YesToAll; }
};

// Bands of flat colour broken by noisy strokes, different for each seed.
bool makeRgb(const std::string& path, uint32_t side, unsigned seed) {
    return pwbench::writeRgbTiff(path, side, [seed, side](uint32_t y, uint8_t* row) {
        uint32_t noise = seed * 2654435761u + y * 40503u;
        for (uint32_t x = 0; x < side; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const bool stroke = (x + y + seed) % 97 < 3;
            const uint8_t base = uint8_t(((x / 200) * 37 + (y / 150) * 53 + seed) & 0xff);
            row[3 * x] = stroke ? uint8_t(noise >> 24) : base;
            row[3 * x + 1] = stroke ? uint8_t(noise >> 16) : uint8_t(base / 2 + 60);
            row[3 * x + 2] = stroke ? uint8_t(noise >> 8) : uint8_t(255 - base);
        }
    });
}

bool convert(const std::vector<std::string>& inputs, const std::string& folder) {
    pxSetModuleFolder(PW_PLUGIN_DIR);
    pxEnter(0x800000, 0, 1);
    {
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
    for (const std::string& input : inputs) {
        const std::string out =
            folder + "/" + std::filesystem::path(input).stem().string() + ".tif";
        if (!std::filesystem::exists(out))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 200;
    const TempFolder folder("tiffcreatorbench", argc > 2 ? argv[2] : "/tmp");
    std::filesystem::create_directories(folder.path("in"));
    std::filesystem::create_directories(folder.path("ours"));
    std::filesystem::create_directories(folder.path("gdal"));
    if (!haveTools({"gdal_translate"})) {
        std::printf("gdal_translate is not installed\n");
        return 1;
    }

    // Sides from 1000 (1 Mpx) to 3160 (10 Mpx); every third image PNG,
    // every third JPEG, the rest TIFF, each with its world file.
    std::vector<std::string> inputs;
    double megapixels = 0;
    for (int i = 0; i < count; ++i) {
        const uint32_t side = 1000 + uint32_t(i % 10) * 240;
        megapixels += double(side) * side / 1e6;
        const std::string base = folder.path("in/image" + std::to_string(i));
        const char* kinds[][2] = {{".tif", ".tfw"}, {".png", ".pgw"}, {".jpg", ".jgw"}};
        const auto& kind = kinds[i % 3];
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
            std::filesystem::remove(path + ".aux.xml");
        }
        char world[128];
        std::snprintf(world, sizeof world, "0.5\n0\n0\n-0.5\n%.2f\n%.2f\n", 500000.25 + i * 2000.0,
                      6000000 + side * 0.5 - 0.25);
        writeFileBytes(base + kind[1], world);
        inputs.push_back(path);
    }
    std::printf("%d images, %.0f Mpx in all -> tiled (128) PackBits TIFF + .tfw\n", count,
                megapixels);

    pwbench::printMeasure(
        "ours", pwbench::measureInChild([&] { return convert(inputs, folder.path("ours")); }));
    std::string loop = "for f in " + shellQuoted(folder.path("in")) + "/*.tif " +
                       shellQuoted(folder.path("in")) + "/*.png " + shellQuoted(folder.path("in")) +
                       "/*.jpg; do b=$(basename \"$f\"); "
                       "gdal_translate -q -co TILED=YES -co BLOCKXSIZE=128 -co BLOCKYSIZE=128 "
                       "-co COMPRESS=PACKBITS -co TFW=YES \"$f\" " +
                       shellQuoted(folder.path("gdal")) + "/\"${b%.*}.tif\" || exit 1; done";
    pwbench::printMeasure("gdal_translate", pwbench::measureProgram({"sh", "-c", loop}, false));
    for (const char* what : {"ours", "gdal"}) {
        int worldFiles = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path(what)))
            worldFiles += entry.path().extension() == ".tfw";
        std::printf("  %-16s %d world files\n", what, worldFiles);
    }
    return 0;
}
