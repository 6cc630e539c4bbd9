#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The test container read by the fake ECW decoder: plainly not ECW. Layout
// (little-endian):
//
//   0   "NCSTEST1"
//   8   uint32 width, uint32 height, uint32 bands (cells)
//   20  int32 cell size units (1 metres, 3 feet, other)
//   24  float64 cell increment x, cell increment y, origin x, origin y
//   56  uint32 pattern seed
//   60  end; the cells are given by ncsTestSample, not stored.
struct NcsTestImage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bands = 1;
    int32_t cellUnits = 1;
    double cellIncrementX = 1;
    double cellIncrementY = -1;
    double originX = 0;
    double originY = 0;
    uint32_t seed = 0;
};

inline constexpr std::string_view kNcsTestMagic = "NCSTEST1";
inline constexpr size_t kNcsTestHeaderBytes = 60;

std::string ncsTestContainerBytes(const NcsTestImage& image);
// The image a container describes; nothing for another file or a short one.
std::optional<NcsTestImage> parseNcsTestContainer(std::string_view bytes);

// Sample `band` of cell (x, y): differs between neighbouring cells and
// between tiles 256 cells apart. The sum of a column part and a row part
// (modulo 256), so that a reader can build lines fast.
inline uint8_t ncsTestColumnTerm(uint32_t seed, uint64_t x, uint32_t band) {
    return uint8_t(x * 7 + (x >> 7) * 29 + band * 85 + seed);
}
inline uint8_t ncsTestRowTerm(uint64_t y) {
    return uint8_t(y * 13 + (y >> 7) * 17);
}
inline uint8_t ncsTestSample(uint32_t seed, uint64_t x, uint64_t y, uint32_t band) {
    return uint8_t(ncsTestColumnTerm(seed, x, band) + ncsTestRowTerm(y));
}
