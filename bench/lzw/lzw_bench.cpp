// LZW encode and decode of 64 MB strips beside libtiff's own LZW, in the
// same run: MB/s of uncompressed data for both and our time over theirs
// (medians of runs taking turns), for photograph-like content (smooth,
// noisy; LZW ratio below 2:1) and for document-like content (screenshots and
// diagrams; LZW ratio above 10:1), each with and without the predictor, and
// for random bytes. Both sides do the same work: each encodes from the
// pixels as they are (libtiff differences a copy of its own with the
// predictor, ours a row buffer) into memory, and each decodes from a copy of
// every compressed strip (libtiff reads the strip into its buffer; ours
// copies it first, as the imaging layer does when it reads a strip).
//
// Then the whole path: an SIDE x SIDE RGB LZW TIFF file (photo-like, with
// and without the predictor, strips of libtiff's default size) decoded into
// an uncompressed TIFF by the imaging layer with the decoder module, in a
// forked child, beside tiffcp -c none, whose start-up (measured apart) is
// taken out of its time.
//
//   lzw_bench [MEGABYTES [WORKLOAD [SIDE]]]
//
// WORKLOAD is one of "photo", "photo-predictor", "document",
// "document-predictor", "random", "file" or "file-predictor" (the whole
// path only); a smaller size and one workload suit a run under an
// instruction counter. SIDE is 8192 unless given.
#include "child_measure.h"
#include "libtiff_lzw.h"
#include "lzw_decoder.h"
#include "lzw_encoder.h"
#include "px80.h"
#include "rgb_tiff.h"
#include "sample_images.h"
#include "taking_turns.h"
#include "temp_folder.h"
#include "time_ratio.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace lzwtest;

namespace {

constexpr uint32_t kWidth = 4096;
constexpr uint32_t kRowsPerStrip = 16;
constexpr int kRuns = 7;

struct Closer {
    void operator()(TIFF* t) const { TIFFClose(t); }
};

struct Workload {
    std::string name;
    StripLayout layout; // layout.rows: rows of the whole image
    std::vector<uint8_t> pixels;
    size_t rowBytes() const { return size_t{layout.width} * layout.samples; }
    size_t stripBytes() const { return rowBytes() * kRowsPerStrip; }
    uint32_t strips() const { return layout.rows / kRowsPerStrip; }
};

struct Timing {
    double ours = 0;
    double theirs = 0;
};

// Medians of kRuns for each, the two taking turns so that a busy machine
// slows both alike.
Timing medianSeconds(const std::function<void()>& ours, const std::function<void()>& theirs) {
    const std::vector<double> m = pwbench::medianSecondsTakingTurns({ours, theirs}, kRuns);
    return {m[0], m[1]};
}

// Our strips, row by row as the host calls the codec.
std::vector<std::vector<uint8_t>> encodeOurs(const Workload& w) {
    pxlzw::LzwEncoder encoder(w.layout.predictor ? 1 : 0);
    std::vector<std::vector<uint8_t>> strips(w.strips());
    const int bitsPerPixel = w.layout.samples * 8;
    std::vector<uint8_t> buffer(
        static_cast<size_t>(encoder.maxOutputSize(static_cast<int>(w.stripBytes()))));
    for (uint32_t s = 0; s < w.strips(); ++s) {
        encoder.begin(static_cast<int>(w.layout.width), bitsPerPixel);
        encoder.setData(buffer.data(), static_cast<int>(buffer.size()));
        const uint8_t* row = w.pixels.data() + s * w.stripBytes();
        for (uint32_t r = 0; r < kRowsPerStrip; ++r, row += w.rowBytes())
            encoder.processRow(const_cast<uint8_t*>(row));
        const int left = encoder.end();
        strips[s].assign(buffer.begin(), buffer.end() - left);
    }
    return strips;
}

bool decodeOurs(const Workload& w, const std::vector<std::vector<uint8_t>>& strips,
                std::vector<uint8_t>& image) {
    pxlzw::LzwDecoder decoder(w.layout.predictor ? 1 : 0);
    const int bitsPerPixel = w.layout.samples * 8;
    bool ok = true;
    std::vector<uint8_t> raw;
    for (uint32_t s = 0; s < w.strips(); ++s) {
        raw.assign(strips[s].begin(), strips[s].end());
        decoder.begin(static_cast<int>(w.layout.width), bitsPerPixel);
        decoder.setData(raw.data(), static_cast<int>(raw.size()));
        uint8_t* row = image.data() + s * w.stripBytes();
        for (uint32_t r = 0; r < kRowsPerStrip; ++r, row += w.rowBytes())
            ok = decoder.processRow(row) && ok;
    }
    return ok;
}

MemoryTiff encodeLibtiff(const Workload& w) {
    MemoryTiff file;
    file.bytes_.reserve(w.pixels.size() * 3 / 2);
    std::unique_ptr<TIFF, Closer> out(file.open("w"));
    setLzwTags(out.get(), w.layout, w.layout.rows, kRowsPerStrip);
    // libtiff 4 differences a working copy of its own, leaving the
    // caller's pixels as they are.
    for (uint32_t s = 0; s < w.strips(); ++s)
        TIFFWriteEncodedStrip(out.get(), s,
                              const_cast<uint8_t*>(w.pixels.data() + s * w.stripBytes()),
                              static_cast<tmsize_t>(w.stripBytes()));
    return file;
}

bool decodeLibtiff(const Workload& w, MemoryTiff& file, std::vector<uint8_t>& image) {
    std::unique_ptr<TIFF, Closer> in(file.open("r"));
    bool ok = in != nullptr;
    for (uint32_t s = 0; ok && s < w.strips(); ++s)
        ok = TIFFReadEncodedStrip(in.get(), s, image.data() + s * w.stripBytes(),
                                  static_cast<tmsize_t>(w.stripBytes())) ==
             static_cast<tmsize_t>(w.stripBytes());
    return ok;
}

void report(const char* direction, const Workload& w, Timing t) {
    const double mb = static_cast<double>(w.pixels.size()) / (1 << 20);
    std::printf("%-6s %-24s ours %8.1f MB/s   libtiff %8.1f MB/s   time ours / libtiff %.2f\n",
                direction, w.name.c_str(), mb / t.ours, mb / t.theirs, t.ours / t.theirs);
}

void run(const Workload& w) {
    // Byte-identical output is part of the claim; check it outside the clock.
    std::vector<std::vector<uint8_t>> ours = encodeOurs(w);
    MemoryTiff theirs = encodeLibtiff(w);
    size_t compressed = 0;
    bool identical = true;
    {
        std::unique_ptr<TIFF, Closer> in(theirs.open("r"));
        for (uint32_t s = 0; s < w.strips(); ++s) {
            const size_t size = TIFFGetStrileByteCount(in.get(), s);
            std::vector<uint8_t> raw(size);
            TIFFReadRawStrip(in.get(), s, raw.data(), static_cast<tmsize_t>(size));
            identical = identical && raw == ours[s];
            compressed += ours[s].size();
        }
    }
    std::vector<uint8_t> image(w.pixels.size());
    const bool decodedOk = decodeOurs(w, ours, image) && image == w.pixels;
    std::printf("%s: %zu MB -> %.1f%% (ratio %.1f:1), strips identical to libtiff's: %s, round "
                "trip: %s\n",
                w.name.c_str(), w.pixels.size() >> 20, 100.0 * compressed / w.pixels.size(),
                double(w.pixels.size()) / compressed, identical ? "yes" : "NO",
                decodedOk ? "ok" : "FAILED");

    report("encode", w,
           medianSeconds([&] { ours = encodeOurs(w); }, [&] { theirs = encodeLibtiff(w); }));
    report("decode", w,
           medianSeconds([&] { decodeOurs(w, ours, image); },
                         [&] { decodeLibtiff(w, theirs, image); }));
}

// A photo-like RGB LZW file of side x side, in strips of libtiff's default
// size, as most writers leave them.
bool writeLzwFile(const std::string& path, uint32_t side, bool predictor) {
    const std::vector<uint8_t> pixels = imageLikeBytes(side, side, 3, 7);
    return pwbench::writeRgbTiff(path, side,
                                 [&](uint32_t y, uint8_t* row) {
                                     std::memcpy(row, &pixels[size_t(y) * side * 3],
                                                 size_t(side) * 3);
                                 },
                                 {COMPRESSION_LZW, uint16_t(predictor ? 2 : 1), 0});
}

// What the utility program does to read the file: the imaging layer with
// the decoder module, writing uncompressed strips.
bool decodeWithPx80(const std::string& in, const std::string& out) {
    pxSetModuleFolder(PW_PLUGIN_DIR);
    pxEnter(0x800000, 0, 1);
    PxModule* module = pxRep->loadModule("pxlzwdec80", 1);
    int result = 0;
    if (module) {
        PxFileDesc input(in.c_str(), nullptr, 0);
        PxFileDesc output(out.c_str(), "TIFF", 1);
        if (input.isValid() && output.isValid() && output.setEncoding("UNCOMPRESSED"))
            result = output.write(input.getFilter(pxSizeFull), 0);
        pxRep->unloadModule(module);
    }
    pxRep->leave();
    return result == 1;
}

void runWholeFile(uint32_t side, bool predictor, double tiffcpStartUp) {
    const TempFolder folder("lzwbench", "/tmp");
    const std::string in = folder.path("in.tif"), ours = folder.path("ours.tif"),
                      theirs = folder.path("tiffcp.tif");
    if (!writeLzwFile(in, side, predictor)) {
        std::printf("whole file: cannot write %s\n", in.c_str());
        return;
    }
    const std::vector<pwbench::ChildMeasure> m = pwbench::medianMeasuresTakingTurns(
        {[&] { return pwbench::measureInChild([&] { return decodeWithPx80(in, ours); }); },
         [&] {
             return pwbench::measureProgram({"tiffcp", "-m", "0", "-c", "none", in, theirs}, true);
         }},
        kRuns);
    std::printf("file %u x %u RGB%s, %.1f MB LZW -> uncompressed TIFF, median of %d\n", side, side,
                predictor ? ", predictor" : "", double(std::filesystem::file_size(in)) / 1e6,
                kRuns);
    pwbench::printMeasure("ours (imaging layer, module)", m[0]);
    pwbench::printMeasure("tiffcp -c none", m[1]);
    if (m[0].ok && m[1].ok)
        pwbench::printTimeRatio("tiffcp", m[0].seconds, pwbench::lessStartUp(m[1], tiffcpStartUp),
                                "its start-up taken out; ours a forked child");
}

} // namespace

int main(int argc, char** argv) {
    unsigned megabytes = 64;
    if (argc > 1) {
        const char* end = argv[1] + std::strlen(argv[1]);
        const auto parsed = std::from_chars(argv[1], end, megabytes);
        if (parsed.ec != std::errc() || parsed.ptr != end || megabytes == 0 || megabytes > 1024) {
            std::fprintf(stderr, "usage: lzw_bench [MEGABYTES [photo|photo-predictor|document|"
                                 "document-predictor|random]]\n");
            return 2;
        }
    }
    const std::string only = argc > 2 ? argv[2] : "";
    const uint32_t side = argc > 3 ? uint32_t(std::strtoul(argv[3], nullptr, 10)) : 8192;
    std::printf("%s\n", pwbench::kRatioDirection);
    const uint32_t rows = uint32_t{megabytes << 20} / (kWidth * 3) / kRowsPerStrip * kRowsPerStrip;
    const StripLayout rgb{kWidth, rows, 3, 8, false};
    StripLayout predicted = rgb;
    predicted.predictor = true;
    auto wanted = [&](const char* name) { return only.empty() || only == name; };
    if (wanted("photo") || wanted("photo-predictor")) {
        const std::vector<uint8_t> photo = imageLikeBytes(kWidth, rows, 3, 1);
        if (wanted("photo"))
            run({"photo RGB", rgb, photo});
        if (wanted("photo-predictor"))
            run({"photo RGB, predictor", predicted, photo});
    }
    if (wanted("document") || wanted("document-predictor")) {
        const std::vector<uint8_t> document = documentLikeBytes(kWidth, rows, 3, 3);
        if (wanted("document"))
            run({"document RGB", rgb, document});
        if (wanted("document-predictor"))
            run({"document RGB, predictor", predicted, document});
    }
    if (wanted("random"))
        run({"random", rgb, randomBytes(size_t{kWidth} * rows * 3, 2)});
    if (side > 0 && (wanted("file") || wanted("file-predictor"))) {
        const double startUp = pwbench::medianStartUp({"tiffcp"});
        std::printf("tiffcp start-up alone %.3f s\n", startUp);
        if (wanted("file"))
            runWholeFile(side, false, startUp);
        if (wanted("file-predictor"))
            runWholeFile(side, true, startUp);
    }
    return 0;
}
