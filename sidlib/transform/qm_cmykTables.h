#pragma once

#include <cstdint>

namespace Quillmark {

// The CMYK characterisation: ink curves and the CMYK to CIE Lab grid.

// One row per 8-bit ink value: the curved C, M, Y and K values, each rising
// from 0 to 65535.
extern const uint16_t cmykCurveTable[256][4];

// Points per grid axis; indices 0 to 5 carry the characterisation, index 6
// repeats index 5 so that the last cell has an upper neighbour.
inline constexpr int cmykGridPoints = 7;
inline constexpr int cmykGridEntries =
    cmykGridPoints * cmykGridPoints * cmykGridPoints * cmykGridPoints;
// Curved values per grid step.
inline constexpr int32_t cmykGridStep = 13107;

// L, a and b in 16-bit encoding (L 0 black to 65280 paper white; a and b
// neutral at 32768) of the point (c, m, y, k) at ((c x 7 + m) x 7 + y) x 7 + k.
extern const uint16_t cmykLabGrid[cmykGridEntries][3];

} // namespace Quillmark
