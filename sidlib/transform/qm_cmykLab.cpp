#include "qm_cmykLab.h"

#include "qm_cmykTables.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

namespace Quillmark {

namespace {

int32_t inkCode(int32_t value) {
    return std::clamp(value, 0, 255);
}

// Each ink's curved value split by the grid step: the grid offset of its
// cell's lower corner along the ink's axis and the remainder.
struct InkCell {
    int32_t offset;
    int32_t rest;
};

struct InkCells {
    // Grid entries between neighbours along each axis, C slowest.
    static constexpr int32_t stride[4] = {cmykGridPoints * cmykGridPoints * cmykGridPoints,
                                          cmykGridPoints* cmykGridPoints, cmykGridPoints, 1};

    InkCells() {
        for (int32_t v = 0; v < 256; ++v)
            for (int ink = 0; ink < 4; ++ink) {
                const int32_t curved = cmykCurveTable[v][ink];
                cells[ink][size_t(v)] = {curved / cmykGridStep * stride[ink],
                                         curved % cmykGridStep};
            }
    }

    std::array<InkCell, 256> cells[4];
};

constexpr double displayGamma = 0.45454545454545453;

int32_t directGammaCode(double limited) {
    return int32_t(std::pow(limited, displayGamma) * 255);
}

// thresholds[k - 1] is the least value in [0, 1] whose gamma code is at
// least k, found by bisection over the bit patterns of the doubles, which
// order non-negative values as the values themselves; the last entry lies
// above 1. The code of a value is then the count of thresholds at or below
// it: the same integer as the direct formula, without a power per sample.
//
// The count is looked up by the value's exponent and top mantissa bits:
// each bucket of bit patterns starts with the count at its lowest value
// and, being narrower than any step of the curve, holds at most one more
// threshold, which one comparison adds.
class GammaCodes {
public:
    GammaCodes() {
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
            thresholds_[size_t(k - 1)] = lo;
        }
        thresholds_[255] = std::bit_cast<uint64_t>(std::numeric_limits<double>::infinity());
        firstBucket_ = thresholds_[0] >> bucketShift;
        starts_.resize(size_t((one >> bucketShift) - firstBucket_ + 1));
        uint8_t count = 0;
        for (size_t i = 0; i < starts_.size(); ++i) {
            const uint64_t lowest = (firstBucket_ + i) << bucketShift;
            while (thresholds_[count] <= lowest)
                ++count;
            starts_[i] = count;
        }
    }

    // Without data-dependent branches beyond the range check: decoded
    // colours are noisy.
    int32_t code(double linear) const {
        // +0.0 for -0.0 and NaN as well, which clamp would keep.
        const double limited = linear > 0.0 ? std::min(linear, 1.0) : 0.0;
        const uint64_t bits = std::bit_cast<uint64_t>(limited);
        const uint64_t bucket = bits >> bucketShift;
        if (bucket < firstBucket_)
            return 0;
        const int32_t count = starts_[size_t(bucket - firstBucket_)];
        return count + int32_t(thresholds_[size_t(count)] <= bits);
    }

private:
    // 8 mantissa bits: a bucket spans less than 1/256 of its values, where
    // the curve rises by less than half a code.
    static constexpr int bucketShift = 44;

    std::array<uint64_t, 256> thresholds_{};
    uint64_t firstBucket_ = 0;
    std::vector<uint8_t> starts_;
};

int32_t gammaCode(double linear) {
    static const GammaCodes codes;
    return codes.code(linear);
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
    static const InkCells inkCells;
    const InkCell& cC = inkCells.cells[0][size_t(inkCode(c))];
    const InkCell& cM = inkCells.cells[1][size_t(inkCode(m))];
    const InkCell& cY = inkCells.cells[2][size_t(inkCode(y))];
    const InkCell& cK = inkCells.cells[3][size_t(inkCode(k))];
    const int32_t corner = cC.offset + cM.offset + cY.offset + cK.offset;
    const uint16_t* base = cmykLabGrid[corner];
    const uint16_t* nextY = cmykLabGrid[corner + InkCells::stride[2]];
    const uint16_t* nextK = cmykLabGrid[corner + InkCells::stride[3]];
    const uint16_t* nextM = cmykLabGrid[corner + InkCells::stride[1]];
    const uint16_t* nextC = cmykLabGrid[corner + InkCells::stride[0]];
    int32_t code[3];
    for (int j = 0; j < 3; ++j) {
        const int64_t p = base[j];
        const int64_t sum = cY.rest * (nextY[j] - p) + cK.rest * (nextK[j] - p) +
                            cM.rest * (nextM[j] - p) + cC.rest * (nextC[j] - p);
        // p + sum / step, limited to 0..65535 and truncated, in integers:
        // the quotient's fraction is at least 1 / step away from the next
        // integer, far beyond the rounding of the floating-point form.
        const int64_t scaled = p * cmykGridStep + sum;
        const int64_t value = scaled < 0 ? 0 : std::min<int64_t>(scaled / cmykGridStep, 65535);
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
