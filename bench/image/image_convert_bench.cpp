// Sub-samples a large georeferenced RGB TIFF by 4 into a tiled PackBits
// TIFF with a world file, the way the sub-sampler does, and the same with
// gdal_translate, with GDAL's default block cache (5 % of memory: its peak
// size is mostly that cache) and with GDAL_CACHEMAX=64; each runs in a child
// process, the three taking turns. Prints median wall time and peak
// resident size of each, and whether pixels and placement agree. Ours runs
// in a forked child without a program start-up: the ratios take
// gdal_translate's start-up, measured apart, out of its time.
//
//   image_convert_bench [side (20000)] [work folder (/tmp)] [runs (3)]

#include "child_measure.h"
#include "file_bytes.h"
#include "message_boxes.h"
#include "px80.h"
#include "raster_image.h"
#include "rgb_tiff.h"
#include "shell_command.h"
#include "taking_turns.h"
#include "temp_folder.h"
#include "time_ratio.h"

#include <tiffio.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The sub-sampling factor passed to ConvertAndWrite and printed as 1/4; the gdal_translate
// arguments say 25% on their own, so changing this value also needs "-outsize" changed or the two
// outputs stop matching.
constexpr double kFactor = 4.0;

// A message sink that prints each request's text to stderr and always answers Ok, so a conversion
// never waits on a person.
class PrintedMessages final : public pw::ui::MessageBoxes {
public:
    pw::ui::Answer show(const pw::ui::MessageRequest& request) override {
        std::fprintf(stderr, "message: %s\n", request.text.c_str());
        return pw::ui::Answer::Ok;
    }
};

// Flat areas with gradients, as in scanned maps.
bool makeRgb(const std::string& path, uint32_t side) {
    return pwbench::writeRgbTiff(path, side, [side](uint32_t y, uint8_t* row) {
        for (uint32_t x = 0; x < side; ++x) {
            // Blocks of 300 x 300 pixels; a block holds a gradient when the sum of its block
            // column and row is a multiple of 3. For example, block (0, 0) is a gradient and block
            // (1, 0) is flat. Gradient values wrap through the uint8_t casts.
            const bool flat = ((x / 300) + (y / 300)) % 3 != 0;
            row[3 * x] = flat ? 200 : uint8_t(x);
            row[3 * x + 1] = flat ? 180 : uint8_t(y * 7 + x);
            row[3 * x + 2] = flat ? 140 : uint8_t(x + y);
        }
    });
}

bool subSample(const std::string& in, const std::string& out) {
    // The imaging layer is entered before any image object exists and left after they are all
    // gone.
    pxSetModuleFolder(PW_PLUGIN_DIR);
    pxEnter(0x800000, 0, 1);
    bool ok = false;
    {
        // The inner scope destroys image and messages before pxRep->leave() runs. The && chain
        // stops at the first failure, so an image that does not open, or that has no georeference,
        // is never converted and the call returns false.
        PrintedMessages messages;
        CRasterImage image;
        ok = image.OpenImage(in) && image.IsGeoReferenced() &&
             image.ConvertAndWrite(kFactor, out, 128, false, false, messages);
    }
    pxRep->leave();
    return ok;
}

// The band checksums gdalinfo prints, in band order.
std::string checksums(const std::string& path) {
    std::string info;
    // The stderr output of gdalinfo is dropped, so a missing file or a failed run gives an empty
    // result rather than an error.
    runCommand("gdalinfo -checksum " + shellQuoted(path) + " 2>/dev/null", &info);
    std::string sums;
    for (size_t at = info.find("Checksum="); at != std::string::npos;
         at = info.find("Checksum=", at + 1))
        sums += info.substr(at + 9, info.find('\n', at) - at - 9) + " ";
    return sums;
}

std::vector<double> worldFileNumbers(const std::string& path) {
    std::ifstream in(path);
    std::vector<double> numbers;
    std::string line;
    // Leading blanks and tabs are skipped. A line that does not start with a number adds nothing,
    // and from_chars ignores any text after the number. A file that cannot be opened gives an
    // empty vector.
    while (std::getline(in, line)) {
        const size_t start = line.find_first_not_of(" \t");
        double value = 0;
        if (start != std::string::npos &&
            std::from_chars(line.data() + start, line.data() + line.size(), value).ec ==
                std::errc())
            numbers.push_back(value);
    }
    return numbers;
}

bool sameNumbers(const std::vector<double>& a, const std::vector<double>& b) {
    // Both lists must hold exactly the six world-file numbers.
    if (a.size() != 6 || b.size() != 6)
        return false;
    for (size_t i = 0; i < 6; ++i)
        if (std::fabs(a[i] - b[i]) > 1e-9 * std::max(1.0, std::fabs(a[i])))
            return false;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const uint32_t side = argc > 1 ? uint32_t(std::atoi(argv[1])) : 20000;
    const TempFolder folder("imagebench", argc > 2 ? argv[2] : "/tmp");
    // Silences libtiff warnings so they do not mix with the printed figures.
    TIFFSetWarningHandler(nullptr);
    const std::string in = folder.path("map.tif");
    const std::string ours = folder.path("ours.tif"), gdal = folder.path("gdal.tif");

    std::printf("RGB %u x %u, 64-row strips -> 1/%g, tiled (128) PackBits + .tfw\n", side, side,
                kFactor);
    if (!makeRgb(in, side))
        return 1;
    // Half-unit pixels, the lower-left corner at (500000, 6000000).
    char world[128];
    // Six world-file lines: pixel width 0.5, two zero rotations, pixel height -0.5 (rows run
    // south), then the centre of the top-left pixel. For side 20000 that centre is (500000.25,
    // 6009999.75), so the bottom edge lies at 6000000.
    std::snprintf(world, sizeof world, "0.5\n0\n0\n-0.5\n500000.25\n%.2f\n",
                  6000000 + side * 0.5 - 0.25);
    writeFileBytes(folder.path("map.tfw"), world);

    // At least one run, even for 0 or a negative count.
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    const std::vector<std::string> gdalArgs = {"gdal_translate",
                                               "-q",
                                               "-outsize",
                                               "25%",
                                               "25%",
                                               "-r",
                                               "nearest",
                                               "-co",
                                               "TILED=YES",
                                               "-co",
                                               "BLOCKXSIZE=128",
                                               "-co",
                                               "BLOCKYSIZE=128",
                                               "-co",
                                               "COMPRESS=PACKBITS",
                                               "-co",
                                               "TFW=YES",
                                               in,
                                               gdal};
    std::vector<std::string> smallCache = gdalArgs;
    // Prefixing env runs the same command with GDAL_CACHEMAX=64 set only for it.
    smallCache.insert(smallCache.begin(), {"env", "GDAL_CACHEMAX=64"});
    // The results come back in the order of the lambdas: m[0] ours, m[1] the default cache, m[2]
    // the small cache.
    const auto m = pwbench::medianMeasuresTakingTurns(
        {[&] { return pwbench::measureInChild([&] { return subSample(in, ours); }); },
         [&] { return pwbench::measureProgram(gdalArgs, false); },
         [&] { return pwbench::measureProgram(smallCache, false); }},
        runs);
    const double startUp = pwbench::medianStartUp({"gdal_translate", "--version"});
    std::printf("  median of %d; %s\n", runs, pwbench::kRatioDirection);
    pwbench::printMeasure("ours", m[0]);
    pwbench::printMeasure("gdal_translate, default cache", m[1]);
    pwbench::printMeasure("gdal_translate, GDAL_CACHEMAX=64", m[2]);
    std::printf("  gdal_translate start-up alone    %8.3f s\n", startUp);
    // Ratios are printed only when all three measures succeeded.
    if (m[0].ok && m[1].ok && m[2].ok) {
        pwbench::printTimeRatio("GDAL (default cache)", m[0].seconds,
                                pwbench::lessStartUp(m[1], startUp), "its start-up taken out");
        pwbench::printTimeRatio("GDAL (GDAL_CACHEMAX=64)", m[0].seconds,
                                pwbench::lessStartUp(m[2], startUp), "its start-up taken out");
    }

    const std::string oursSums = checksums(ours), gdalSums = checksums(gdal);
    std::printf("  checksums        ours %s/ gdal %s-> %s\n", oursSums.c_str(), gdalSums.c_str(),
                !oursSums.empty() && oursSums == gdalSums ? "identical" : "DIFFERENT");
    std::printf("  world files      %s\n", sameNumbers(worldFileNumbers(folder.path("ours.tfw")),
                                                       worldFileNumbers(folder.path("gdal.tfw")))
                                               ? "agree"
                                               : "DIFFER");
    // Returns 0 even when checksums or world files differ; the result is read from the printed
    // lines.
    return 0;
}
