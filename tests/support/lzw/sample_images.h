#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Deterministic test pictures for the LZW tests and benchmarks.
namespace lzwtest {

// Smooth gradients and waves with a little noise, like an aerial photo;
// `samples` interleaved 8-bit samples per pixel.
std::vector<uint8_t> imageLikeBytes(size_t width, size_t rows, size_t samples, uint32_t seed);
// Screenshots and diagrams: windows of flat colour with borders and title
// bars, lines of text in a small bitmap font, boxes joined by lines; LZW
// compresses it more than ten times. `samples` 1 (grey), 3 (RGB) or 4 (RGBA).
std::vector<uint8_t> documentLikeBytes(size_t width, size_t rows, size_t samples, uint32_t seed);
// Uniformly random bytes.
std::vector<uint8_t> randomBytes(size_t count, uint32_t seed);
// Words from a small vocabulary, like a text or a table dump.
std::vector<uint8_t> textLikeBytes(size_t count, uint32_t seed);

} // namespace lzwtest
