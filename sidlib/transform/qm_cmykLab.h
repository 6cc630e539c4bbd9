#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace Quillmark {

// CMYK to display RGB through CIE Lab: the printed colour of the inks is
// looked up in the CMYK characterisation (qm_cmykTables.h) as Lab and shown
// with a D65 white point and a gamma of 1/2.2. All values are 8-bit codes.

struct LabCode {
    int32_t l;
    int32_t a;
    int32_t b;
};

struct RgbCode {
    int32_t r;
    int32_t g;
    int32_t b;
};

// entry i = 257 x i: the 16-bit value of each 8-bit code.
inline constexpr std::array<uint16_t, 256> labCodeTable = [] {
    std::array<uint16_t, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = uint16_t(257 * i);
    return table;
}();

// The index in 0..last whose entry of the ascending table is nearest to
// value; a tie gives the lower index.
int32_t nearestTableIndex(int32_t last, const uint16_t* table, int32_t value);

// Ink values 0..255 each; values outside are limited to that range.
LabCode cmykToLab(int32_t c, int32_t m, int32_t y, int32_t k);

// The display code of a linear value (limited to 0..1): pow(v, 1/2.2) x 255
// truncated. gammaCodeOf answers through thresholds, gammaCodeDirect
// through the power itself; both give the same code for every value.
int32_t gammaCodeOf(double linear);
int32_t gammaCodeDirect(double linear);

// Lab codes 0..255 each (L 0..255 for L* 0..100, a and b neutral at 128).
RgbCode labToRgb(int32_t l, int32_t a, int32_t b);

} // namespace Quillmark
