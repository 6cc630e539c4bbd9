/*
 * Lets embedded generation-2 tiles decode into 8-bit or 16-bit buffers in the tile's own colour
 * space. Most blocks are passed on to the SceneBuffer import unchanged. Float blocks going into a
 * 16-bit scene are instead written here: either sample by sample through the source band map, or
 * converted from YIQ to RGB with the YiqToRgb coefficients. Each sample is rounded and clamped
 * into 0..65535.
 */
#include "mg2_tile_scene.h"

#include "qm_colorSpace.h"
#include "qm_yiqMatrix.h"

#include <algorithm>
#include <cstring>

namespace Quillmark {

namespace {

// A float sample rounded into 16 bits (not-a-number as the largest value,
// as the float transformers take it).
std::uint16_t word(double value) {
    // Because the test is negated, NaN fails "< 65535" and maps to 65535. Values of 65535 and
    // above clamp to 65535, those of 0 and below to 0, and 1.4 rounds to 1 while 1.5 rounds to 2.
    if (!(value < 65535.0))
        return 65535;
    if (value <= 0.0)
        return 0;
    return static_cast<std::uint16_t>(value + 0.5);
}

} // namespace

bool MG2TileScene::takes(const ColorSpace& space, unsigned bytesPerSample) {
    // Only 16-bit CMYK is refused; any 8-bit colour space and any other 16-bit one passes.
    return bytesPerSample != 2 || space.isNot(ColorSpace::cmyk);
}

void MG2TileScene::importSamples(const void* samples, const Dimensions& block,
                                 int64_t sourceRowStride, const PixelLayout& sourceLayout,
                                 const SupportPoint& position) {
    const bool yiqToRgb =
        sourceLayout.colorSpace().is(ColorSpace::yiq) && layout().colorSpace().is(ColorSpace::rgb);
    // Only float32 blocks going into uint16 scenes are handled here, and only when the colour
    // spaces match or go from YIQ to RGB; every other combination is left to the base import.
    if (layout().sampleType() != SampleType::uint16 ||
        sourceLayout.sampleType() != SampleType::float32 ||
        (!yiqToRgb && sourceLayout.colorSpace().code() != layout().colorSpace().code())) {
        SceneBuffer::importSamples(samples, block, sourceRowStride, sourceLayout, position);
        return;
    }
    // Only the part of the block inside the region is written.
    const int64_t x = int64_t(position.x) + stripRectangle().x0();
    const int64_t y = int64_t(position.y) + stripRectangle().y0();
    if (x < 0 || y < 0 || x >= region().width() || y >= region().height())
        return;
    // The block is clipped to the region's right and bottom edges. For example, a region 100 wide
    // with x = 90 and a block 16 wide gives 10 columns.
    const int64_t width = std::min<int64_t>(block.width(), region().width() - x);
    const int64_t height = std::min<int64_t>(block.height(), region().height() - y);
    const auto bands = static_cast<std::size_t>(layout().bandCount());
    const std::vector<int32_t>& map = sourceLayout.bandMap();
    // A band map with too few entries (3 for YIQ, else one per scene band) falls back to the base
    // import instead of being read past its end.
    if (map.size() < (yiqToRgb ? 3 : bands)) {
        SceneBuffer::importSamples(samples, block, sourceRowStride, sourceLayout, position);
        return;
    }
    // Interleaved source rows advance a whole pixel of floats per column; any other organisation
    // advances one float.
    const ptrdiff_t step =
        sourceLayout.organisation() == PixelLayout::pixelInterleaved ? sourceLayout.bandCount() : 1;
    for (int64_t r = 0; r < height; ++r) {
        const auto* in = reinterpret_cast<const float*>(static_cast<const std::uint8_t*>(samples) +
                                                        r * sourceRowStride);
        std::uint8_t* pixel = pixelAddress(x, y + r);
        // Destination pixels are bands * 2 bytes apart. Samples are copied in with memcpy in
        // native byte order, so the address need not be 2-byte aligned. For YIQ input only bands 0
        // to 2 are written.
        for (int64_t c = 0; c < width; ++c, in += step, pixel += bands * 2) {
            const auto put = [pixel](std::size_t band, double value) {
                const std::uint16_t sample = word(value);
                std::memcpy(pixel + 2 * band, &sample, 2);
            };
            if (yiqToRgb) {
                using namespace YiqToRgb;
                const double luma = in[map[0]], i = in[map[1]], q = in[map[2]];
                put(0, luma + m1 * i + m2 * q);
                put(1, luma + m3 * i + m4 * q);
                put(2, luma + m5 * i + m6 * q);
            } else {
                for (std::size_t b = 0; b < bands; ++b)
                    put(b, in[map[b]]);
            }
        }
    }
}

} // namespace Quillmark
