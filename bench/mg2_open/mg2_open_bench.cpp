// Times opening a 65536 x 65536 generation-2 file of 10 levels and about
// 4,096 records from disk, and the heap it takes at its peak, beside files of
// a quarter and four times the records (the memory should follow the record
// count). No peer tool reads this format.
#include "mg2_file_writer.h"
#include "mg2_image.h"
#include "mg2_level_structure.h"

#include "qm_exception.h"
#include "qm_fileSpecification.h"
#include "qm_stream.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <unistd.h>

namespace {

// Live and peak heap bytes, counted by the replaced operator new below.
std::atomic<long long> live{0};
// Reset to the current live count by measure before each open, so it records the highest heap use
// reached during that open.
std::atomic<long long> peak{0};

} // namespace

void* operator new(std::size_t size) {
    // Each block carries a 16-byte header holding the requested size, which operator delete
    // subtracts from live. Offsetting by 16 keeps malloc's alignment for the caller.
    void* memory = std::malloc(size + 16);
    if (!memory)
        throw std::bad_alloc();
    *static_cast<std::size_t*>(memory) = size;
    const long long now = live += static_cast<long long>(size);
    long long seen = peak.load();
    // Raises peak to now unless another thread has already set it higher. A failed
    // compare_exchange_weak reloads seen, and the loop tries again.
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
    return static_cast<char*>(memory) + 16;
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* memory) noexcept {
    if (!memory)
        return;
    // Every pointer given here must come from the operator new above, because the size is read
    // from the header in front of it.
    char* block = static_cast<char*>(memory) - 16;
    live -= static_cast<long long>(*reinterpret_cast<std::size_t*>(block));
    std::free(block);
}
void operator delete[](void* memory) noexcept {
    operator delete(memory);
}
// The sized forms ignore the size argument and use the one stored in the header.
void operator delete(void* memory, std::size_t) noexcept {
    operator delete(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    operator delete(memory);
}

namespace {

using namespace Quillmark;
using Clock = std::chrono::steady_clock;

struct Figures {
    std::size_t records = 0;
    std::uintmax_t fileBytes = 0;
    // Starts huge so the first run's time always replaces it.
    double bestMs = 1e30;
    long long peakBytes = 0;
};

Figures measure(const std::string& path, std::uint32_t recordSide, std::int32_t model) {
    mg2test::Mg2File file =
        mg2test::gridFile(65536, 65536, 1, 10, recordSide, recordSide, 256, 256);
    Figures figures;
    for (const mg2test::Mg2Subband& subband : file.subbands)
        figures.records += subband.records.size();
    mg2test::saveFile(mg2test::writeFile(file), path);
    // Frees the in-memory description of the file before the timed runs.
    file = {};
    figures.fileBytes = std::filesystem::file_size(path);

    for (int run = 0; run < 20; ++run) {
        // The stream is opened before the baseline is taken, so its allocations stay out of the
        // peak. The clock covers only the MG2Image constructor, and destruction is not timed.
        std::unique_ptr<Stream> stream(openImageStream(FileSpecification(path.c_str())));
        const long long before = live.load();
        peak = before;
        const auto start = Clock::now();
        {
            MG2Image image(*stream, model);
            const double ms =
                std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            figures.bestMs = std::min(figures.bestMs, ms);
            // Aborts if the image does not report the expected width, so a failed open is never
            // reported as a fast one.
            if (image.getWidth() != 65536)
                std::abort();
        }
        // peakBytes keeps the largest increase over the baseline across all 20 runs.
        figures.peakBytes = std::max(figures.peakBytes, peak.load() - before);
    }
    return figures;
}

} // namespace

int main() {
    // The process id in the name keeps concurrent runs apart. Each measure call overwrites the
    // same file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("mg2_open_bench_" + std::to_string(getpid())))
            .string();
    int status = 0;
    try {
        std::printf("opening a 65536 x 65536 generation-2 file of 10 levels, best of 20\n");
        for (const std::int32_t model : {0, 2, 7}) {
            for (const std::uint32_t side : {2048u, 1024u, 512u}) {
                const Figures f = measure(path, side, model);
                std::printf("model %d, %6zu records (file %7.1f KB): open %7.3f ms, peak heap "
                            "%8.1f KB (%5.1f bytes a record)\n",
                            model, f.records, double(f.fileBytes) / 1024, f.bestMs,
                            double(f.peakBytes) / 1024, double(f.peakBytes) / double(f.records));
            }
        }
        std::printf("target: under 20 ms for about 4,096 records, memory proportional to the "
                    "record count\n");
    } catch (const Exception& e) {
        std::printf("failed: %s\n", e.text() ? e.text() : "");
        status = 1;
    } catch (const std::exception& e) {
        std::printf("failed: %s\n", e.what());
        status = 1;
    }
    // Reached after both success and a caught exception, so the file is removed either way.
    std::filesystem::remove(path);
    return status;
}
