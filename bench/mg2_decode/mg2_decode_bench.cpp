// Decodes an 8192 x 8192 RGB generation-2 file of 6 levels (written by the
// test-side encoder from photograph-like pixels) at level 0 and level 3, one
// thread, strip by strip into a scene that holds one strip at a time, and
// alternates with opj_decompress -threads 1 (and -r 3) on an irreversible
// 9/7 JPEG 2000 file of the same pixels and levels (opj_compress -I -n 7).
// Both write their output to a file. The peer is another codec on a file of
// another size (both printed): its figure says what a wavelet decoder of
// that kind costs here, not what the same work costs. Prints median times
// of three runs taking turns, peak resident sizes, the peer's start-up
// (measured apart) and the ratios ours / OpenJPEG.
//
// Usage: mg2_decode_bench [side]   (default 8192; the files are kept in
// the temporary folder for later runs)
#include "child_measure.h"
#include "mg2_encoder.h"
#include "mg2_image.h"
#include "opj_overhead.h"
#include "taking_turns.h"

#include "qm_colorTransformerRegistry.h"
#include "qm_exception.h"
#include "qm_fileStream.h"
#include "qm_imageDecoder.h"
#include "qm_sceneBuffer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace Quillmark;
namespace fs = std::filesystem;

constexpr uint32_t kLevels = 6;

// A scene whose buffer holds one strip, written to a file before the next.
class StripSinkScene : public SceneBuffer {
public:
    StripSinkScene(const PixelLayout& layout, std::FILE* out) : SceneBuffer(layout), out_(out) {}

    uint8_t* pixelAddress(int64_t x, int64_t y) const override {
        return buffer() + x * pixelBytes() + (y - stripRectangle().y0()) * rowStride_;
    }

protected:
    void setUpBufferSize() override {
        bufferSize_ = int64_t(std::min<int64_t>(rowsPerStrip(), region().height())) * rowStride_;
    }
    void beforeNextStrip() override {
        const SupportRectangle& strip = stripRectangle();
        std::fwrite(buffer(), 1, std::size_t(strip.height() * rowStride_), out_);
    }

private:
    std::FILE* out_;
};

bool decodeOurs(const fs::path& file, int32_t level, const fs::path& output) {
    try {
        FileStream stream;
        if (!stream.open(file.c_str(), "rb", nullptr))
            return false;
        MG2Image image(stream, 1);
        registerColorTransformers();
        std::unique_ptr<RegionDecoder> decoder = image.createRegionDecoder();
        std::FILE* out = std::fopen(output.c_str(), "wb");
        if (!decoder || !out)
            return false;
        const Dimensions size = image.dimensionsAtLevel(level);
        StripSinkScene scene(PixelLayout(PixelLayout::pixelInterleaved, ColorSpace(ColorSpace::rgb),
                                         SampleType::uint8),
                             out);
        scene.setRegionSize(size);
        scene.beginDecode();
        decoder->setLevel(level);
        decoder->setRegion(SupportRectangle(SupportPoint(0, 0, 0),
                                            SupportPoint(size.width() - 1, size.height() - 1, 0)));
        decoder->initialize();
        decoder->decode(scene);
        decoder->finish();
        scene.endDecode();
        return std::fclose(out) == 0;
    } catch (const Exception& e) {
        std::fprintf(stderr, "decode failed: %s\n", e.text() ? e.text() : "");
        return false;
    }
}

bool writeInputs(uint32_t side, const fs::path& sid, const fs::path& ppm) {
    std::vector<uint8_t> pixels = mg2test::photoLikePixels(side, side, 3, 1);
    {
        std::ofstream out(ppm, std::ios::binary);
        out << "P6\n" << side << ' ' << side << "\n255\n";
        out.write(reinterpret_cast<const char*>(pixels.data()), std::streamsize(pixels.size()));
        if (!out)
            return false;
    }
    mg2test::Mg2EncodeOptions options;
    options.levels = kLevels;
    options.step = 1.0f;
    options.keepPlanes = false;
    const mg2test::Mg2Encoded encoded = mg2test::encodeImage(pixels, side, side, 3, options);
    pixels = {};
    mg2test::saveFile(encoded.written, sid);
    return true;
}

double peerStartUp = 0;

void printRatios(const char* what, const pwbench::ChildMeasure& ours,
                 const pwbench::ChildMeasure& peer) {
    pwbench::printMeasure("ours", ours);
    pwbench::printMeasure("opj_decompress", peer);
    if (ours.ok && peer.ok)
        std::printf("  %s: time ours / OpenJPEG %.2f (%.2f against it less its start-up), peak "
                    "RSS ours / OpenJPEG %.3f\n",
                    what, ours.seconds / peer.seconds, ours.seconds / (peer.seconds - peerStartUp),
                    double(ours.peakKb) / double(peer.peakKb));
}

} // namespace

int main(int argc, char** argv) {
    const uint32_t side = argc > 1 ? uint32_t(std::strtoul(argv[1], nullptr, 10)) : 8192;
    const fs::path folder =
        fs::temp_directory_path() / ("pw_mg2_decode_bench_" + std::to_string(side));
    fs::create_directories(folder);
    const fs::path sid = folder / "image.sid", ppm = folder / "image.ppm",
                   j2k = folder / "image.j2k";
    const fs::path ourOutput = folder / "ours.rgb", peerOutput = folder / "opj.raw";
    if (!fs::exists(sid) || !fs::exists(ppm)) {
        std::printf("writing %u x %u RGB, %u levels into %s\n", side, side, kLevels,
                    folder.c_str());
        // In a child, so that this process stays small for the measures.
        if (!pwbench::measureInChild([&] { return writeInputs(side, sid, ppm); }).ok) {
            std::printf("  could not write the test files\n");
            return 1;
        }
    }
    if (!fs::exists(j2k)) {
        const auto made =
            pwbench::measureProgram({"opj_compress", "-i", ppm.string(), "-o", j2k.string(), "-I",
                                     "-n", std::to_string(kLevels + 1)},
                                    true);
        if (!made.ok)
            std::printf("  opj_compress failed or is not installed (libopenjp2-tools)\n");
    }
    std::printf("generation-2 file %.1f MB, JPEG 2000 file %.1f MB (another codec, another "
                "size: not the same work)\n",
                double(fs::file_size(sid)) / 1048576.0,
                fs::exists(j2k) ? double(fs::file_size(j2k)) / 1048576.0 : 0.0);
    const pwbench::OpjOverhead overhead = pwbench::measureOpjOverhead(folder.string(), 0);
    peerStartUp = overhead.startUp;
    pwbench::printOpjOverhead(overhead);

    for (int32_t level : {0, 3}) {
        std::vector<std::string> args = {
            "opj_decompress", "-threads", "1", "-i", j2k.string(), "-o", peerOutput.string()};
        if (level > 0) {
            args.push_back("-r");
            args.push_back(std::to_string(level));
        }
        const auto m = pwbench::medianMeasuresTakingTurns(
            {[&] {
                 return pwbench::measureInChild([&] { return decodeOurs(sid, level, ourOutput); });
             },
             [&] { return pwbench::measureProgram(args, true); }},
            3);
        std::printf("level %d (%u x %u), median of 3, output written to a file:\n", level,
                    (side + (1u << level) - 1) >> level, (side + (1u << level) - 1) >> level);
        printRatios(level == 0 ? "level 0" : "level 3", m[0], m[1]);
    }
    fs::remove(ourOutput);
    fs::remove(peerOutput);
    return 0;
}
