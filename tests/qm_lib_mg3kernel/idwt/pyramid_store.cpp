/*
 * Builds the fixtures for the inverse wavelet tests: an image description, a seeded random
 * coefficient pyramid, a plane store that serves each sub-block's coefficients as encoded
 * bit-plane tokens, and a whole-level reference reconstruction. The store encodes every sub-block
 * once in its constructor and keys the resulting tokens by subband, sub-block, band and plane.
 * After that, hasToken and fetchToken only look that map up, and hasToken also counts the band 0,
 * plane 0 queries per sub-block. referenceLevel works on its own copy of the pyramid. It applies
 * the level shift and colour transform first, then for each group interleaves the current image
 * with three detail subbands and lifts columns, then rows.
 */
#include "pyramid_store.h"

#include "bitplane_encoder.h"
#include "mg3_color_transform.h"

#include <random>

namespace mg3test {

using namespace Quillmark;

// planeCount is fixed at 32 and classByte at 1 for every description; levels is narrowed to 8
// bits.
MG3ImageInfo pyramidInfo(std::uint32_t width, std::uint32_t height, unsigned levels,
                         std::uint16_t bands, std::uint16_t blockSize, std::int32_t transformType,
                         std::uint32_t sampleMax, std::int32_t dataType, std::uint32_t sampleMin) {
    MG3ImageInfo::Fields f;
    f.width = width;
    f.height = height;
    f.levels = static_cast<std::uint8_t>(levels);
    f.bands = bands;
    f.blockSize = blockSize;
    f.planeCount = 32;
    f.dataType = dataType;
    f.sampleMin = sampleMin;
    f.sampleMax = sampleMax;
    f.transformType = transformType;
    f.classByte = 1;
    return MG3ImageInfo(f);
}

// Samples are drawn uniformly from -limit to limit inclusive, in a fixed order of subband, band,
// then sample, so one seed always yields the same pyramid within one build.
Pyramid randomPyramid(const MG3ImageInfo& info, std::int32_t limit, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::int32_t> value(-limit, limit);
    Pyramid pyramid(info.subbandCount());
    for (unsigned s = 0; s < info.subbandCount(); ++s) {
        // The area is computed in size_t so a large width times height does not overflow 32 bits.
        const std::size_t area = std::size_t{info.subband(s).width} * info.subband(s).height;
        pyramid[s].resize(info.bands());
        for (auto& band : pyramid[s]) {
            band.resize(area);
            for (auto& v : band)
                v = value(random);
        }
    }
    return pyramid;
}

PyramidPlaneStore::PyramidPlaneStore(const MG3ImageInfo& info, const Pyramid& pyramid)
    : info_(info) {
    // Sub-block (row, column) starts at sample (row * b, column * b) in its subband plane, and its
    // width and height come from blockExtent.
    const unsigned b = info.blockSize();
    for (unsigned s = 0; s < info.subbandCount(); ++s) {
        const MG3Subband& sb = info.subband(s);
        for (std::uint32_t index = 0; index < sb.blocksWide * sb.blocksHigh; ++index) {
            std::uint32_t row = 0, column = 0, w = 0, h = 0;
            info.blockPosition(s, index, row, column);
            info.blockExtent(s, index, w, h);
            for (unsigned band = 0; band < info.bands(); ++band) {
                std::vector<std::int32_t> block(std::size_t{w} * h);
                for (std::uint32_t y = 0; y < h; ++y)
                    for (std::uint32_t x = 0; x < w; ++x)
                        block[y * w + x] =
                            pyramid[s][band][std::size_t{row * b + y} * sb.width + column * b + x];
                // A block for which firstPlaneOf gives 0 gets no tokens at all, so fetchToken
                // later reports all of its planes as absent rather than failing.
                const unsigned first = firstPlaneOf(block);
                if (first == 0)
                    continue;
                // The whole block is coded from its first plane down to plane 31; only non-null
                // planes are stored. Each token's bytes go into a shared vector owned by the map,
                // so the pointers that fetchToken hands out stay valid as long as the store does.
                const auto planes = encodeBand(
                    block, static_cast<int>(w), static_cast<int>(h), s,
                    CodedRegion{0, static_cast<int>(w) - 1, 0, static_cast<int>(h) - 1}, first, 31);
                for (unsigned p = 0; p < planes.size(); ++p)
                    if (planes[p])
                        tokens_[{s, index, band, p}] =
                            std::make_shared<std::vector<std::uint8_t>>(planes[p]->data);
            }
        }
    }
}

// Only the band 0, plane 0 query counts as one gather of the sub-block; the answer and status then
// come from fetchToken so the two calls always agree.
int PyramidPlaneStore::hasToken(const MG3PlaneAddress& address, bool& present) {
    if (address.band == 0 && address.plane == 0)
        ++gathers_[{address.subband, address.subblock}];
    MG3PlaneToken token;
    const int status = fetchToken(address, token);
    present = token.present();
    return status;
}

// The token is cleared first, so the caller sees an empty token both on error and on absence.
int PyramidPlaneStore::fetchToken(const MG3PlaneAddress& address, MG3PlaneToken& token) {
    token = MG3PlaneToken{};
    // Only subband and band are range-checked (status 2009); an unknown sub-block or plane just
    // misses the map and returns 0 with no token.
    if (address.subband >= info_.subbandCount() || address.band >= info_.bands())
        return 2009;
    auto found = tokens_.find({address.subband, address.subblock, address.band, address.plane});
    if (found == tokens_.end())
        return 0;
    token.data = found->second->data();
    token.length = static_cast<std::uint32_t>(found->second->size());
    token.flags = MG3PlaneToken::kPresent;
    return 0;
}

// A sub-block that was never gathered counts 0.
unsigned PyramidPlaneStore::gathers(unsigned subband, std::uint32_t subblock) const {
    auto found = gathers_.find({subband, subblock});
    return found == gathers_.end() ? 0 : found->second;
}

std::uint64_t PyramidPlaneStore::totalGathers() const {
    std::uint64_t total = 0;
    for (const auto& [key, count] : gathers_)
        total += count;
    return total;
}

namespace {

using Plane = std::vector<std::int32_t>;

// Expects a positive denominator (only 4 and 2 are passed). Examples: 6/4 gives q 1, r 2, a tie
// with odd q, so 2; 5/4 gives 1; -6/4 starts at q -1, r -2, is fixed to q -2, r 2, and stays -2
// because -2 is even.
std::int32_t nearestEven(std::int64_t numerator, std::int64_t denominator) {
    // Floor division, then halves to the even neighbour.
    std::int64_t q = numerator / denominator;
    std::int64_t r = numerator % denominator;
    if (r < 0) {
        r += denominator;
        --q;
    }
    if (2 * r > denominator || (2 * r == denominator && (q & 1)))
        ++q;
    return static_cast<std::int32_t>(q);
}

// x[i] for i outside 0..n-1 by whole-sample mirroring.
std::int64_t mirror(std::int64_t i, std::int64_t n) {
    // With one sample the reflection below would bounce between -1 and 1 forever, so it is
    // answered directly.
    if (n == 1)
        return 0;
    while (i < 0 || i >= n)
        i = i < 0 ? -i : 2 * (n - 1) - i;
    return i;
}

// Low-pass samples sit at even positions and high-pass samples at odd ones. The even step undoes
// the update from the odd neighbours, and the odd step then predicts from the restored evens;
// reversing the two steps would read unrestored values. Lines shorter than 2 are left as they are.
void inverseLine(std::vector<std::int32_t>& x) {
    const auto n = static_cast<std::int64_t>(x.size());
    if (n < 2)
        return;
    for (std::int64_t i = 0; i < n; i += 2)
        x[i] -= nearestEven(std::int64_t{x[mirror(i - 1, n)]} + x[mirror(i + 1, n)], 4);
    for (std::int64_t i = 1; i < n; i += 2)
        x[i] += nearestEven(std::int64_t{x[mirror(i - 1, n)]} + x[mirror(i + 1, n)], 2);
}

} // namespace

std::vector<std::vector<std::int32_t>> referenceLevel(const MG3ImageInfo& info,
                                                      const Pyramid& input, unsigned level) {
    // The copy keeps the caller's pyramid unchanged, because the colour steps below rewrite
    // coefficients in place.
    Pyramid pyramid = input;
    const MG3ColorTransform colour(info);
    const unsigned bands = info.bands();
    for (unsigned s = 0; s < info.subbandCount(); ++s) {
        std::vector<std::int32_t*> planes(bands);
        for (unsigned b = 0; b < bands; ++b)
            planes[b] = pyramid[s][b].data();
        // Every band of a subband is assumed to hold as many samples as band 0.
        const std::size_t count = pyramid[s][0].size();
        // The negative level shift touches only subband 0, while the colour transform, when
        // needed, runs over every subband.
        if (s == 0 && colour.shift != 0)
            addLevelShift(-colour.shift, colour.skipChroma, planes.data(), bands, 1, count);
        if (colour.needsTransform)
            applyColorTransform(mapColorTransformType(colour.code), planes.data(), bands, 1, count);
    }
    // The number of detail groups to synthesise; level must not exceed info.levels().
    const unsigned groups = info.levels() - level;
    std::vector<Plane> image = pyramid[0];
    std::int64_t w = info.subband(0).width;
    // Adds subband s sample by sample onto the current image, which must be the same size; indices
    // past the last subband are skipped.
    auto addCorrection = [&](unsigned s) {
        if (s < info.subbandCount())
            for (unsigned b = 0; b < bands; ++b)
                for (std::size_t i = 0; i < image[b].size(); ++i)
                    image[b][i] += pyramid[s][b][i];
    };
    addCorrection(1);
    for (unsigned k = 1; k <= groups; ++k) {
        const std::int64_t wl = w; // the approximation's width
        // Subband 4k-3 has the approximation's size (for k 1 it is subband 1, the correction of
        // subband 0). Adding the high-pass widths of 4k-2 and the heights of 4k-1 gives the
        // level's size, for example 3 + 2 = 5 columns.
        const std::int64_t W = info.subband(4 * k - 3).width + info.subband(4 * k - 2).width;
        const std::int64_t H = info.subband(4 * k - 3).height + info.subband(4 * k - 1).height;
        const std::int64_t wh = W - wl;
        for (unsigned b = 0; b < bands; ++b) {
            Plane out(static_cast<std::size_t>(W * H));
            for (std::int64_t y = 0; y < H; ++y)
                for (std::int64_t x = 0; x < W; ++x) {
                    const bool hx = x & 1, hy = y & 1;
                    // Here s 0 stands for the current approximation image, not pyramid subband 0.
                    // Odd columns take 4k-2, odd rows take 4k-1, and both odd take 4k.
                    const unsigned s = hy ? (hx ? 4 * k : 4 * k - 1) : (hx ? 4 * k - 2 : 0);
                    const std::int64_t sw = hx ? wh : wl;
                    // For example x 3 with wh 2 reads column 1 of the high-pass subband; rows
                    // advance by that subband's own width.
                    const std::int64_t i = (y / 2) * sw + x / 2;
                    out[y * W + x] = s == 0 ? image[b][i] : pyramid[s][b][i];
                }
            std::vector<std::int32_t> line;
            // Columns of H samples are lifted first, then each row of W samples.
            for (std::int64_t x = 0; x < W; ++x) {
                line.resize(H);
                for (std::int64_t y = 0; y < H; ++y)
                    line[y] = out[y * W + x];
                inverseLine(line);
                for (std::int64_t y = 0; y < H; ++y)
                    out[y * W + x] = line[y];
            }
            for (std::int64_t y = 0; y < H; ++y) {
                line.assign(out.begin() + y * W, out.begin() + (y + 1) * W);
                inverseLine(line);
                std::copy(line.begin(), line.end(), out.begin() + y * W);
            }
            image[b] = std::move(out);
        }
        // The synthesised level becomes the next group's approximation, and its correction subband
        // 4k+1 is added before going on.
        w = W;
        addCorrection(4 * k + 1);
    }
    // One W by H plane per band, or subband 0's size when no group is synthesised.
    return image;
}

} // namespace mg3test
