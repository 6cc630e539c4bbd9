#pragma once

// The 128 x 128 dither pattern of generation-2 coefficient bands (row-major,
// every value in [-0.25, 0.25]). Rows 0 and 1 start with the eight values
// files of this format are known to use; the rest comes from a fixed seeded
// generator (see the .cpp), so a writer and a reader of this system agree.
// Files written with another pattern decode with a small dither difference.

#include <cstddef>

namespace Quillmark {

inline constexpr std::size_t kMG2DitherSide = 128;

// The pattern value at row y, column x (both taken modulo 128).
float mg2DitherValue(std::size_t y, std::size_t x);

// The whole table, kMG2DitherSide * kMG2DitherSide values.
const float* mg2DitherPattern();

} // namespace Quillmark
