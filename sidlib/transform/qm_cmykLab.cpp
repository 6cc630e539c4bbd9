#include "qm_cmykLab.h"

#include "qm_cmykTables.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

namespace Quillmark {

namespace {

int32_t inkCode(int32_t value) {
    return std::clamp(value, 0, 255);
}

const uint16_t* gridPoint(int32_t c, int32_t m, int32_t y, int32_t k) {
    return cmykLabGrid[((c * cmykGridPoints + m) * cmykGridPoints + y) * cmykGridPoints + k];
}

constexpr double displayGamma = 0.45454545454545453;

int32_t directGammaCode(double limited) {
    return int32_t(std::pow(limited, displayGamma) * 255);
}

// thresholds[k - 1] is the least value in [0, 1] whose gamma code is at
// least k, found by bisection over the bit patterns of the doubles, which
// order non-negative values as the values themselves; the last entry lies
// above 1. The code of a value is then the count of thresholds at or below
// it: the same integer as the direct formula, without a power per sample.
std::array<uint64_t, 256> makeGammaThresholds() {
    std::array<uint64_t, 256> thresholds{};
    const uint64_t one = std::bit_cast<uint64_t>(1.0);
    for (int32_t k = 1; k <= 255; ++k) {
        uint64_t lo = 0;
        uint64_t hi = one;
        while (lo < hi) {
            const uint64_t mid = lo + (hi - lo) / 2;
            if (directGammaCode(std::bit_cast<double>(mid)) >= k)
                hi = mid;
            else
                lo = mid + 1;
        }
        thresholds[size_t(k - 1)] = lo;
    }
    thresholds[255] = std::bit_cast<uint64_t>(std::numeric_limits<double>::infinity());
    return thresholds;
}

// A search without data-dependent branches: decoded colours are noisy.
int32_t gammaCode(double linear) {
    static const std::array<uint64_t, 256> thresholds = makeGammaThresholds();
    // +0.0 for -0.0 and NaN as well, which clamp would keep.
    const double limited = linear > 0.0 ? std::min(linear, 1.0) : 0.0;
    const uint64_t bits = std::bit_cast<uint64_t>(limited);
    int32_t count = 0;
    for (int32_t step = 128; step > 0; step >>= 1)
        count += step * int32_t(thresholds[size_t(count + step - 1)] <= bits);
    return count;
}

// nearestTableIndex (255, labCodeTable, v) in closed form, for every v in
// 0..65535.
int32_t labCode(int32_t value) {
    return (value + 128) / 257;
}

} // namespace

int32_t nearestTableIndex(int32_t last, const uint16_t* table, int32_t value) {
    int32_t lo = 0;
    int32_t hi = last;
    if (hi <= lo)
        return lo;
    while (hi - lo != 1) {
        const int32_t mid = (hi + lo) / 2;
        if (table[mid] < value)
            lo = mid;
        else
            hi = mid;
    }
    return table[hi] - value < value - table[lo] ? hi : lo;
}

LabCode cmykToLab(int32_t c, int32_t m, int32_t y, int32_t k) {
    const int32_t curved[4] = {cmykCurveTable[inkCode(c)][0], cmykCurveTable[inkCode(m)][1],
                               cmykCurveTable[inkCode(y)][2], cmykCurveTable[inkCode(k)][3]};
    int32_t index[4];
    int64_t rest[4];
    for (int ink = 0; ink < 4; ++ink) {
        index[ink] = curved[ink] / cmykGridStep;
        rest[ink] = curved[ink] % cmykGridStep;
    }
    const auto [iC, iM, iY, iK] = index;
    const uint16_t* base = gridPoint(iC, iM, iY, iK);
    const uint16_t* nextY = gridPoint(iC, iM, iY + 1, iK);
    const uint16_t* nextK = gridPoint(iC, iM, iY, iK + 1);
    const uint16_t* nextM = gridPoint(iC, iM + 1, iY, iK);
    const uint16_t* nextC = gridPoint(iC + 1, iM, iY, iK);
    int32_t code[3];
    for (int j = 0; j < 3; ++j) {
        const int64_t p = base[j];
        const int64_t sum = rest[2] * (nextY[j] - p) + rest[3] * (nextK[j] - p) +
                            rest[1] * (nextM[j] - p) + rest[0] * (nextC[j] - p);
        const double value = std::clamp(double(p) + double(sum) / cmykGridStep, 0.0, 65535.0);
        code[j] = labCode(int32_t(value));
    }
    return {code[0], code[1], code[2]};
}

int32_t gammaCodeDirect(double linear) {
    return directGammaCode(linear > 0.0 ? std::min(linear, 1.0) : 0.0);
}

int32_t gammaCodeOf(double linear) {
    return gammaCode(linear);
}

RgbCode labToRgb(int32_t l, int32_t a, int32_t b) {
    const double as = double(a) - 128;
    const double bs = double(b) - 128;
    const double fy = (double(l) * 0.39215686274509803 + 16) * 0.008620689655172414;
    const double fx = as * 0.002 + fy;
    const double fz = fy - bs * 0.005;
    const double x = fx * fx * fx * 0.9505;
    const double yy = fy * fy * fy;
    const double z = fz * fz * fz * 1.0891;
    const double r = 3.5058 * x - 1.7397 * yy - 0.544 * z;
    const double g = -1.069 * x + 1.9778 * yy + 0.0352 * z;
    const double bl = 0.0563 * x - 0.197 * yy + 1.0501 * z;
    return {gammaCode(r), gammaCode(g), gammaCode(bl)};
}

} // namespace Quillmark
