// Reconstruction speed of generation-3 images: a side x side RGB image
// (4096 by default, or the first argument) stored losslessly as a pyramid of
// 5 levels in 64 x 64 sub-blocks with the YIQ-like colour step, decoded
// whole strip by strip on one thread (entropy decoding, colour, inverse
// wavelet, sample storing), alternating with opj_decompress -threads 1 on a
// JPEG 2000 file of the same pixels made by opj_compress (reversible 5/3,
// 5 levels, 64 x 64 code-blocks, RGB component transform). Ours decodes
// from a stream already in memory and writes its pixels to a raw file as
// the peer does; the peer's time is a whole program run (start-up, reading
// its file from the page cache, writing its raw output), shown as it is and
// less its start-up, measured apart. Then the reconstruction alone (every
// sub-block empty, so no entropy decoding) beside memcpy of the pyramid's
// coefficients.
#include "child_measure.h"
#include "coefficient_pyramid.h"
#include "decode_driver.h"
#include "mg3_decode_base.h"
#include "mg3_plane_store.h"
#include "opj_overhead.h"
#include "planeset_fixture.h"
#include "pyramid_store.h"
#include "rgb_tiff.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr unsigned kBands = 3;
constexpr unsigned kLevels = 5;
constexpr unsigned kBlock = 64;
constexpr int kRuns = 3;
constexpr int kStripHeight = 16;

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Rolling terrain with field edges and sensor noise, band by band.
std::vector<mg3test::Plane> makeScene(std::uint32_t side) {
    std::vector<mg3test::Plane> bands(kBands, mg3test::Plane(side, side));
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 4);
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x) {
            const double hill = 40 * std::sin(x * 0.0021 + 1) * std::cos(y * 0.0017) +
                                25 * std::sin((x + 2 * y) * 0.011);
            const double field = ((x / 97 + y / 131) % 3) * 18.0;
            const double base = 110 + hill + field + noise(random);
            const double tint[kBands] = {1.05, 1.0, 0.8};
            for (unsigned b = 0; b < kBands; ++b)
                bands[b].at(x, y) = static_cast<std::int32_t>(
                    std::clamp(base * tint[b] + b * 6 + noise(random) / 2, 0.0, 255.0));
        }
    return bands;
}

mg3test::DecodedRect decodeWhole(const Quillmark::MG3ImageInfo& info,
                                 Quillmark::MG3PlaneStore& store, std::uint32_t side) {
    Quillmark::DecodeBase base(info, store);
    auto config = mg3test::rawSamples(kBands);
    config.dataType = 5;
    config.sampleMin = 0;
    config.sampleMax = 255;
    const std::int32_t last = static_cast<std::int32_t>(side) - 1;
    return mg3test::decodeStrips(base, 0, {0, 0, last, last}, kStripHeight, config);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    std::uint32_t side = 4096;
    if (argc > 1)
        std::from_chars(argv[1], argv[1] + std::strlen(argv[1]), side);
    char folderName[] = "/tmp/mg3idwtbench-XXXXXX";
    if (mkdtemp(folderName) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path folder(folderName);
    std::printf("mg3_idwt_bench: %u x %u RGB, %u levels, %u x %u blocks, lossless\n", side, side,
                kLevels, kBlock, kBlock);

    Clock::time_point start = Clock::now();
    std::vector<mg3test::Plane> scene = makeScene(side);
    const std::string tiff = (folder / "scene.tif").string();
    const std::string j2k = (folder / "scene.j2k").string();
    const std::string raw = (folder / "decoded.raw").string();
    pwbench::writeRgbTiff(tiff, side, [&](std::uint32_t y, std::uint8_t* row) {
        for (std::uint32_t x = 0; x < side; ++x)
            for (unsigned b = 0; b < kBands; ++b)
                row[x * kBands + b] = static_cast<std::uint8_t>(scene[b].at(x, y));
    });
    const bool havePeer =
        pwbench::measureProgram({"opj_compress", "-i", tiff, "-o", j2k, "-n",
                                 std::to_string(kLevels + 1), "-b", "64,64", "-mct", "1"},
                                true)
            .ok;
    if (!havePeer)
        std::printf("opj_compress not available or failed: OpenJPEG figures skipped\n");

    // Only the stream and the expected pixels stay for the timed part.
    std::vector<std::uint8_t> expected(std::size_t{side} * side * kBands);
    for (std::size_t i = 0; i < expected.size(); ++i)
        expected[i] = static_cast<std::uint8_t>(scene[i % kBands].samples[i / kBands]);
    mg3test::Bytes stream;
    {
        mg3test::PyramidSpec spec;
        spec.levels = kLevels;
        spec.blockSize = kBlock;
        spec.transformType = 10;
        const mg3test::CoefficientPyramid pyramid = mg3test::buildPyramid(scene, spec);
        mg3test::PlanesetOptions options;
        options.ordering = 1; // sub-blocks in the order the synthesis needs them
        stream = mg3test::pyramidStream(pyramid, options);
    }
    scene.clear();
    scene.shrink_to_fit();
    mg3test::OpenedPlaneset opened(std::move(stream));
    if (opened.openStatus != 0 || opened.scanStatus != 0) {
        std::printf("stream not readable (%d, %d)\n", opened.openStatus, opened.scanStatus);
        return 1;
    }
    std::printf("set-up %.1f s; MG3 stream %.1f MB", since(start),
                opened.stream.bytes().size() / 1e6);
    if (havePeer)
        std::printf(", JPEG 2000 file %.1f MB", std::filesystem::file_size(j2k) / 1e6);
    std::printf("\n\n");

    // Whole decodes, alternating.
    std::vector<double> ours, peer;
    for (int run = 0; run < kRuns; ++run) {
        start = Clock::now();
        const auto decoded = decodeWhole(*opened.info, opened.store(), side);
        std::FILE* out = std::fopen(raw.c_str(), "wb");
        const bool written = out && std::fwrite(decoded.bytes.data(), 1, decoded.bytes.size(),
                                                out) == decoded.bytes.size();
        if (out)
            std::fclose(out);
        ours.push_back(since(start));
        if (!written) {
            std::printf("cannot write %s\n", raw.c_str());
            return 1;
        }
        if (decoded.status != 0) {
            std::printf("decode failed: %d\n", decoded.status);
            return 1;
        }
        if (run == 0 && decoded.bytes != expected) {
            std::printf("decode differs from the image\n");
            return 1;
        }
        if (havePeer) {
            const auto m = pwbench::measureProgram(
                {"opj_decompress", "-threads", "1", "-i", j2k, "-o", raw}, true);
            if (!m.ok) {
                std::printf("opj_decompress failed\n");
                return 1;
            }
            peer.push_back(m.seconds);
        }
    }
    const double mpix = double(side) * side / 1e6;
    std::printf("whole decode, one thread, output written to a raw file (median of %d)\n", kRuns);
    std::printf("  ours            %7.3f s  %6.1f Mpixel/s\n", median(ours), mpix / median(ours));
    if (havePeer) {
        const pwbench::OpjOverhead overhead = pwbench::measureOpjOverhead(folder.string(), 0);
        const double decoding = median(peer) - overhead.startUp;
        std::printf("  opj_decompress  %7.3f s  %6.1f Mpixel/s\n", median(peer),
                    mpix / median(peer));
        std::printf("    less start-up %7.3f s  %6.1f Mpixel/s\n", decoding, mpix / decoding);
        pwbench::printOpjOverhead(overhead);
        std::printf("  ours / peer     %7.2f, %.2f against the peer less start-up (below 1: ours "
                    "faster)\n",
                    median(ours) / median(peer), median(ours) / decoding);
    }

    // Reconstruction alone against memcpy of the coefficients it rebuilds.
    mg3test::EmptyPlaneStore empty;
    std::vector<std::int32_t> from(std::size_t{side} * side * kBands, 1), to(from.size());
    std::vector<double> synthesis, copy;
    for (int run = 0; run < kRuns; ++run) {
        start = Clock::now();
        const auto decoded = decodeWhole(*opened.info, empty, side);
        synthesis.push_back(since(start));
        if (decoded.status != 0)
            return 1;
        start = Clock::now();
        std::memcpy(to.data(), from.data(), from.size() * sizeof(std::int32_t));
        copy.push_back(since(start));
    }
    std::printf("\nreconstruction without entropy decoding (median of %d)\n", kRuns);
    std::printf("  ours            %7.3f s\n", median(synthesis));
    std::printf("  memcpy %4.0f MB  %7.3f s\n", from.size() * 4 / 1e6, median(copy));
    std::printf("  ours / memcpy   %7.2f\n", median(synthesis) / median(copy));
    std::printf("\nentropy decoding share of the whole decode: %.0f %%\n",
                100 * (1 - median(synthesis) / median(ours)));
    std::filesystem::remove_all(folder);
    return to[0] == 1 ? 0 : 1;
}
