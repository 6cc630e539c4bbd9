// Sub-samples a large georeferenced RGB TIFF by 4 into a tiled PackBits
// TIFF with a world file, the way the sub-sampler does, and the same with
// gdal_translate; each runs in a child process. Prints wall time and peak
// resident size of each, and whether pixels and placement agree.
//
//   image_convert_bench [side (20000)] [work folder (/tmp)]

#include "message_boxes.h"
#include "px80.h"
#include "raster_image.h"

#include <tiffio.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kFactor = 4.0;

class PrintedMessages final : public pw::ui::MessageBoxes {
public:
    pw::ui::Answer show(const pw::ui::MessageRequest& request) override {
        std::fprintf(stderr, "message: %s\n", request.text.c_str());
        return pw::ui::Answer::Ok;
    }
};

// Flat areas with gradients, as in scanned maps; 64-row strips, no
// compression.
bool makeRgb(const std::string& path, uint32_t side) {
    TIFF* t = TIFFOpen(path.c_str(), uint64_t(side) * side * 3 > (3ull << 30) ? "w8" : "w");
    if (!t)
        return false;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, side);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, side);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 64);
    std::vector<uint8_t> row(size_t(side) * 3);
    bool ok = true;
    for (uint32_t y = 0; ok && y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            const bool flat = ((x / 300) + (y / 300)) % 3 != 0;
            row[3 * x] = flat ? 200 : uint8_t(x);
            row[3 * x + 1] = flat ? 180 : uint8_t(y * 7 + x);
            row[3 * x + 2] = flat ? 140 : uint8_t(x + y);
        }
        ok = TIFFWriteScanline(t, row.data(), y, 0) == 1;
    }
    TIFFClose(t);
    return ok;
}

bool subSample(const std::string& in, const std::string& out) {
    pxSetModuleFolder(PW_PLUGIN_DIR);
    pxEnter(0x800000, 0, 1);
    bool ok = false;
    {
        PrintedMessages messages;
        CRasterImage image;
        ok = image.OpenImage(in) && image.IsGeoReferenced() &&
             image.ConvertAndWrite(kFactor, out, 128, false, false, messages);
    }
    pxRep->leave();
    return ok;
}

struct Measure {
    bool ok = false;
    double seconds = 0;
    long peakKb = 0;
};

template <class F> Measure inChild(F&& child) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0)
        _exit(child() ? 0 : 1);
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return {};
    return {WIFEXITED(status) && WEXITSTATUS(status) == 0,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            usage.ru_maxrss};
}

Measure program(std::vector<std::string> args) {
    return inChild([&] {
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int devnull = ::open("/dev/null", O_WRONLY);
        if (devnull >= 0)
            dup2(devnull, 1);
        execvp(argv[0], argv.data());
        return false;
    });
}

void report(const char* what, const Measure& m) {
    if (m.ok)
        std::printf("  %-16s %8.2f s  peak RSS %8.1f MB\n", what, m.seconds,
                    double(m.peakKb) / 1024);
    else
        std::printf("  %-16s failed or not installed\n", what);
}

std::string output(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            text.append(buffer, n);
        pclose(pipe);
    }
    return text;
}

// The band checksums gdalinfo prints, in band order.
std::string checksums(const std::string& path) {
    const std::string info = output("gdalinfo -checksum '" + path + "' 2>/dev/null");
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
    std::string folder = (argc > 2 ? argv[2] : "/tmp") + std::string("/imagebench.XXXXXX");
    if (!mkdtemp(folder.data()))
        return 1;
    TIFFSetWarningHandler(nullptr);
    const std::string in = folder + "/map.tif";
    const std::string ours = folder + "/ours.tif", gdal = folder + "/gdal.tif";

    std::printf("RGB %u x %u, 64-row strips -> 1/%g, tiled (128) PackBits + .tfw\n", side, side,
                kFactor);
    if (!makeRgb(in, side))
        return 1;
    // Half-unit pixels, the lower-left corner at (500000, 6000000).
    char world[128];
    std::snprintf(world, sizeof world, "0.5\n0\n0\n-0.5\n500000.25\n%.2f\n",
                  6000000 + side * 0.5 - 0.25);
    std::ofstream(folder + "/map.tfw") << world;

    report("ours", inChild([&] { return subSample(in, ours); }));
    report("gdal_translate",
           program({"gdal_translate", "-q", "-outsize", "25%", "25%", "-r", "nearest", "-co",
                    "TILED=YES", "-co", "BLOCKXSIZE=128", "-co", "BLOCKYSIZE=128", "-co",
                    "COMPRESS=PACKBITS", "-co", "TFW=YES", in, gdal}));

    const std::string oursSums = checksums(ours), gdalSums = checksums(gdal);
    std::printf("  checksums        ours %s/ gdal %s-> %s\n", oursSums.c_str(), gdalSums.c_str(),
                !oursSums.empty() && oursSums == gdalSums ? "identical" : "DIFFERENT");
    std::printf("  world files      %s\n", sameNumbers(worldFileNumbers(folder + "/ours.tfw"),
                                                       worldFileNumbers(folder + "/gdal.tfw"))
                                               ? "agree"
                                               : "DIFFER");
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
