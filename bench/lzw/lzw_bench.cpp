// LZW encode and decode of 64 MB strips beside libtiff's own LZW, in the
// same run: MB/s of uncompressed data for both and our speed over theirs,
// for photograph-like content (smooth, noisy; LZW ratio below 2:1) and for
// document-like content (screenshots and diagrams; LZW ratio above 10:1),
// each with and without the predictor, and for random bytes.
//
//   lzw_bench [MEGABYTES [WORKLOAD]]
//
// WORKLOAD is one of "photo", "photo-predictor", "document",
// "document-predictor" or "random"; a smaller size and one workload suit a
// run under an instruction counter.
#include "libtiff_lzw.h"
#include "lzw_decoder.h"
#include "lzw_encoder.h"
#include "sample_images.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace lzwtest;

namespace {

constexpr uint32_t kWidth = 4096;
constexpr uint32_t kRowsPerStrip = 16;
constexpr int kRepeats = 5;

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
    double ours = 1e30;
    double theirs = 1e30;
};

// Best of kRepeats for each, the two taking turns so that a busy machine
// slows both alike.
Timing bestSeconds(const std::function<void()>& ours, const std::function<void()>& theirs) {
    auto seconds = [](const std::function<void()>& run) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        return took.count();
    };
    Timing t;
    for (int i = 0; i < kRepeats; ++i) {
        t.ours = std::min(t.ours, seconds(ours));
        t.theirs = std::min(t.theirs, seconds(theirs));
    }
    return t;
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

bool decodeOurs(const Workload& w, std::vector<std::vector<uint8_t>>& strips,
                std::vector<uint8_t>& image) {
    pxlzw::LzwDecoder decoder(w.layout.predictor ? 1 : 0);
    const int bitsPerPixel = w.layout.samples * 8;
    bool ok = true;
    for (uint32_t s = 0; s < w.strips(); ++s) {
        decoder.begin(static_cast<int>(w.layout.width), bitsPerPixel);
        decoder.setData(strips[s].data(), static_cast<int>(strips[s].size()));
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
    std::vector<uint8_t> strip(w.stripBytes());
    for (uint32_t s = 0; s < w.strips(); ++s) {
        // Older libtiff difference the caller's buffer; hand it a copy.
        std::copy_n(w.pixels.begin() + static_cast<ptrdiff_t>(s * w.stripBytes()), strip.size(),
                    strip.begin());
        TIFFWriteEncodedStrip(out.get(), s, strip.data(), static_cast<tmsize_t>(strip.size()));
    }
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
    std::printf("%-6s %-24s ours %8.1f MB/s   libtiff %8.1f MB/s   ours/libtiff %.2f\n", direction,
                w.name.c_str(), mb / t.ours, mb / t.theirs, t.theirs / t.ours);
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
           bestSeconds([&] { ours = encodeOurs(w); }, [&] { theirs = encodeLibtiff(w); }));
    report(
        "decode", w,
        bestSeconds([&] { decodeOurs(w, ours, image); }, [&] { decodeLibtiff(w, theirs, image); }));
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
    return 0;
}
