// Reading a side x side RGB generation-3 file (8192 by default, or the
// first argument; 5 levels, lossless, 64 x 64 sub-blocks) tile by tile, row
// by row, through the reader module loaded as the host loads it, at full
// width and at a requested width of 1024. Beside it: one decode of the
// same level as a single region through a navigator (the tile path's
// overhead is the difference), the region decodes per tile row (counted
// through the same reader code linked here), and opj_decompress -threads 1
// of a JPEG 2000 file of the same pixels (reversible, 5 levels, 64 x 64
// code-blocks; -r 3 for the 1024 width), a whole program run that writes
// its output: shown as it is and less its start-up and the writing of its
// output, both measured apart, since the tiles go nowhere.
#include "analyzer_module.h"
#include "child_measure.h"
#include "file_px_stream.h"
#include "mg3_file_writer.h"
#include "opj_overhead.h"
#include "px_attributes.h"
#include "qm_mrsidNavigator.h"
#include "qm_sceneBuffer.h"
#include "qm_supportRectangle.h"
#include "rgb_tiff.h"
#include "sid_file_analyzer.h"
#include "sid_file_reader.h"
#include "sid_region_source.h"
#include "sid_test_files.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr unsigned kLevels = 5;
// Runs at full width; the small width, a fraction of a second a run, runs
// more often so that the medians hold still on a shared machine.
constexpr int kRuns = 4;
constexpr int kSmallRuns = 15;

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double best(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

// Rolling terrain with field edges and a little noise.
uint8_t sceneSample(uint32_t x, uint32_t y, unsigned band, std::mt19937& random) {
    const double hill =
        40 * std::sin(x * 0.0021 + 1) * std::cos(y * 0.0017) + 25 * std::sin((x + 2 * y) * 0.011);
    const double field = ((x / 97 + y / 131) % 3) * 18.0;
    const double tint[3] = {1.05, 1.0, 0.8};
    const double value = (110 + hill + field) * tint[band] + band * 6 + double(random() % 7);
    return uint8_t(std::clamp(value, 0.0, 255.0));
}

// Writes the MrSID file and the TIFF the JPEG 2000 file is made from.
bool writeFiles(uint32_t side, const std::string& sid, const std::string& tiff) {
    std::vector<mg3test::Plane> planes(3, mg3test::Plane(side, side));
    std::mt19937 random(7);
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x)
            for (unsigned b = 0; b < 3; ++b)
                planes[b].at(x, y) = sceneSample(x, y, b, random);
    if (!pwbench::writeRgbTiff(tiff, side, [&](uint32_t y, uint8_t* row) {
            for (uint32_t x = 0; x < side; ++x)
                for (unsigned b = 0; b < 3; ++b)
                    row[x * 3 + b] = uint8_t(planes[b].at(x, y));
        }))
        return false;
    mg3test::Mg3ImageFile image;
    image.width = image.height = side;
    image.bands = 3;
    image.levels = kLevels;
    image.transformType = 10;
    image.planeset.ordering = 1;
    image.pixels = std::move(planes);
    mg3test::writeImageFile(image, sid);
    return true;
}

struct TileRun {
    bool ok = false;
    double seconds = 0;
    int32_t width = 0, height = 0;
};

// Every tile, row by row, through a reader of the analyzer.
TileRun readTiles(PxFileAnalyzer& analyzer, const std::string& path, int32_t request,
                  std::vector<uint8_t>& tile) {
    TileRun run;
    const Clock::time_point start = Clock::now();
    FilePxStream stream(path);
    stream.open(0);
    std::unique_ptr<PxFileReader> reader(analyzer.createReader(&stream));
    if (!reader || !reader->open(0))
        return run;
    PxAttributeValue slot{};
    slot.integer = request;
    if (!reader->setAttribute(ImageWidth, &slot))
        return run;
    reader->getAttribute(ImageWidth, &slot);
    run.width = slot.integer;
    reader->getAttribute(ImageLength, &slot);
    run.height = slot.integer;
    const int tiles = ((run.width + 127) / 128) * ((run.height + 127) / 128);
    for (int index = 0; index < tiles; ++index)
        if (!reader->readTile(index, tile.data()))
            return run;
    run.seconds = since(start);
    run.ok = true;
    return run;
}

// One decode of the whole level as a single region into a scene of the
// tiles' layout.
double decodeLevel(const std::string& path, int32_t level, int32_t width, int32_t height,
                   std::vector<uint8_t>& buffer) {
    const Clock::time_point start = Clock::now();
    const auto image = sid::openTiledImage(path.c_str());
    Quillmark::MrSIDNavigator navigator(*image);
    navigator.setLevel(level);
    navigator.resize(width, height, Quillmark::Anchor::centre);
    navigator.moveTo(0, 0, Quillmark::Anchor::topLeft);
    Quillmark::SceneBuffer scene(sid::tileLayoutFor(*image), buffer.data(), int64_t(buffer.size()));
    scene.setBackgroundPixel(image->getPixelProps());
    navigator.decode(scene);
    return since(start);
}

struct Rows {
    std::vector<size_t> decodes; // per tile row
    double firstSeconds = 0, laterSeconds = 0;
};

// Region decodes per tile row and the time of the first row and of the
// others, through the reader code linked here.
Rows decodesPerRow(const std::string& path, int32_t request, std::vector<uint8_t>& tile) {
    std::vector<sidtest::DecodedRegion> decodes;
    auto image = std::make_unique<sidtest::CountingFileImage>(path, decodes);
    auto source = std::make_unique<sid::NavigatorRegionSource>(*image);
    FilePxStream stream(path);
    sid::SidFileReader reader(&stream, std::move(image), std::move(source));
    reader.open(0);
    PxAttributeValue slot{};
    slot.integer = request;
    reader.setAttribute(ImageWidth, &slot);
    reader.getAttribute(ImageWidth, &slot);
    const int across = (slot.integer + 127) / 128;
    reader.getAttribute(ImageLength, &slot);
    const int down = (slot.integer + 127) / 128;
    Rows rows;
    for (int row = 0; row < down; ++row) {
        const size_t before = decodes.size();
        const Clock::time_point start = Clock::now();
        for (int column = 0; column < across; ++column)
            reader.readTile(row * across + column, tile.data());
        (row == 0 ? rows.firstSeconds : rows.laterSeconds) += since(start);
        rows.decodes.push_back(decodes.size() - before);
    }
    return rows;
}

} // namespace

int main(int argc, char** argv) {
    uint32_t side = 8192;
    if (argc > 1)
        std::from_chars(argv[1], argv[1] + std::strlen(argv[1]), side);
    char folderName[] = "/tmp/sidreaderbench-XXXXXX";
    if (mkdtemp(folderName) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path folder(folderName);
    const std::string sid = (folder / "scene.sid").string();
    const std::string tiff = (folder / "scene.tif").string();
    const std::string j2k = (folder / "scene.j2k").string();
    const std::string raw = (folder / "decoded.raw").string();
    std::printf("sid_reader_bench: %u x %u RGB, %u levels, lossless, tiles through pxsidrd80\n",
                side, side, kLevels);

    // The writer's memory goes with its child.
    const auto written = pwbench::measureInChild([&] { return writeFiles(side, sid, tiff); });
    if (!written.ok) {
        std::printf("writing the test files failed\n");
        return 1;
    }
    const bool havePeer =
        pwbench::measureProgram({"opj_compress", "-i", tiff, "-o", j2k, "-n",
                                 std::to_string(kLevels + 1), "-b", "64,64", "-mct", "1"},
                                true)
            .ok;
    std::filesystem::remove(tiff);
    if (!havePeer)
        std::printf("opj_compress not available or failed: OpenJPEG figures skipped\n");
    std::printf("set-up %.1f s; MrSID file %.1f MB\n\n", written.seconds,
                std::filesystem::file_size(sid) / 1e6);

    AnalyzerModule module("pxsidrd80");
    if (!module.ready()) {
        std::printf("module not loaded: %s\n", module.error().c_str());
        return 1;
    }
    std::vector<uint8_t> tile(4 * 16384);
    for (const int32_t request : {-1, 1024}) {
        std::vector<double> tiles, whole, peer;
        TileRun run;
        std::vector<uint8_t> buffer;
        const int runs = request == -1 ? kRuns : kSmallRuns;
        int32_t level = 0;
        // The second of two runs back to back comes out a few per cent
        // faster: the tiles and the single region take turns going first
        // (the tiles first in the first run, which finds the level's size).
        for (int i = 0; i < runs; ++i) {
            if (i % 2 == 1)
                whole.push_back(decodeLevel(sid, level, run.width, run.height, buffer));
            run = readTiles(module.analyzer(), sid, request, tile);
            if (!run.ok) {
                std::printf("tile read failed\n");
                return 1;
            }
            tiles.push_back(run.seconds);
            if (i == 0) {
                buffer.resize(size_t(run.width) * run.height * 4);
                level = request == -1 ? 0 : int32_t(std::log2(side / run.width));
            }
            if (i % 2 == 0)
                whole.push_back(decodeLevel(sid, level, run.width, run.height, buffer));
            if (havePeer) {
                std::vector<std::string> args = {
                    "opj_decompress", "-threads", "1", "-i", j2k, "-o", raw};
                if (request != -1)
                    args.insert(args.end(), {"-r", std::to_string(level)});
                const auto m = pwbench::measureProgram(args, true);
                if (m.ok)
                    peer.push_back(m.seconds);
            }
        }
        const Rows rows = decodesPerRow(sid, request, tile);
        const std::vector<size_t>& perRow = rows.decodes;
        const size_t later =
            perRow.size() > 1 ? *std::max_element(perRow.begin() + 1, perRow.end()) : 0;
        std::printf("width %d (%d x %d, %zu tile rows), %d runs: median, best\n", request,
                    run.width, run.height, perRow.size(), runs);
        std::printf("  region decodes per tile row: first %zu, each later one at most %zu\n",
                    perRow.empty() ? size_t(0) : perRow[0], later);
        if (perRow.size() > 1)
            std::printf("  first row %.3f s, later rows %.3f s each, %.3f s in all "
                        "(the reader code linked here, one run)\n",
                        rows.firstSeconds, rows.laterSeconds / double(perRow.size() - 1),
                        rows.firstSeconds + rows.laterSeconds);
        std::printf("  tiles through the module   %7.3f s %7.3f s\n", median(tiles), best(tiles));
        std::printf("  one region, navigator      %7.3f s %7.3f s\n", median(whole), best(whole));
        std::printf("  tile path overhead         %+6.1f %%  %+6.1f %%\n",
                    100 * (median(tiles) / median(whole) - 1),
                    100 * (best(tiles) / best(whole) - 1));
        if (!peer.empty()) {
            const pwbench::OpjOverhead overhead = pwbench::measureOpjOverhead(
                folder.string(), uint64_t(run.width) * uint64_t(run.height) * 3);
            const double less = overhead.startUp + overhead.writing;
            std::printf("  opj_decompress -threads 1  %7.3f s %7.3f s\n", median(peer), best(peer));
            pwbench::printOpjOverhead(overhead);
            std::printf("  tiles / opj_decompress     %7.2f   %7.2f   (below 1: ours faster)\n",
                        median(tiles) / median(peer), best(tiles) / best(peer));
            std::printf("  the same, less its start-up and writing %7.2f   %7.2f\n",
                        median(tiles) / (median(peer) - less), best(tiles) / (best(peer) - less));
        }
        std::printf("\n");
    }
    std::filesystem::remove_all(folder);
    return 0;
}
