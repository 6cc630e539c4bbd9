#pragma once

// A plain whole-plane 5/3 synthesis, test side, written straight from the
// lifting formulas: the answer that a line-based decoder must match. Per
// level the subbands are interleaved into one array of the level's size,
// every column is synthesized (update: even -= rhe((above + below) / 4);
// predict: odd += rhe((above + below) / 2)), then every row the same way;
// rhe rounds to the nearest integer, halves to even; neighbours beyond the
// edges are mirrored.

#include "forward_wavelet.h"

#include <vector>

namespace mg3test {

// The rounding of the two lifting steps, in the shift form.
std::int64_t rheHalf(std::int64_t v);    // rhe(v / 2)
std::int64_t rheQuarter(std::int64_t v); // rhe(v / 4)

// One-dimensional synthesis in place of an interleaved sequence (low-pass
// at even, high-pass at odd positions).
void synthesisLifting(std::vector<std::int32_t>& sequence);

// One level: the level's size is approximation + highX wide and
// approximation + highY high.
Plane synthesiseLevel(const Plane& approximation, const Plane& highX, const Plane& highY,
                      const Plane& highBoth);

// A decode of one band at reduced level r (0 = full size .. levels) from
// subbands numbered as stored (4 x levels + 1 of them): the approximation
// of group k is the output of group k - 1 (subband 0 for k = 1) plus
// subband 4k - 3; groups 1 .. levels - r are synthesized; for r > 0 the
// correction of the next finer group, subband 4(levels - r) + 1, is added
// to the result (at r = levels: subband 0 plus subband 1).
Plane referenceSynthesis(const std::vector<Plane>& subbands, unsigned levels,
                         unsigned reducedLevel = 0);

} // namespace mg3test
