/*
 * Turns quantised integers into float coefficients. The constructor fills a table for indices -45
 * to 45 through compute, so value is usually a lookup. Apply writes each band's rows with value
 * and then, for a dithered single band, subtracts the step-scaled pattern.
 */
#include "mg2_dequantiser.h"

#include "mg2_dither_pattern.h"
#include "qm_exception.h"
#include "qm_messageCatalogue.h"

namespace Quillmark {
namespace {

constexpr float reconstruction = 0.44f;
constexpr MessageCode ditherBandCount = 0x1000012;

} // namespace

MG2Dequantiser::MG2Dequantiser(bool dither, float step, uint8_t ditherX, uint8_t ditherY)
    : dither_(dither ? 1 : 0), step_(step), ditherX_(ditherX), ditherY_(ditherY) {
    for (int32_t i = -tableReach; i <= tableReach; ++i)
        table_[std::size_t(i + tableReach)] = compute(i);
}

float MG2Dequantiser::compute(int32_t i) const {
    if (step_ == 0.0f || i == 0)
        return 0.0f;
    const float half = step_ / 2.0f;
    // With step 2, i = 1 gives 1 + 0.56 x 2 = 2.12 and i = -1 gives -2.12, symmetric about zero.
    if (i > 0)
        return half + (float(i) - reconstruction) * step_;
    return (float(i) + reconstruction) * step_ - half;
}

void MG2Dequantiser::apply(const int32_t* input, int32_t width, int32_t height, int32_t bands,
                           int64_t x, int64_t y, float* output, int64_t rowStride,
                           int64_t planeStride) const {
    // A zero step gives all-zero coefficients, so dithering is skipped.
    const bool dithered = dither_ != 0 && step_ != 0.0f;
    if (dithered && bands != 1)
        throw Exception(lookupMessage(ditherBandCount));
    const float* pattern = mg2DitherPattern();
    for (int32_t b = 0; b < bands; ++b) {
        for (int32_t r = 0; r < height; ++r) {
            const int32_t* in = input + (int64_t(b) * height + r) * width;
            float* out = output + b * planeStride + r * rowStride;
            for (int32_t c = 0; c < width; ++c)
                out[c] = value(in[c]);
            if (!dithered)
                continue;
            // Wraps the subband row into the 128-row pattern: y 130, r 0 and ditherY 1 give
            // pattern row 3.
            const float* patternRow =
                pattern +
                std::size_t((y + r + ditherY_) % int64_t(kMG2DitherSide)) * kMG2DitherSide;
            for (int32_t c = 0; c < width; ++c)
                out[c] -=
                    step_ * patternRow[std::size_t((x + c + ditherX_) % int64_t(kMG2DitherSide))];
        }
    }
}

} // namespace Quillmark
