#include "mg2_lifting97.h"

#include "qm_exception.h"
#include "qm_messageCatalogue.h"

#include <algorithm>
#include <cstring>

namespace Quillmark {
namespace {

// Positions before start and after end that the four steps reach.
constexpr int64_t reach = 4;

// e[p] += factor x (e[p - 1] + e[p + 1]) for every vector p of one parity
// from first to last (positions relative to the scratch start).
void liftStep(float* e, int64_t width, int64_t first, int64_t last, float factor) {
    if (width == 1) {
        for (int64_t p = first; p <= last; p += 2)
            e[p] += factor * (e[p - 1] + e[p + 1]);
        return;
    }
    for (int64_t p = first; p <= last; p += 2) {
        float* centre = e + p * width;
        const float* before = centre - width;
        const float* after = centre + width;
        for (int64_t i = 0; i < width; ++i)
            centre[i] += factor * (before[i] + after[i]);
    }
}

} // namespace

int64_t mg2MirrorPosition(int64_t p, int64_t n) {
    if (n <= 1)
        return 0;
    const int64_t period = 2 * (n - 1);
    p %= period;
    if (p < 0)
        p += period;
    return p < n ? p : period - p;
}

void mg2Synthesize97(const MG2SampleWindow& low, const MG2SampleWindow& high, int64_t length,
                     int64_t start, int64_t end, int64_t width, float* output, int64_t outputStride,
                     uint32_t mismatch, std::vector<float>& scratch) {
    if (end < start)
        return;
    // The sample at a folded position q of the signal.
    const auto sample = [&](int64_t q) -> const float* {
        const MG2SampleWindow& window = (q & 1) ? high : low;
        const int64_t index = q / 2 - window.first;
        if (length < 1 || index < 0 || index >= window.count || !window.data)
            throw Exception(lookupMessage(mismatch));
        return window.data + index * window.stride;
    };
    // Plain lines copy single floats; a call per sample would cost more.
    const auto copyVector = [width](float* to, const float* from) {
        if (width == 1)
            *to = *from;
        else
            std::memcpy(to, from, std::size_t(width) * sizeof(float));
    };
    const auto copyOut = [&](int64_t p, const float* from) {
        copyVector(output + (p - start) * outputStride, from);
    };
    // Extend once, then lift in place: each step finishes one position less
    // at either side, and the symmetric steps keep the extension symmetric.
    // A one-sample signal has no high-pass samples: they count as zero, so
    // that its low-pass sample K x gives x back, as for a constant signal.
    const int64_t base = start - reach;
    const int64_t count = end - start + 1 + 2 * reach;
    scratch.resize(std::size_t(count * width));
    float* e = scratch.data();
    for (int64_t i = 0; i < count; ++i) {
        const int64_t p = base + i;
        const int64_t q = p >= 0 && p < length ? p : mg2MirrorPosition(p, length);
        const bool even = length == 1 ? (p % 2 == 0) : q % 2 == 0;
        // Low-pass samples reach 3 positions beyond the range, high-pass 4.
        if ((even && (p < start - 3 || p > end + 3)) || (length == 1 && !even))
            std::fill_n(e + i * width, width, 0.0f); // unused, or a missing high-pass sample
        else
            copyVector(e + i * width, sample(q));
    }

    // Relative index of the first position of a parity at or after p.
    const auto firstOf = [&](int64_t p, int64_t parity) {
        return (((p - parity) % 2 + 2) % 2 == 0 ? p : p + 1) - base;
    };
    liftStep(e, width, firstOf(start - 3, 0), end + 3 - base, -kMG2Lift1);
    liftStep(e, width, firstOf(start - 2, 1), end + 2 - base, -kMG2Lift2);
    liftStep(e, width, firstOf(start - 1, 0), end + 1 - base, kMG2Lift3);
    liftStep(e, width, firstOf(start, 1), end - base, kMG2Lift4);
    for (int64_t p = start; p <= end; ++p)
        copyOut(p, e + (p - base) * width);
}

} // namespace Quillmark
