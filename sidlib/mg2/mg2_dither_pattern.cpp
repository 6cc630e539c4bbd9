#include "mg2_dither_pattern.h"

#include <array>
#include <cstdint>

namespace Quillmark {
namespace {

using Table = std::array<float, kMG2DitherSide * kMG2DitherSide>;

// SplitMix64 from a fixed seed; each value takes the top 24 bits as a
// fraction u in [0, 1) and maps it to -0.25 + 0.5 u, which stays in range.
Table generateTable() {
    Table table{};
    std::uint64_t state = 0x6d67326469746865ULL; // fixed seed
    for (float& value : table) {
        state += 0x9e3779b97f4a7c15ULL;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        z ^= z >> 31;
        const double fraction = static_cast<double>(z >> 40) / 16777216.0;
        value = static_cast<float>(-0.25 + 0.5 * fraction);
    }
    constexpr float row0[] = {-0.164586f, 0.124951f, -0.201814f, 0.185233f};
    constexpr float row1[] = {0.178876f, 0.144467f, 0.039238f, -0.200255f};
    for (std::size_t i = 0; i < 4; ++i) {
        table[i] = row0[i];
        table[kMG2DitherSide + i] = row1[i];
    }
    return table;
}

const Table& table() {
    static const Table instance = generateTable();
    return instance;
}

} // namespace

float mg2DitherValue(std::size_t y, std::size_t x) {
    return table()[(y % kMG2DitherSide) * kMG2DitherSide + x % kMG2DitherSide];
}

const float* mg2DitherPattern() {
    return table().data();
}

} // namespace Quillmark
