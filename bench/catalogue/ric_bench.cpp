// Reading and writing a 100,000-entry RIC file, beside the same file read
// and written with the C library's stdio and "%lf" formats.
#include "raster_catalogue.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

constexpr int kEntries = 100000;

// One file per process, named with its pid in the temp folder; static, so every benchmark shares
// it, and main removes it at the end.
const std::string& BenchFile() {
    static const std::string path = (std::filesystem::temp_directory_path() /
                                     ("ric_bench_" + std::to_string(::getpid()) + ".ric"))
                                        .string();
    return path;
}

const CRasterCatalogue& SampleCatalogue() {
    // Built once, on first use, and shared by every benchmark that writes or reads.
    static CRasterCatalogue* catalogue = [] {
        auto* made = new CRasterCatalogue(BenchFile());
        for (int i = 0; i < kEntries; ++i) {
            // A grid 400 tiles wide with a 250-unit step: i = 401 gives x = 480250, y = 5300250.
            // The widths 250.125 and 250.0625 give every number a fractional part to write and
            // parse.
            const double x = 480000.0 + (i % 400) * 250.0;
            const double y = 5300000.0 + (i / 400) * 250.0;
            made->Add(std::make_unique<CRasterCatalogueEntry>(
                "/data/maps/region_" + std::to_string(i / 1000) + "/tile_" + std::to_string(i) +
                    ".tif",
                CBoundingBox(x, y, x + 250.125, y + 250.0625)));
        }
        return made;
    }();
    return *catalogue;
}

void WriteCatalogue(benchmark::State& state) {
    const CRasterCatalogue& catalogue = SampleCatalogue();
    for (auto _ : state) {
        if (!catalogue.WriteCatalogue(BenchFile()))
            state.SkipWithError("write failed");
    }
    // Bytes come from the file size left by the last write.
    state.SetItemsProcessed(state.iterations() * kEntries);
    state.SetBytesProcessed(state.iterations() *
                            static_cast<int64_t>(std::filesystem::file_size(BenchFile())));
}

void ReadCatalogue(benchmark::State& state) {
    // Writes the file first, so this benchmark does not depend on WriteCatalogue having run before
    // it.
    SampleCatalogue().WriteCatalogue(BenchFile());
    CRasterCatalogue catalogue(BenchFile());
    for (auto _ : state) {
        // Every iteration rereads the same object and must end with exactly kEntries entries.
        if (!catalogue.ReadCatalogue() || catalogue.GetCount() != kEntries)
            state.SkipWithError("read failed");
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void StdioWrite(benchmark::State& state) {
    const CRasterCatalogue& catalogue = SampleCatalogue();
    const std::string path = BenchFile() + ".stdio";
    for (auto _ : state) {
        FILE* file = std::fopen(path.c_str(), "wb");
        for (int i = 0; i < catalogue.GetCount(); ++i) {
            const CRasterCatalogueEntry& e = *catalogue.GetAt(i);
            const CBoundingBox& b = e.GetBox();
            // Quoted path, four numbers, CRLF: the layout StdioRead parses back.
            std::fprintf(file, "\"%s\",%lf,%lf,%lf,%lf\r\n", e.GetStoredPath().c_str(), b.minX,
                         b.minY, b.maxX, b.maxY);
        }
        std::fclose(file);
    }
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void StdioRead(benchmark::State& state) {
    SampleCatalogue().WriteCatalogue(BenchFile());
    for (auto _ : state) {
        FILE* file = std::fopen(BenchFile().c_str(), "rb");
        char line[512];
        int count = 0;
        // Lines of up to 511 characters; the text before the first comma (the path) is skipped,
        // and a line counts only when all four numbers parse.
        while (std::fgets(line, sizeof line, file) != nullptr) {
            double n[4];
            const char* comma = std::strchr(line, ',');
            if (comma != nullptr &&
                std::sscanf(comma + 1, " %lf , %lf , %lf , %lf", &n[0], &n[1], &n[2], &n[3]) == 4)
                ++count;
        }
        std::fclose(file);
        // Keeps the parsing from being optimized away.
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

// Registration order is run order: the writes run before the reads.
BENCHMARK(WriteCatalogue)->Unit(benchmark::kMillisecond);
BENCHMARK(StdioWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadCatalogue)->Unit(benchmark::kMillisecond);
BENCHMARK(StdioRead)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Runs after every benchmark has finished with the shared file.
    std::filesystem::remove(BenchFile());
    return 0;
}
