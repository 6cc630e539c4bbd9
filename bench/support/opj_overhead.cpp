/*
 * Estimates what opj_decompress spends besides decoding. A tiny PPM is written and compressed once
 * with opj_compress. Decompressing that file is timed in child processes as its start-up, and
 * writing outputBytes of filler to a file is timed in this process as the cost of its output. Both
 * figures are medians of kRuns runs, and the four scratch files are removed afterwards.
 */
#include "opj_overhead.h"

#include "child_measure.h"
#include "taking_turns.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace pwbench {

namespace {

constexpr int kRuns = 5;

bool writeTinyPpm(const std::string& path) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    std::fprintf(out, "P6\n64 64\n255\n");
    // The multiplication is done before the mask, so the bytes run 0, 7, 14, ... and wrap at 256.
    // That gives 12288 bytes for 64 x 64 pixels of 3 samples.
    for (int i = 0; i < 64 * 64 * 3; ++i)
        std::fputc(i * 7 & 0xFF, out);
    return std::fclose(out) == 0;
}

// The time covers opening, writing and closing; when the file cannot be opened, only the failed
// open is timed.
double secondsToWrite(const std::string& path, const std::vector<char>& bytes) {
    const auto start = std::chrono::steady_clock::now();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out) {
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

OpjOverhead measureOpjOverhead(const std::string& folder, uint64_t outputBytes) {
    OpjOverhead overhead;
    const std::string ppm = folder + "/tiny.ppm", j2k = folder + "/tiny.j2k",
                      out = folder + "/tiny.raw", written = folder + "/written.raw";
    // Without the compressed file there is nothing to decode, so the default, not-ok overhead
    // comes back.
    if (!writeTinyPpm(ppm) ||
        !measureProgram({"opj_compress", "-i", ppm, "-o", j2k, "-n", "2"}, true).ok)
        return overhead;
    const std::vector<ChildMeasure> startUp = medianMeasuresTakingTurns(
        {[&] {
            return measureProgram({"opj_decompress", "-threads", "1", "-i", j2k, "-o", out}, true);
        }},
        kRuns);
    const std::vector<char> bytes(outputBytes, 'x');
    std::vector<double> writing;
    for (int run = 0; run < kRuns; ++run)
        writing.push_back(secondsToWrite(written, bytes));
    std::filesystem::remove(ppm);
    std::filesystem::remove(j2k);
    std::filesystem::remove(out);
    std::filesystem::remove(written);
    overhead.ok = startUp[0].ok;
    overhead.outputBytes = outputBytes;
    overhead.startUp = startUp[0].seconds;
    overhead.writing = medianOf(writing);
    return overhead;
}

void printOpjOverhead(const OpjOverhead& overhead) {
    if (!overhead.ok) {
        std::printf("  opj_decompress start-up not measured (the opj tools failed)\n");
        return;
    }
    std::printf("  opj_decompress start-up %.3f s (a 64 x 64 file)", overhead.startUp);
    if (overhead.outputBytes > 0)
        std::printf(", writing its output %.3f s", overhead.writing);
    std::printf(", measured apart\n");
}

} // namespace pwbench
