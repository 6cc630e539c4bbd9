// Throughput of the colour transformers in the same run, sides taking
// turns, medians: each conversion as the decoders use it (its row routine
// where it has one), the same member walking pixel by pixel (the general
// path), and memcpy of the same source bytes; the output bytes of the first
// two are compared:
//  (a) float band-separated YIQ planes to 4-band 8-bit RGB (generation-2
//      decode output into a reader's tile),
//  (b) 8-bit RGB to 8-bit RGB (the default conversion, as generation-3
//      decodes fill a scene), (c) the same into 4-band RGB (a reader's
//      tile), (d) with a source window (a fixed 8-bit map);
//  (e) 8-bit CMYK to RGB through CIE Lab on noise, where every pixel is a
//      new colour, and (f) on map-like content, where colours repeat, both
//      beside littleCMS as well.
//
//   transform_bench [megapixels]     (default 4)

#include "taking_turns.h"
#include "time_ratio.h"

#include "qm_cmykTables.h"
#include "qm_colorConversions.h"
#include "qm_colorTransformerMember.h"
#include "qm_colorTransformerRegistry.h"

#ifdef PW_HAVE_LCMS2
#include <lcms2.h>
#endif

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

using namespace Quillmark;

namespace {

constexpr int32_t width = 2048;
constexpr int runs = 7;

double megapixelsPerSecond(int64_t pixels, double seconds) {
    return double(pixels) / 1e6 / seconds;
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

struct Buffers {
    const void* source;
    int64_t sourceStride;
    PixelLayout sourceLayout;
    size_t sourceBytes;
    int64_t destinationStride;
    PixelLayout destinationLayout;
    size_t destinationBytes;
};

std::unique_ptr<ColorTransformer> transformer(const PixelLayout& destination,
                                              const PixelLayout& source) {
    auto t = findColorTransformer(destination, source);
    if (!t) {
        std::fputs("transform_bench: no transformer\n", stderr);
        std::exit(1);
    }
    return t;
}

// The registry's transformer (as the scene buffer uses it), the same
// conversion walking pixel by pixel and memcpy, taking turns.
template <typename Pair>
void rowsBesidePixelWalk(const char* what, int32_t height, const Buffers& b,
                         float sourceWindow = FLT_MAX) {
    const int64_t pixels = int64_t(width) * height;
    const Dimensions size(width, height);
    std::vector<uint8_t> rows(b.destinationBytes), walked(b.destinationBytes), copy(b.sourceBytes);
    auto ours = transformer(b.destinationLayout, b.sourceLayout);
    ColorTransformerMember<Pair> general;
    for (ColorTransformer* t : {ours.get(), static_cast<ColorTransformer*>(&general)}) {
        t->setSource(b.source, size, b.sourceStride, b.sourceLayout);
        t->setDestination(t == ours.get() ? rows.data() : walked.data(), size, b.destinationStride,
                          b.destinationLayout);
        t->setSourceWindow(sourceWindow);
    }
    const std::vector<double> seconds = pwbench::medianSecondsTakingTurns(
        {[&] { ours->transform(); }, [&] { general.transformEachPixel(); },
         [&] { std::memcpy(copy.data(), b.source, b.sourceBytes); }},
        runs);
    std::printf("  %-40s %9.1f %11.1f %9.1f   %9.2f  %s\n", what,
                megapixelsPerSecond(pixels, seconds[0]), megapixelsPerSecond(pixels, seconds[1]),
                megapixelsPerSecond(pixels, seconds[2]), seconds[0] / seconds[1],
                rows == walked ? "yes" : "NO");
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
    rowsBesidePixelWalk<YiqToRgbPair<float>>("(a) float YIQ planes -> 4-band RGB", height,
                                             {planes.data(), width * 4, source, planes.size() * 4,
                                              width * 4, destination, size_t(pixels) * 4});
}

void rgbToRgb(int32_t height) {
    const int64_t pixels = int64_t(width) * height;
    const std::vector<uint8_t> source = noise(size_t(pixels) * 3);
    const PixelLayout rgb;
    PixelLayout rgbx = rgb;
    rgbx.setBandCount(4);
    const Buffers same{source.data(), width * 3, rgb, source.size(), width * 3, rgb, source.size()};
    rowsBesidePixelWalk<DefaultPair<uint8_t>>("(b) 8-bit RGB -> RGB (default)", height, same);
    rowsBesidePixelWalk<DefaultPair<uint8_t>>(
        "(c) 8-bit RGB -> 4-band RGB", height,
        {source.data(), width * 3, rgb, source.size(), width * 4, rgbx, size_t(pixels) * 4});
    rowsBesidePixelWalk<DefaultPair<uint8_t>>("(d) 8-bit RGB -> RGB, source window 100", height,
                                              same, 100);
}

// Speeds of ours and a peer, and our time over the peer's.
void report(const char* what, double ours, const char* peer, double theirs) {
    std::printf("  %-40s %9.1f Mpx/s   %-10s %9.1f Mpx/s   time ours / %s %.2f\n", what, ours, peer,
                theirs, peer, theirs / ours);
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
    std::vector<uint8_t> out(size_t(pixels) * 3), copy(source.size());
    const PixelLayout cmyk(PixelLayout::pixelInterleaved, ColorSpace(ColorSpace::cmyk),
                           SampleType::uint8);
    const PixelLayout rgb;
    auto t = transformer(rgb, cmyk);
    t->setSource(source.data(), Dimensions(width, height), width * 4, cmyk);
    t->setDestination(out.data(), Dimensions(width, height), width * 3, rgb);
    std::vector<std::function<void()>> sides = {
        [&] { t->transform(); }, [&] { std::memcpy(copy.data(), source.data(), source.size()); }};
#ifdef PW_HAVE_LCMS2
    cmsHTRANSFORM peer = littleCmsCmykToRgb();
    if (peer)
        sides.push_back(
            [&] { cmsDoTransform(peer, source.data(), out.data(), cmsUInt32Number(pixels)); });
#endif
    const std::vector<double> seconds = pwbench::medianSecondsTakingTurns(sides, runs);
    report(what, megapixelsPerSecond(pixels, seconds[0]), "memcpy",
           megapixelsPerSecond(pixels, seconds[1]));
#ifdef PW_HAVE_LCMS2
    if (peer) {
        report("", megapixelsPerSecond(pixels, seconds[0]), "littleCMS",
               megapixelsPerSecond(pixels, seconds[2]));
        cmsDeleteTransform(peer);
    } else {
        std::puts("      littleCMS: transform not available");
    }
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
    std::printf("colour transformers, %d x %d pixels, median of %d runs taking turns\n", width,
                height, runs);
    std::printf("  %s (time ours / pixel walk: the column \"ours/walk\")\n",
                pwbench::kRatioDirection);
    std::printf("  %-40s %9s %11s %9s   %6s %s\n", "Mpx/s", "ours", "pixel walk", "memcpy",
                "ours/walk", "same bytes");
    yiqPlanesToRgbx(height);
    rgbToRgb(height);
    cmykToRgb("(e) 8-bit CMYK -> RGB through Lab, noise", noise(size_t(width) * height * 4),
              height);
    cmykToRgb("(f) 8-bit CMYK -> RGB through Lab, map-like", mapLikeCmyk(height), height);
    return 0;
}
