#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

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

// labToRgb remembered by Lab code: decoded images repeat their colours, so
// most pixels skip the conversion. Direct-mapped: a code that misses takes
// its slot from the code held there. Answers labToRgb's colour for every
// code; codes outside 0..255 are converted without being kept. One cache
// serves one thread.
class LabToRgbCache {
public:
    static constexpr int slotBits = 12;

    LabToRgbCache() : slots_(size_t(1) << slotBits, 0) {}

    RgbCode operator()(const LabCode& lab) {
        const auto code = uint32_t(lab.l) << 16 | uint32_t(lab.a) << 8 | uint32_t(lab.b);
        if (code >> 24 != 0)
            return labToRgb(lab.l, lab.a, lab.b);
        // An empty slot (0) holds no key: keys count from 1.
        const uint64_t key = uint64_t(code) + 1;
        uint64_t& slot = slots_[size_t((code * 0x9E3779B1u) >> (32 - slotBits))];
        if (slot >> 24 != key)
            slot = key << 24 | pack(labToRgb(lab.l, lab.a, lab.b));
        return {int32_t(slot >> 16 & 0xFF), int32_t(slot >> 8 & 0xFF), int32_t(slot & 0xFF)};
    }

private:
    static uint64_t pack(const RgbCode& rgb) {
        return uint64_t(rgb.r) << 16 | uint64_t(rgb.g) << 8 | uint64_t(rgb.b);
    }

    std::vector<uint64_t> slots_;
};

} // namespace Quillmark
