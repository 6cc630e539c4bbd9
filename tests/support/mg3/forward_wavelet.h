#pragma once

// Forward reversible 5/3 wavelet of the generation-3 pyramid, test side.
//
// The decoder's synthesis per level: the approximation (coarser output plus
// that level's approximation correction) and the three detail subbands are
// interleaved, synthesized vertically (every column) and then horizontally
// (every row); both lifting steps round to the nearest integer with halves
// going to the even neighbour, and samples beyond the level's edges are
// mirrored (whole-sample symmetric extension). The forward here is its exact
// inverse: per level horizontal analysis of every row, then vertical analysis
// of every column, for any size from 1 x 1 and any number of levels.

#include <cstdint>
#include <functional>
#include <vector>

namespace mg3test {

// One band of samples or coefficients, row-major.
struct Plane {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::int32_t> samples;

    Plane() = default;
    Plane(std::uint32_t w, std::uint32_t h, std::int32_t fill = 0)
        : width(w), height(h), samples(std::size_t{w} * h, fill) {}

    std::int32_t& at(std::uint32_t x, std::uint32_t y) {
        return samples[std::size_t{y} * width + x];
    }
    std::int32_t at(std::uint32_t x, std::uint32_t y) const {
        return samples[std::size_t{y} * width + x];
    }
    bool operator==(const Plane&) const = default;
};

// v as a 32-bit coefficient; throws std::overflow_error when it does not fit.
std::int32_t toCoefficient(std::int64_t v);

// Nearest integer to numerator / denominator (denominator > 0), halves
// going to the even neighbour.
std::int64_t nearestEven(std::int64_t numerator, std::int64_t denominator);

// One-dimensional analysis in place: on return the even positions hold the
// low-pass and the odd positions the high-pass samples (predict: odd -=
// nearestEven((left + right) / 2); then update: even += nearestEven((left +
// right) / 4), neighbours beyond the ends mirrored). A sequence of one
// sample is left as it is. Throws std::overflow_error when a result leaves
// the signed 32-bit range.
void forwardLifting(std::vector<std::int32_t>& sequence);

// One level of the two-dimensional analysis.
struct LevelSubbands {
    Plane approximation; // low-pass in x and y: ceil(w / 2) x ceil(h / 2)
    Plane highX;         // high-pass in x, low-pass in y: floor(w / 2) x ceil(h / 2)
    Plane highY;         // low-pass in x, high-pass in y: ceil(w / 2) x floor(h / 2)
    Plane highBoth;      // floor(w / 2) x floor(h / 2)
};
LevelSubbands analyseLevel(const Plane& image);

// The approximation correction to store at (x, y) of subband 4k - 3 (k = 1
// coarsest .. levels finest). An empty function stores zero corrections.
using CorrectionSource =
    std::function<std::int32_t(unsigned subband, std::uint32_t x, std::uint32_t y)>;

// The pyramid of one band.
struct Decomposition {
    // Indexed like the stored subbands: 0 the coarsest approximation, then
    // per level group k = 1 (coarsest) .. levels (finest) 4k - 3 the
    // approximation correction, 4k - 2 high-pass in x, 4k - 1 high-pass in y,
    // 4k high-pass in both. Level group k's analysis gives approximation A;
    // the correction C is stored and A - C is analysed further (or stored as
    // subband 0 after group 1), so that coarser output + C = A.
    std::vector<Plane> subbands;
    // approximations[r] is what a decode at reduced level r must give,
    // r = 0 (the image) .. levels: the analysis approximation of level group
    // levels - r + 1, correction included. Not clamped to any sample range.
    std::vector<Plane> approximations;
};
Decomposition forwardWavelet(const Plane& image, unsigned levels,
                             const CorrectionSource& correction = {});

// A deterministic pseudo-random correction source with values in
// [-magnitude, magnitude], different per seed.
CorrectionSource randomCorrections(std::uint32_t seed, std::int32_t magnitude);

} // namespace mg3test
