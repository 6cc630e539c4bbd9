#pragma once

// The inverse irreversible 9/7 wavelet by lifting, single precision and
// without the scaling by K (the subband gains of the tree stand in for it).
// Samples outside the signal come from whole-sample symmetric extension at
// both ends, folded again and again for short signals.

#include <cstdint>
#include <vector>

namespace Quillmark {

// The lifting constants, applied in this order: low -= a1 (h + h), high -=
// a2 (l + l), low += a3 (h + h), high += a4 (l + l).
inline constexpr float kMG2Lift1 = 0.44350684f;
inline constexpr float kMG2Lift2 = 0.8829111f;
inline constexpr float kMG2Lift3 = 0.052980117f;
inline constexpr float kMG2Lift4 = 1.5861344f;

// Position p of a signal of length n folded into 0 .. n - 1 (position -i
// mirrors i, n - 1 + i mirrors n - 1 - i); every position of a one-sample
// signal is 0.
int64_t mg2MirrorPosition(int64_t p, int64_t n);

// One window of samples of a band: sample index first + i is at data + i x
// stride (in floats), for i below count.
struct MG2SampleWindow {
    const float* data = nullptr;
    int64_t first = 0;
    int64_t count = 0;
    int64_t stride = 1;
};

// Synthesises output positions start .. end of a signal of length samples
// (low-pass samples at even positions, high-pass at odd ones) into output
// (position start + i at output + i x outputStride). Each sample is a
// vector of width floats (1 for a plain line; a row of a plane for the
// vertical pass, which transforms all its columns at once). Throws
// Exception with the text of mismatch when a needed sample lies outside the
// windows. scratch is reused between calls.
void mg2Synthesize97(const MG2SampleWindow& low, const MG2SampleWindow& high, int64_t length,
                     int64_t start, int64_t end, int64_t width, float* output, int64_t outputStride,
                     uint32_t mismatch, std::vector<float>& scratch);

} // namespace Quillmark
