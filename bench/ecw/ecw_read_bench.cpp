// Reading every tile of a 16384 x 16384 RGB image through the ECW reader
// module, row by row as the imaging layer does, over the fake decoder
// library: decoder window requests per tile row, and the time per tile
// beside the decoder's own cost for the same lines and beside a plain
// memcpy of the same tile bytes, in the same run. Times are medians of the
// processor time of five runs, the three taking turns; the ratio is time
// ours / memcpy.
//
//   ecw_read_bench [SIDE]
//
// SIDE (a multiple of 128, default 16384) makes a smaller image.

#include "fake_ecw_sdk.h"
#include "file_px_stream.h"
#include "loaded_module.h"
#include "ncs_ecw.h"
#include "ncs_test_container.h"
#include "px_attributes.h"
#include "px_file_analyzer.h"
#include "px_file_reader.h"
#include "px_module_exports.h"
#include "taking_turns.h"
#include "temp_folder.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kTile = 128;
constexpr int kTileBytes = kTile * kTile * 4;

constexpr int kRuns = 5;

double threadSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Median processor time of kRuns runs of each (processor time, so that
// other work on a busy machine does not count), the runs taking turns; ok
// tells whether all succeeded.
std::vector<double> medianSeconds(const std::vector<std::function<bool()>>& runs, bool& ok) {
    std::vector<std::function<pwbench::ChildMeasure()>> timed;
    for (const auto& run : runs)
        timed.push_back([&run] {
            const double start = threadSeconds();
            const bool done = run();
            return pwbench::ChildMeasure{done, threadSeconds() - start, 0};
        });
    std::vector<double> seconds;
    ok = true;
    for (const pwbench::ChildMeasure& m : pwbench::medianMeasuresTakingTurns(timed, kRuns)) {
        ok = ok && m.ok;
        seconds.push_back(m.seconds);
    }
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    uint32_t side = 16384;
    if (argc > 1) {
        std::from_chars(argv[1], argv[1] + std::strlen(argv[1]), side);
        side = std::max<uint32_t>(kTile, side / kTile * kTile);
    }
    const int across = int(side / kTile);
    const int tiles = across * across;

    TempFolder dir("pwecwbench");
    NcsTestImage image;
    image.width = image.height = side;
    image.bands = 3;
    const std::string path = dir.write("bench.ecw", ncsTestContainerBytes(image));
    EcwSettings settings;
    FakeEcwSdk sdk;
    LoadedModule module(productModulePath("pxecwrd80"));
    LoadedModule decoder(FakeEcwSdk::libraryPath());
    const auto newAnalyzer = module.function<PxNewFileAnalyzerFn>("newPxFileAnalyzer");
    if (!sdk.loaded() || !newAnalyzer || !decoder.loaded()) {
        std::printf("ecw_read_bench: the ECW reader module or the fake decoder is missing\n");
        return 1;
    }
    std::unique_ptr<PxFileAnalyzer> analyzer(newAnalyzer());
    FilePxStream stream(path);
    stream.open(0);
    std::unique_ptr<PxFileReader> reader(analyzer->createReader(&stream));
    PxAttributeValue width{};
    width.integer = -1;
    if (!reader || !reader->open(0) || !reader->setAttribute(ImageWidth, &width)) {
        std::printf("ecw_read_bench: the reader does not open the test image\n");
        return 1;
    }

    // Ours: every tile, row by row.
    std::vector<uint8_t> tile(kTileBytes);
    std::vector<int> requestsPerRow(size_t(across), 0);
    sdk.reset();
    const auto ours = [&] {
        if (!reader->setAttribute(ImageWidth, &width))
            return false;
        for (int row = 0; row < across; ++row) {
            const int before = sdk.count(FakeEcwSetView);
            for (int column = 0; column < across; ++column)
                if (!reader->readTile(row * across + column, tile.data()))
                    return false;
            requestsPerRow[size_t(row)] = sdk.count(FakeEcwSetView) - before;
        }
        return true;
    };

    // The decoder alone: one window per tile row, its lines read into a
    // strip of the row, as the reader asks for them.
    const auto open = decoder.function<decltype(&NCScbmOpenFileView)>("NCScbmOpenFileView");
    const auto setView = decoder.function<decltype(&NCScbmSetFileView)>("NCScbmSetFileView");
    const auto readRgb =
        decoder.function<decltype(&NCScbmReadViewLineRGB)>("NCScbmReadViewLineRGB");
    const auto close = decoder.function<decltype(&NCScbmCloseFileViewEx)>("NCScbmCloseFileViewEx");
    NcsFileView* view = nullptr;
    if (open(path.c_str(), &view, nullptr) != NcsSuccess) {
        std::printf("ecw_read_bench: the fake decoder does not open the test image\n");
        return 1;
    }
    std::vector<uint8_t> lines(size_t(side) * 3 * kTile);
    uint32_t bands[] = {0, 1, 2};
    const auto decoderOnly = [&] {
        for (int row = 0; row < across; ++row) {
            if (setView(view, 3, bands, 0, uint32_t(row * kTile), side - 1,
                        uint32_t(row * kTile + kTile - 1), side, kTile) != NcsSuccess)
                return false;
            for (int y = 0; y < kTile; ++y)
                if (readRgb(view, lines.data() + size_t(y) * side * 3) != NcsSuccess)
                    return false;
        }
        return true;
    };

    // memcpy of the same bytes: one tile out of a tile row, for every tile.
    std::vector<uint8_t> strip(size_t(kTileBytes) * across, 1);
    const auto copying = [&] {
        for (int row = 0; row < across; ++row)
            for (int column = 0; column < across; ++column)
                for (int y = 0; y < kTile; ++y)
                    std::memcpy(tile.data() + y * kTile * 4,
                                strip.data() + (size_t(y) * across + column) * kTile * 4,
                                kTile * 4);
        return tile[5] == 1;
    };
    bool ok = false;
    const std::vector<double> took = medianSeconds({ours, decoderOnly, copying}, ok);
    close(view, 1);
    if (!ok) {
        std::printf("ecw_read_bench: a tile read failed\n");
        return 1;
    }
    const double readerSeconds = took[0], decoding = took[1], copy = took[2];

    int laterMax = 0;
    for (int row = 1; row < across; ++row)
        laterMax = std::max(laterMax, requestsPerRow[size_t(row)]);
    const double perTile = 1e6 / tiles;
    std::printf("%u x %u RGB, %d tiles of 128 x 128\n", side, side, tiles);
    std::printf("decoder window requests: first tile row %d, every later row at most %d\n",
                requestsPerRow[0], laterMax);
    std::printf("time per tile (us): reader %.2f, decoder alone %.2f, reader's own %.2f, "
                "memcpy %.2f\n",
                readerSeconds * perTile, decoding * perTile, (readerSeconds - decoding) * perTile,
                copy * perTile);
    std::printf("time of the reader's own work / memcpy of the same bytes: %.2f (target under "
                "2)\n",
                (readerSeconds - decoding) / copy);
    return 0;
}
