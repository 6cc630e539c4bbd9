#pragma once

#include <array>
#include <cstdint>

namespace Quillmark {

// Quantised integers to coefficients: a dead zone around 0, reconstruction
// 0.44 steps inside each interval, and for dithered bands the dither
// pattern (times the step) subtracted at the coefficient's place in its
// subband.
class MG2Dequantiser {
public:
    // ditherX and ditherY: the subband header's pattern offsets.
    MG2Dequantiser(bool dither, float step, uint8_t ditherX, uint8_t ditherY);

    // The coefficient of i, without dither.
    float value(int32_t i) const {
        if (i >= -tableReach && i <= tableReach)
            return table_[std::size_t(i + tableReach)];
        return compute(i);
    }

    // Dequantises width x height integers (row-major) of bands bands, the
    // first at subband column x and row y, into output (row stride in
    // samples; band b follows band b - 1 at planeStride samples). Throws
    // Exception (0x1000012) when dithering a block of other than one band.
    void apply(const int32_t* input, int32_t width, int32_t height, int32_t bands, int64_t x,
               int64_t y, float* output, int64_t rowStride, int64_t planeStride) const;

    bool dither() const { return dither_ != 0; }
    float step() const { return step_; }

private:
    static constexpr int32_t tableReach = 45;

    float compute(int32_t i) const;

    int32_t dither_;
    float step_;
    uint8_t ditherX_;
    uint8_t ditherY_;
    std::array<float, 2 * tableReach + 1> table_;
};

} // namespace Quillmark
