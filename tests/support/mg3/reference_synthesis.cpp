/*
 * Inverse integer wavelet lifting for reference results. synthesise undoes one 1-D level with
 * mirrored edges and rounding to even. synthesiseLevel interleaves four subbands into a plane
 * twice their size, then lifts every column and then every row. referenceSynthesis starts from
 * subbands[0] and, for each synthesised level, adds that group's correction plane before combining
 * with its three detail planes. When stopping at reducedLevel it adds only the next correction
 * plane.
 */
#include "reference_synthesis.h"

#include <stdexcept>

namespace mg3test {

namespace {

// Whole-sample symmetric extension: x[-i] = x[i], x[n - 1 + i] = x[n - 1 - i].
std::size_t mirrored(std::ptrdiff_t i, std::size_t n) {
    // Reflects once about each end: with n = 5, -1 maps to 1 and 5 maps to 3. That is enough for
    // the ±1 neighbours the lifting reads.
    const auto last = static_cast<std::ptrdiff_t>(n) - 1;
    if (i < 0)
        i = -i;
    if (i > last)
        i = 2 * last - i;
    return static_cast<std::size_t>(i);
}

// Even samples are updated first, and the odd step then reads the updated even ones, so the order
// cannot swap. [4, 2, 6] becomes [3, 6, 5].
void synthesise(std::vector<std::int64_t>& x) {
    const std::size_t n = x.size();
    if (n < 2)
        return;
    for (std::size_t i = 0; i < n; i += 2) {
        const auto j = static_cast<std::ptrdiff_t>(i);
        x[i] -= rheQuarter(x[mirrored(j - 1, n)] + x[mirrored(j + 1, n)]);
    }
    for (std::size_t i = 1; i < n; i += 2) {
        const auto j = static_cast<std::ptrdiff_t>(i);
        x[i] += rheHalf(x[mirrored(j - 1, n)] + x[mirrored(j + 1, n)]);
    }
}

// Sums are formed in 64 bits before toCoefficient narrows them.
Plane plus(const Plane& a, const Plane& b) {
    if (a.width != b.width || a.height != b.height)
        throw std::invalid_argument("approximation and correction differ in size");
    Plane out = a;
    for (std::size_t i = 0; i < out.samples.size(); ++i)
        out.samples[i] = toCoefficient(std::int64_t{a.samples[i]} + b.samples[i]);
    return out;
}

} // namespace

// Rounds v/2 to nearest with ties to even: 1 gives 0, 3 gives 2, 5 gives 2, -1 gives 0.
std::int64_t rheHalf(std::int64_t v) {
    return (v >> 1) + (v & (v >> 1) & 1);
}

// Rounds v/4 to nearest with ties to even: 2 gives 0, 6 gives 2, 3 gives 1.
std::int64_t rheQuarter(std::int64_t v) {
    return (v >> 2) + ((v >> 1) & (v | (v >> 2)) & 1);
}

void synthesisLifting(std::vector<std::int32_t>& sequence) {
    // Lifts in 64 bits so neighbour sums cannot overflow, then narrows each result.
    std::vector<std::int64_t> x(sequence.begin(), sequence.end());
    synthesise(x);
    for (std::size_t i = 0; i < x.size(); ++i)
        sequence[i] = toCoefficient(x[i]);
}

Plane synthesiseLevel(const Plane& approximation, const Plane& highX, const Plane& highY,
                      const Plane& highBoth) {
    // Output size is the sum of the subband sizes. Even rows and columns take approximation
    // samples, and odd ones take the detail plane for that parity.
    const std::uint32_t w = approximation.width + highX.width;
    const std::uint32_t h = approximation.height + highY.height;
    std::vector<std::vector<std::int64_t>> rows(h, std::vector<std::int64_t>(w));
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const Plane& from =
                y % 2 == 0 ? (x % 2 == 0 ? approximation : highX) : (x % 2 == 0 ? highY : highBoth);
            rows[y][x] = from.at(x / 2, y / 2);
        }
    std::vector<std::int64_t> column(h);
    for (std::uint32_t x = 0; x < w; ++x) {
        for (std::uint32_t y = 0; y < h; ++y)
            column[y] = rows[y][x];
        synthesise(column);
        for (std::uint32_t y = 0; y < h; ++y)
            rows[y][x] = column[y];
    }
    Plane out(w, h);
    for (std::uint32_t y = 0; y < h; ++y) {
        synthesise(rows[y]);
        for (std::uint32_t x = 0; x < w; ++x)
            out.at(x, y) = toCoefficient(rows[y][x]);
    }
    return out;
}

// Expects 4 * levels + 1 planes. With levels 2 and reducedLevel 1, planes 0-4 synthesise one level
// and plane 5 is then added as a correction.
Plane referenceSynthesis(const std::vector<Plane>& subbands, unsigned levels,
                         unsigned reducedLevel) {
    if (subbands.size() != 4 * std::size_t{levels} + 1 || reducedLevel > levels)
        throw std::invalid_argument("subband count or reduced level does not fit the levels");
    const unsigned groups = levels - reducedLevel;
    Plane out = subbands[0];
    for (unsigned k = 1; k <= groups; ++k)
        out = synthesiseLevel(plus(out, subbands[4 * k - 3]), subbands[4 * k - 2],
                              subbands[4 * k - 1], subbands[4 * k]);
    if (reducedLevel > 0)
        out = plus(out, subbands[4 * groups + 1]);
    return out;
}

} // namespace mg3test
