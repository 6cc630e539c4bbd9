// Throughput of the colour transformers, each beside memcpy of the same
// source bytes from the same run (and littleCMS for CMYK to RGB):
//  (a) float band-separated YIQ planes to 4-band 8-bit RGB (generation-2
//      decode output into a reader's tile),
//  (b) 8-bit RGB to 8-bit RGB (the default conversion),
//  (c) 8-bit CMYK to RGB through CIE Lab on noise, where every pixel is a
//      new colour, and (d) on map-like content, where colours repeat.
//
//   transform_bench [megapixels]     (default 4)

#include "qm_cmykTables.h"
#include "qm_colorTransformerRegistry.h"

#ifdef PW_HAVE_LCMS2
#include <lcms2.h>
#endif

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

using namespace Quillmark;

namespace {

constexpr int32_t width = 2048;
constexpr int repeats = 5;

// Best of a few runs, in megapixels per second.
double megapixelsPerSecond(int64_t pixels, const std::function<void()>& run) {
    double best = 0;
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
        best = std::max(best, double(pixels) / 1e6 / seconds.count());
    }
    return best;
}

std::vector<uint8_t> noise(size_t bytes) {
    std::vector<uint8_t> data(bytes);
    uint32_t state = 12345;
    for (uint8_t& b : data) {
        state = state * 1664525u + 1013904223u;
        b = uint8_t(state >> 24);
    }
    return data;
}

void report(const char* what, double ours, const char* peer, double theirs) {
    std::printf("  %-44s %9.1f Mpx/s   %-10s %9.1f Mpx/s\n", what, ours, peer, theirs);
}

void memcpyPeer(const char* what, int64_t pixels, const void* source, size_t bytes,
                const std::function<void()>& ours) {
    std::vector<uint8_t> copy(bytes);
    const double copied =
        megapixelsPerSecond(pixels, [&] { std::memcpy(copy.data(), source, bytes); });
    report(what, megapixelsPerSecond(pixels, ours), "memcpy", copied);
}

std::unique_ptr<ColorTransformer> transformer(const PixelLayout& destination,
                                              const PixelLayout& source) {
    auto t = findColorTransformer(destination, source);
    if (!t) {
        std::fputs("transform_bench: no transformer\n", stderr);
        std::exit(1);
    }
    return t;
}

void yiqPlanesToRgbx(int32_t height) {
    const int64_t pixels = int64_t(width) * height;
    std::vector<float> planes(size_t(pixels) * 3);
    const std::vector<uint8_t> bytes = noise(planes.size());
    for (size_t i = 0; i < planes.size(); ++i)
        planes[i] = i < size_t(pixels) ? bytes[i] : (float(bytes[i]) - 128) / 4;
    PixelLayout source(PixelLayout::bandSeparated, ColorSpace(ColorSpace::yiq),
                       SampleType::float32);
    source.setBitsPerSample(8);
    const int32_t offsets[] = {0, int32_t(pixels), int32_t(2 * pixels)};
    source.setBandMap(offsets);
    PixelLayout destination(PixelLayout::pixelInterleaved, ColorSpace(ColorSpace::rgb),
                            SampleType::uint8);
    destination.setBandCount(4);
    std::vector<uint8_t> out(size_t(pixels) * 4);
    auto t = transformer(destination, source);
    t->setSource(planes.data(), Dimensions(width, height), width * 4, source);
    t->setDestination(out.data(), Dimensions(width, height), width * 4, destination);
    memcpyPeer("(a) float YIQ planes -> 4-band RGB", pixels, planes.data(), planes.size() * 4,
               [&] { t->transform(); });
}

void rgbToRgb(int32_t height) {
    const int64_t pixels = int64_t(width) * height;
    const std::vector<uint8_t> source = noise(size_t(pixels) * 3);
    std::vector<uint8_t> out(source.size());
    const PixelLayout rgb;
    auto t = transformer(rgb, rgb);
    t->setSource(source.data(), Dimensions(width, height), width * 3, rgb);
    t->setDestination(out.data(), Dimensions(width, height), width * 3, rgb);
    memcpyPeer("(b) 8-bit RGB -> RGB (default)", pixels, source.data(), source.size(),
               [&] { t->transform(); });
}

#ifdef PW_HAVE_LCMS2
// A CMYK input profile built from the library's own characterisation.
cmsHTRANSFORM littleCmsCmykToRgb() {
    cmsHPROFILE cmyk = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(cmyk, 2.1);
    cmsSetDeviceClass(cmyk, cmsSigInputClass);
    cmsSetColorSpace(cmyk, cmsSigCmykData);
    cmsSetPCS(cmyk, cmsSigLabData);
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 3);
    cmsToneCurve* curves[4];
    for (int ink = 0; ink < 4; ++ink) {
        uint16_t column[256];
        for (int row = 0; row < 256; ++row)
            column[row] = cmykCurveTable[row][ink];
        curves[ink] = cmsBuildTabulatedToneCurve16(nullptr, 256, column);
    }
    std::vector<uint16_t> grid;
    for (int c = 0; c < 6; ++c)
        for (int m = 0; m < 6; ++m)
            for (int y = 0; y < 6; ++y)
                for (int k = 0; k < 6; ++k)
                    grid.insert(grid.end(), cmykLabGrid[((c * 7 + m) * 7 + y) * 7 + k],
                                cmykLabGrid[((c * 7 + m) * 7 + y) * 7 + k] + 3);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, curves));
    cmsPipelineInsertStage(pipeline, cmsAT_END,
                           cmsStageAllocCLut16bit(nullptr, 6, 4, 3, grid.data()));
    cmsWriteTag(cmyk, cmsSigAToB0Tag, pipeline);
    cmsWriteTag(cmyk, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipelineFree(pipeline);
    cmsFreeToneCurveTriple(curves);
    cmsFreeToneCurve(curves[3]);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform =
        cmsCreateTransform(cmyk, TYPE_CMYK_8, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    cmsCloseProfile(cmyk);
    cmsCloseProfile(srgb);
    return transform;
}
#endif

// Map-like CMYK: flat patches of 16 x 16 pixels, wide bands and a black
// line every 97 columns, so that colours repeat as in scanned maps.
std::vector<uint8_t> mapLikeCmyk(int32_t height) {
    std::vector<uint8_t> data(size_t(width) * size_t(height) * 4);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = &data[(size_t(y) * width + size_t(x)) * 4];
            p[0] = uint8_t(x / 16 * 7);
            p[1] = uint8_t(y / 16 * 11);
            p[2] = uint8_t((x + y) / 64 * 29);
            p[3] = x % 97 == 0 ? 255 : 0;
        }
    return data;
}

void cmykToRgb(const char* what, const std::vector<uint8_t>& source, int32_t height) {
    const int64_t pixels = int64_t(width) * height;
    std::vector<uint8_t> out(size_t(pixels) * 3);
    const PixelLayout cmyk(PixelLayout::pixelInterleaved, ColorSpace(ColorSpace::cmyk),
                           SampleType::uint8);
    const PixelLayout rgb;
    auto t = transformer(rgb, cmyk);
    t->setSource(source.data(), Dimensions(width, height), width * 4, cmyk);
    t->setDestination(out.data(), Dimensions(width, height), width * 3, rgb);
    memcpyPeer(what, pixels, source.data(), source.size(), [&] { t->transform(); });
#ifdef PW_HAVE_LCMS2
    cmsHTRANSFORM peer = littleCmsCmykToRgb();
    if (!peer) {
        std::puts("      littleCMS: transform not available");
        return;
    }
    const double theirs = megapixelsPerSecond(
        pixels, [&] { cmsDoTransform(peer, source.data(), out.data(), cmsUInt32Number(pixels)); });
    report("", megapixelsPerSecond(pixels, [&] { t->transform(); }), "littleCMS", theirs);
    cmsDeleteTransform(peer);
#else
    std::puts("      littleCMS: not installed (liblcms2-dev)");
#endif
}

} // namespace

int main(int argc, char** argv) {
    int megapixels = 4;
    if (argc > 1) {
        const std::string_view text(argv[1]);
        if (std::from_chars(text.data(), text.data() + text.size(), megapixels).ec != std::errc() ||
            megapixels < 1 || megapixels > 256) {
            std::fputs("usage: transform_bench [megapixels 1..256]\n", stderr);
            return 2;
        }
    }
    const int32_t height = int32_t(int64_t(megapixels) * 1000000 / width);
    registerColorTransformers();
    std::printf("colour transformers, %d x %d pixels, best of %d\n", width, height, repeats);
    yiqPlanesToRgbx(height);
    rgbToRgb(height);
    cmykToRgb("(c) 8-bit CMYK -> RGB through Lab, noise", noise(size_t(width) * height * 4),
              height);
    cmykToRgb("(d) 8-bit CMYK -> RGB through Lab, map-like", mapLikeCmyk(height), height);
    return 0;
}
