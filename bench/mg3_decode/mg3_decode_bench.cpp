// Decoding speed and memory of generation-3 files through the navigator and
// the region decoder, one thread, alternating in one run with
// opj_decompress -threads 1 on a JPEG 2000 file of the same pixels made by
// opj_compress (reversible 5/3, 5 levels, 64 x 64 code-blocks, reversible
// colour transform; ours: lossless, 5 levels, 64 x 64 sub-blocks, the
// YIQ-like reversible colour step):
//  (a) a side x side RGB image (8192 by default, or the first argument)
//      decoded whole at level 0 into a scene that keeps one strip and
//      writes each finished strip to a raw file, as the peer writes its
//      output;
//  (b) the whole of level 2 likewise, beside opj_decompress -r 2;
//  (c) a 1024 x 1024 region at level 0 into an ordinary scene, written to
//      a PPM file, beside opj_decompress -d writing one;
// and the peak resident size of (a) and of a whole 32768 x 256 image;
//  (d) large sub-blocks: a large x large RGB image (3000 by default, or the
//      second argument) held by one sub-block of 4096 samples (no levels,
//      lossless) decoded whole top-down and read in bands of 37 rows from
//      the bottom up through one navigator, beside the same image with the
//      usual blocks and opj_decompress of it, whole; in nanoseconds a
//      sample as well.
// Every figure is a run in a child process (ours forked, the peer's a
// program run including its start-up, shown apart, and file writing);
// medians of runs taking turns: three for the long cases, kShortRuns for the
// 32768 x 256 image, whose runs are short enough for a busy machine to sway
// one. Beside each ratio, the middle half of the ratios of single turns:
// when it holds 1, the verdict is noise.
// With the first argument 0 only (d) runs.
#include "child_measure.h"
#include "mg3_file_writer.h"
#include "mg3_image.h"
#include "opj_overhead.h"

#include "qm_colorTransformerRegistry.h"
#include "qm_exception.h"
#include "qm_fileSpecification.h"
#include "qm_fileStream.h"
#include "qm_levelArithmetic.h"
#include "qm_mrsidNavigator.h"
#include "qm_sceneBuffer.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace Quillmark;

constexpr unsigned kLevels = 5;
constexpr unsigned kBlock = 64;
constexpr int kRuns = 3;
constexpr int kShortRuns = 15;

// A landscape-like test card: smooth slopes, parcels with hard edges and a
// little hashed noise, so that every plane codes something.
std::uint8_t sampleOf(std::uint32_t x, std::uint32_t y, unsigned band) {
    std::uint32_t h = x * 0x9e3779b1u ^ y * 0x85ebca77u ^ band * 0xc2b2ae3du;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    const int noise = int(h % 9) - 4;
    const int slope = int((x / 7 + y / 11) % 128);
    const int parcel = ((x / 173) * 3 + (y / 149) * 5) % 4 * 24;
    const int tint[3] = {18, 0, -22};
    return std::uint8_t(std::clamp(40 + slope + parcel + tint[band % 3] + noise, 0, 255));
}

bool writePpm(const std::string& path, std::uint32_t width, std::uint32_t height) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return false;
    std::fprintf(out, "P6\n%u %u\n255\n", width, height);
    std::vector<std::uint8_t> row(std::size_t{width} * 3);
    bool ok = true;
    for (std::uint32_t y = 0; y < height && ok; ++y) {
        for (std::uint32_t x = 0; x < width; ++x)
            for (unsigned b = 0; b < 3; ++b)
                row[std::size_t{x} * 3 + b] = sampleOf(x, y, b);
        ok = std::fwrite(row.data(), 1, row.size(), out) == row.size();
    }
    return std::fclose(out) == 0 && ok;
}

// How the sub-blocks of an MG3 file are laid out.
struct Blocks {
    unsigned levels = kLevels;
    unsigned size = kBlock;
};

bool writeMg3(const std::string& path, std::uint32_t width, std::uint32_t height, Blocks blocks) {
    mg3test::Mg3ImageFile image;
    image.width = width;
    image.height = height;
    image.bands = 3;
    image.levels = blocks.levels;
    image.blockSize = blocks.size;
    image.transformType = 10;
    image.planeset.ordering = 1;
    image.pixels.assign(3, mg3test::Plane(width, height));
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            for (unsigned b = 0; b < 3; ++b)
                image.pixels[b].at(x, y) = sampleOf(x, y, b);
    mg3test::writeImageFile(image, path);
    return true;
}

// A scene of one strip: each finished strip goes to a file (or nowhere).
class StreamingScene final : public SceneBuffer {
public:
    StreamingScene(const PixelLayout& layout, std::FILE* out) : SceneBuffer(layout), out_(out) {}

    std::uint8_t* pixelAddress(std::int64_t x, std::int64_t y) const override {
        return buffer() + x * pixelBytes() + (y - stripRectangle().y0()) * rowStride_;
    }
    std::uint64_t checksum = 0;

protected:
    void setUpBufferSize() override { bufferSize_ = rowStride_ * rowsPerStrip(); }
    void beforeNextStrip() override {
        const std::size_t bytes = std::size_t(stripRectangle().height() * rowStride_);
        checksum += buffer()[bytes / 2];
        if (out_ != nullptr)
            std::fwrite(buffer(), 1, bytes, out_);
    }

private:
    std::FILE* out_;
};

struct Opened {
    explicit Opened(const std::string& path)
        : stream(FileSpecification(path.c_str()), "rb"), image(stream) {}
    FileStream stream;
    MG3Image image;
};

PixelLayout rgb8() {
    return PixelLayout(PixelLayout::pixelInterleaved, ColorSpace(ColorSpace::rgb),
                       SampleType::uint8);
}

// The whole of a level into a streaming scene.
bool decodeLevel(const std::string& mg3, std::int32_t level, const std::string& raw) {
    try {
        Opened opened(mg3);
        MrSIDNavigator navigator(opened.image);
        navigator.setLevel(level);
        navigator.resize(scaleToLevel(opened.image.getWidth(), level),
                         scaleToLevel(opened.image.getHeight(), level), Anchor::topLeft);
        navigator.moveTo(0, 0, Anchor::topLeft);
        std::FILE* out = raw.empty() ? nullptr : std::fopen(raw.c_str(), "wb");
        StreamingScene scene(rgb8(), out);
        navigator.decode(scene);
        const bool written = out == nullptr || std::fclose(out) == 0;
        return written && scene.checksum != 0;
    } catch (const Exception& e) {
        std::fprintf(stderr, "decode failed: %s\n", e.text() ? e.text() : "");
        return false;
    }
}

// The whole of level 0 read in bands of rows from the bottom up, each band
// a decode of its own through one navigator.
bool decodeBandsUpwards(const std::string& mg3, std::int32_t rows) {
    try {
        Opened opened(mg3);
        MrSIDNavigator navigator(opened.image);
        navigator.setLevel(0);
        const std::int32_t width = opened.image.getWidth(), height = opened.image.getHeight();
        std::uint64_t checksum = 0;
        for (std::int32_t bottom = height; bottom > 0; bottom -= rows) {
            const std::int32_t top = std::max(0, bottom - rows);
            navigator.resize(width, bottom - top, Anchor::topLeft);
            navigator.moveTo(0, top, Anchor::topLeft);
            StreamingScene scene(rgb8(), nullptr);
            navigator.decode(scene);
            checksum += scene.checksum;
        }
        return checksum != 0;
    } catch (const Exception& e) {
        std::fprintf(stderr, "decode failed: %s\n", e.text() ? e.text() : "");
        return false;
    }
}

bool writeRegionPpm(const SceneBuffer& scene, std::int32_t side, const std::string& path) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return false;
    std::fprintf(out, "P6\n%d %d\n255\n", side, side);
    bool ok = true;
    for (std::int32_t row = 0; row < side && ok; ++row)
        ok =
            std::fwrite(scene.pixelAddress(0, row), 3, std::size_t(side), out) == std::size_t(side);
    return std::fclose(out) == 0 && ok;
}

bool decodeRegion(const std::string& mg3, std::int32_t x, std::int32_t y, std::int32_t side,
                  const std::string& ppm) {
    try {
        Opened opened(mg3);
        MrSIDNavigator navigator(opened.image);
        navigator.setLevel(0);
        navigator.resize(side, side, Anchor::topLeft);
        navigator.moveTo(x, y, Anchor::topLeft);
        SceneBuffer scene(rgb8());
        navigator.decode(scene);
        // The region's own pixels, spot-checked.
        const std::uint8_t* pixel = scene.pixelAddress(side / 2, side / 3);
        return pixel[1] == sampleOf(std::uint32_t(x + side / 2), std::uint32_t(y + side / 3), 1) &&
               writeRegionPpm(scene, side, ppm);
    } catch (const Exception& e) {
        std::fprintf(stderr, "decode failed: %s\n", e.text() ? e.text() : "");
        return false;
    }
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Pair {
    std::vector<double> ours, peer;
    long oursKb = 0, peerKb = 0;
    bool failed = false;
};

void alternate(Pair& pair, const std::function<bool()>& ours, const std::vector<std::string>& peer,
               bool havePeer, int runs = kRuns) {
    for (int run = 0; run < runs && !pair.failed; ++run) {
        const pwbench::ChildMeasure m = pwbench::measureInChild(ours);
        if (!m.ok) {
            pair.failed = true;
            return;
        }
        pair.ours.push_back(m.seconds);
        pair.oursKb = std::max(pair.oursKb, m.peakKb);
        if (!havePeer)
            continue;
        const pwbench::ChildMeasure p = pwbench::measureProgram(peer, true);
        if (!p.ok) {
            pair.failed = true;
            return;
        }
        pair.peer.push_back(p.seconds);
        pair.peerKb = std::max(pair.peerKb, p.peakKb);
    }
}

// The peer's start-up, measured apart.
double peerStartUp = 0;

void report(const char* what, const Pair& pair, double mpix, bool havePeer) {
    std::printf("%s\n", what);
    if (pair.failed) {
        std::printf("  failed\n");
        return;
    }
    std::printf("  ours            %7.3f s  %6.1f Mpixel/s  peak RSS %7.1f MB  %6.1f ns/sample\n",
                median(pair.ours), mpix / median(pair.ours), pair.oursKb / 1024.0,
                median(pair.ours) * 1e3 / (mpix * 3));
    if (!havePeer)
        return;
    std::printf("  opj_decompress  %7.3f s  %6.1f Mpixel/s  peak RSS %7.1f MB\n", median(pair.peer),
                mpix / median(pair.peer), pair.peerKb / 1024.0);
    std::printf("  time ours / peer %6.2f (target at most 1), %.2f against the peer less its "
                "start-up   RSS ours / peer %6.3f\n",
                median(pair.ours) / median(pair.peer),
                median(pair.ours) / (median(pair.peer) - peerStartUp),
                double(pair.oursKb) / pair.peerKb);
    // Ratios of single turns, against the peer less its start-up.
    std::vector<double> turns;
    for (size_t i = 0; i < pair.ours.size() && i < pair.peer.size(); ++i)
        turns.push_back(pair.ours[i] / std::max(pair.peer[i] - peerStartUp, 1e-3));
    if (turns.empty())
        return;
    std::sort(turns.begin(), turns.end());
    const double low = turns[turns.size() / 4], high = turns[(turns.size() * 3) / 4];
    std::printf("  %zu turns, middle half of single-turn ratios %.2f to %.2f: %s\n", turns.size(),
                low, high,
                low <= 1 && high >= 1 ? "noise, no verdict"
                : high < 1            ? "ours faster"
                                      : "ours slower");
}

// name.sid with the given blocks, and name.j2k of the same pixels with the
// usual settings when the peer is there.
bool makeFiles(const std::filesystem::path& folder, const std::string& name, std::uint32_t width,
               std::uint32_t height, bool& havePeer, Blocks blocks = {}) {
    const std::string ppm = (folder / (name + ".ppm")).string();
    const std::string mg3 = (folder / (name + ".sid")).string();
    const std::string j2k = (folder / (name + ".j2k")).string();
    // In children, so that the writer's memory never counts in a decode's.
    if (!pwbench::measureInChild([&] { return writeMg3(mg3, width, height, blocks); }).ok)
        return false;
    havePeer = pwbench::measureInChild([&] { return writePpm(ppm, width, height); }).ok &&
               pwbench::measureProgram({"opj_compress", "-i", ppm, "-o", j2k, "-n",
                                        std::to_string(kLevels + 1), "-b", "64,64", "-mct", "1"},
                                       true)
                   .ok;
    std::filesystem::remove(ppm);
    return true;
}

// Measures and prints the peer's start-up, when it runs.
void notePeerStartUp(const std::filesystem::path& folder) {
    const pwbench::OpjOverhead overhead = pwbench::measureOpjOverhead(folder.string(), 0);
    if (!overhead.ok)
        return;
    peerStartUp = overhead.startUp;
    pwbench::printOpjOverhead(overhead);
}

// (d): one sub-block of 4096 samples against the usual blocks, and the
// peer, on a large x large image.
void largeBlocks(const std::filesystem::path& folder, std::uint32_t large) {
    std::printf("(d) %u x %u RGB, lossless: no levels and one 4096-sample sub-block, beside %u "
                "levels of %u x %u blocks\n",
                large, large, kLevels, kBlock, kBlock);
    std::fflush(stdout);
    bool havePeer = false, unused = false;
    if (!makeFiles(folder, "usual", large, large, havePeer) ||
        !makeFiles(folder, "oneblock", large, large, unused, Blocks{0, 4096})) {
        std::printf("  the MG3 files could not be written\n");
        return;
    }
    const std::string usual = (folder / "usual.sid").string();
    const std::string oneBlock = (folder / "oneblock.sid").string();
    const std::string j2k = (folder / "usual.j2k").string();
    const std::string raw = (folder / "decoded.raw").string();
    const double mpix = double(large) * large / 1e6;
    Pair small, whole, bands;
    alternate(
        small, [&] { return decodeLevel(usual, 0, raw); },
        {"opj_decompress", "-threads", "1", "-i", j2k, "-o", raw}, havePeer);
    report("(d) usual blocks, whole, level 0", small, mpix, havePeer);
    alternate(
        whole, [&] { return decodeLevel(oneBlock, 0, raw); }, {}, false);
    report("(d) one 4096 sub-block, whole, top-down", whole, mpix, false);
    alternate(
        bands, [&] { return decodeBandsUpwards(oneBlock, 37); }, {}, false);
    report("(d) one 4096 sub-block, bands of 37 rows from the bottom up", bands, mpix, false);
    if (!small.failed && !whole.failed)
        std::printf("  one sub-block / usual blocks, per sample: whole %.2f, bands %.2f (target at "
                    "most about 2)\n",
                    median(whole.ours) / median(small.ours),
                    bands.failed ? 0.0 : median(bands.ours) / median(small.ours));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    std::uint32_t side = 8192, large = 3000;
    if (argc > 1)
        std::from_chars(argv[1], argv[1] + std::strlen(argv[1]), side);
    if (argc > 2)
        std::from_chars(argv[2], argv[2] + std::strlen(argv[2]), large);
    registerColorTransformers();
    char folderName[] = "/tmp/mg3decodebench-XXXXXX";
    if (mkdtemp(folderName) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path folder(folderName);
    if (side == 0) {
        notePeerStartUp(folder);
        largeBlocks(folder, large);
        std::filesystem::remove_all(folder);
        return 0;
    }
    std::printf("mg3_decode_bench: %u x %u RGB, %u levels, %u x %u blocks, lossless, one thread\n",
                side, side, kLevels, kBlock, kBlock);
    std::fflush(stdout);
    bool havePeer = false;
    if (!makeFiles(folder, "square", side, side, havePeer)) {
        std::printf("the MG3 file could not be written\n");
        return 1;
    }
    if (!havePeer)
        std::printf("opj_compress not available or failed: OpenJPEG figures skipped\n");
    const std::string mg3 = (folder / "square.sid").string();
    const std::string j2k = (folder / "square.j2k").string();
    const std::string raw = (folder / "decoded.raw").string();
    std::printf("MG3 file %.1f MB", std::filesystem::file_size(mg3) / 1e6);
    if (havePeer)
        std::printf(", JPEG 2000 file %.1f MB", std::filesystem::file_size(j2k) / 1e6);
    std::printf("\n");
    if (havePeer)
        notePeerStartUp(folder);
    std::printf("\n");
    std::fflush(stdout);
    const double mpix = double(side) * side / 1e6;

    Pair whole;
    alternate(
        whole, [&] { return decodeLevel(mg3, 0, raw); },
        {"opj_decompress", "-threads", "1", "-i", j2k, "-o", raw}, havePeer);
    report("(a) whole image, level 0", whole, mpix, havePeer);
    std::fflush(stdout);

    Pair level2;
    alternate(
        level2, [&] { return decodeLevel(mg3, 2, raw); },
        {"opj_decompress", "-threads", "1", "-r", "2", "-i", j2k, "-o", raw}, havePeer);
    report("(b) whole image, level 2 (-r 2)", level2, mpix / 16, havePeer);
    std::fflush(stdout);

    const std::int32_t region = 1024;
    const std::int32_t x = std::int32_t(side / 3) & ~1, y = std::int32_t(side / 2) - 300;
    const std::string area = std::to_string(x) + "," + std::to_string(y) + "," +
                             std::to_string(x + region) + "," + std::to_string(y + region);
    Pair part;
    alternate(
        part, [&] { return decodeRegion(mg3, x, y, region, raw + ".ours.ppm"); },
        {"opj_decompress", "-threads", "1", "-d", area, "-i", j2k, "-o", raw + ".ppm"}, havePeer);
    report("(c) 1024 x 1024 region, level 0 (-d)", part, region * double(region) / 1e6, havePeer);
    std::fflush(stdout);

    bool wideHasPeer = false;
    if (makeFiles(folder, "wide", 32768, 256, wideHasPeer)) {
        Pair wide;
        const std::string wideMg3 = (folder / "wide.sid").string();
        alternate(
            wide, [&] { return decodeLevel(wideMg3, 0, raw); },
            {"opj_decompress", "-threads", "1", "-i", (folder / "wide.j2k").string(), "-o", raw},
            wideHasPeer, kShortRuns);
        report("32768 x 256 image, whole, level 0", wide, 32768 * 256 / 1e6, wideHasPeer);
        std::fflush(stdout);
    }
    largeBlocks(folder, large);
    std::filesystem::remove_all(folder);
    return 0;
}
