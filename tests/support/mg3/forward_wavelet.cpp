#include "forward_wavelet.h"

#include <limits>
#include <stdexcept>

namespace mg3test {

namespace {

// v / 2^k to the nearest integer, halves to even: floor quotient and
// remainder, rounded up past half or at half to an even quotient.
inline std::int64_t nearestEvenShift(std::int64_t v, int k) {
    std::int64_t q = v >> k;
    const std::int64_t r = v - q * (std::int64_t{1} << k), half = std::int64_t{1} << (k - 1);
    if (r > half || (r == half && (q & 1) != 0))
        ++q;
    return q;
}

// Lifting over n positions base + j x step, each a run of `run` adjacent
// samples lifted alike (1 for a row; a whole row for the columns of an
// array); the neighbours of the first and last positions are mirrored.
void liftPositions(std::int32_t* base, std::size_t n, std::size_t step, std::size_t run) {
    if (n < 2)
        return;
    const auto position = [&](std::ptrdiff_t j) {
        if (j < 0)
            j = -j;
        if (j >= static_cast<std::ptrdiff_t>(n))
            j = 2 * static_cast<std::ptrdiff_t>(n - 1) - j;
        return base + static_cast<std::size_t>(j) * step;
    };
    const auto lift = [&](std::ptrdiff_t first, int shift, int sign) {
        for (std::ptrdiff_t j = first; j < static_cast<std::ptrdiff_t>(n); j += 2) {
            std::int32_t* x = position(j);
            const std::int32_t* left = position(j - 1);
            const std::int32_t* right = position(j + 1);
            for (std::size_t i = 0; i < run; ++i)
                x[i] = toCoefficient(
                    x[i] + sign * nearestEvenShift(std::int64_t{left[i]} + right[i], shift));
        }
    };
    lift(1, 1, -1); // predict the odd positions from the even ones
    lift(0, 2, +1); // update the even positions from the odd ones
}

// Subband of the interleaved array: every second sample from (x0, y0).
Plane pick(const Plane& all, std::uint32_t x0, std::uint32_t y0) {
    Plane out((all.width - x0 + 1) / 2, (all.height - y0 + 1) / 2);
    for (std::uint32_t y = 0; y < out.height; ++y)
        for (std::uint32_t x = 0; x < out.width; ++x)
            out.at(x, y) = all.at(x0 + 2 * x, y0 + 2 * y);
    return out;
}

} // namespace

std::int32_t toCoefficient(std::int64_t v) {
    if (v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max())
        throw std::overflow_error("coefficient outside the signed 32-bit range");
    return static_cast<std::int32_t>(v);
}

std::int64_t nearestEven(std::int64_t numerator, std::int64_t denominator) {
    std::int64_t q = numerator / denominator;
    std::int64_t r = numerator % denominator;
    if (r < 0) { // floor division
        q -= 1;
        r += denominator;
    }
    if (2 * r > denominator || (2 * r == denominator && (q & 1) != 0))
        ++q;
    return q;
}

void forwardLifting(std::vector<std::int32_t>& sequence) {
    liftPositions(sequence.data(), sequence.size(), 1, 1);
}

LevelSubbands analyseLevel(const Plane& image) {
    Plane all = image;
    for (std::uint32_t y = 0; y < all.height; ++y)
        liftPositions(&all.at(0, y), all.width, 1, 1);
    liftPositions(all.samples.data(), all.height, all.width, all.width); // the columns

    return {pick(all, 0, 0), pick(all, 1, 0), pick(all, 0, 1), pick(all, 1, 1)};
}

Decomposition forwardWavelet(const Plane& image, unsigned levels,
                             const CorrectionSource& correction) {
    Decomposition d;
    d.subbands.resize(4 * std::size_t{levels} + 1);
    d.approximations.resize(std::size_t{levels} + 1);
    d.approximations[0] = image;
    Plane current = image;
    for (unsigned k = levels; k >= 1; --k) {
        LevelSubbands level = analyseLevel(current);
        Plane corrections(level.approximation.width, level.approximation.height);
        if (correction)
            for (std::uint32_t y = 0; y < corrections.height; ++y)
                for (std::uint32_t x = 0; x < corrections.width; ++x)
                    corrections.at(x, y) = correction(4 * k - 3, x, y);
        current = level.approximation;
        for (std::size_t i = 0; i < current.samples.size(); ++i)
            current.samples[i] =
                toCoefficient(std::int64_t{current.samples[i]} - corrections.samples[i]);
        d.approximations[levels - k + 1] = std::move(level.approximation);
        d.subbands[4 * k - 3] = std::move(corrections);
        d.subbands[4 * k - 2] = std::move(level.highX);
        d.subbands[4 * k - 1] = std::move(level.highY);
        d.subbands[4 * k] = std::move(level.highBoth);
    }
    d.subbands[0] = std::move(current);
    return d;
}

CorrectionSource randomCorrections(std::uint32_t seed, std::int32_t magnitude) {
    return [seed, magnitude](unsigned subband, std::uint32_t x, std::uint32_t y) {
        // A mixing hash of the position, so that the values do not depend on
        // the order in which they are asked for.
        std::uint64_t h = (std::uint64_t{seed} << 32) ^ (std::uint64_t{subband} << 48) ^
                          (std::uint64_t{y} << 20) ^ x;
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdULL;
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53ULL;
        h ^= h >> 33;
        const std::uint64_t span = 2 * static_cast<std::uint64_t>(magnitude) + 1;
        return static_cast<std::int32_t>(static_cast<std::int64_t>(h % span) - magnitude);
    };
}

} // namespace mg3test
