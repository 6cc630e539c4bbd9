/*
 * Builds the coefficient pyramid that a test encodes, and the images a decoder should give back
 * from it. buildPyramid runs a forward wavelet on each band, applies the colour transform to every
 * subband, then subtracts the level shift from subband 0. The sub-block helpers cut each subband
 * into blocks and narrow them to the window's coded region, and subblockTokens encodes those
 * regions. planeTokens and pyramidStream then place the tokens by ordering and write the stream.
 * Expected output comes two ways: decodedSubbands predicts truncation arithmetically,
 * referenceSubbands decodes the very tokens, and referenceDecode undoes the steps of buildPyramid
 * in reverse order.
 */
#include "coefficient_pyramid.h"

#include "forward_colour.h"
#include "reference_plane_decoder.h"
#include "reference_synthesis.h"

#include <algorithm>
#include <stdexcept>

namespace mg3test {

namespace {

using Subbands = std::vector<std::vector<Plane>>; // [subband][band]

CorrectionSource bandCorrections(const PyramidSpec& spec, unsigned band) {
    // An explicit callback wins. A zero magnitude means no corrections, and otherwise each band
    // gets its own random seed, seed * 31 + band: seed 2 for band 1 gives 63.
    if (spec.correction)
        return [&spec, band](unsigned s, std::uint32_t x, std::uint32_t y) {
            return spec.correction(band, s, x, y);
        };
    if (spec.correctionMagnitude == 0)
        return {};
    return randomCorrections(spec.correctionSeed * 31 + band, spec.correctionMagnitude);
}

// Applies a colour step to the triple at every position of bands 0 to 2.
void colourStep(std::vector<Plane>& bands, Triple (*step)(int, Triple), int type) {
    // Walks band 0's samples; bands 1 and 2 must be at least as long, which buildPyramid's size
    // check ensures.
    for (std::size_t i = 0; i < bands[0].samples.size(); ++i) {
        const Triple t =
            step(type, {bands[0].samples[i], bands[1].samples[i], bands[2].samples[i]});
        bands[0].samples[i] = t.c0;
        bands[1].samples[i] = t.c1;
        bands[2].samples[i] = t.c2;
    }
}

void addToPlane(Plane& plane, std::int64_t amount) {
    // The sum is taken in 64 bits before toCoefficient brings it back to a coefficient.
    for (std::int32_t& v : plane.samples)
        v = toCoefficient(v + amount);
}

std::int32_t clampTo(std::int32_t v, std::int32_t lo, std::int32_t hi) {
    // If lo exceeds hi the result is hi.
    return std::min(std::max(v, lo), hi);
}

// The sample range of the output type limited to what the type can hold.
std::pair<std::int32_t, std::int32_t> outputRange(const PyramidSpec& spec) {
    std::int32_t lo = spec.sampleMin, hi = spec.sampleMax;
    // 8 and 16 bits are unsigned and 15 bits signed; other widths keep the spec's range. Range
    // -10..300 at 8 bits becomes 0..255.
    if (spec.bitsPerSample == 8 || spec.bitsPerSample == 16) {
        lo = std::max(lo, 0);
        hi = std::min(hi, spec.bitsPerSample == 8 ? 255 : 65535);
    } else if (spec.bitsPerSample == 15) {
        lo = std::max(lo, -32768);
        hi = std::min(hi, 32767);
    }
    return {lo, hi};
}

} // namespace

CoefficientPyramid buildPyramid(const std::vector<Plane>& image, const PyramidSpec& spec) {
    if (image.empty())
        throw std::invalid_argument("an image needs at least one band");
    // Every band must match band 0's size and hold exactly width * height samples.
    for (const Plane& b : image)
        if (b.width != image[0].width || b.height != image[0].height || b.width == 0 ||
            b.height == 0 || b.samples.size() != std::size_t{b.width} * b.height)
            throw std::invalid_argument("bands must be non-empty and of one size");
    if (!knownTransformType(spec.transformType))
        throw std::invalid_argument("unknown transform type");
    if (mixesBands(spec.transformType) && image.size() < 3)
        throw std::invalid_argument("a colour transform needs three bands");
    // Block size and level count must fit the 16-bit and 8-bit fields of imageDescription.
    if (spec.blockSize == 0 || spec.blockSize > 0xFFFF || spec.levels > 0xFF)
        throw std::invalid_argument("block size or level count out of range");

    CoefficientPyramid p;
    p.width = image[0].width;
    p.height = image[0].height;
    p.bands = static_cast<unsigned>(image.size());
    p.spec = spec;
    p.sizes = subbandSizes(p.width, p.height, spec.levels, spec.blockSize);
    // Indexed [subband][band].
    p.subbands.assign(p.sizes.size(), std::vector<Plane>(p.bands));
    // Keeps the approximation images of each level, levels + 1 of them.
    p.levelImages.assign(spec.levels + 1, std::vector<Plane>(p.bands));
    for (unsigned b = 0; b < p.bands; ++b) {
        Decomposition d = forwardWavelet(image[b], spec.levels, bandCorrections(spec, b));
        for (std::size_t s = 0; s < d.subbands.size(); ++s)
            p.subbands[s][b] = std::move(d.subbands[s]);
        for (std::size_t r = 0; r < d.approximations.size(); ++r)
            p.levelImages[r][b] = std::move(d.approximations[r]);
    }
    // Colour mixing happens in the coefficient domain, after every band has been transformed, and
    // is applied to every subband alike.
    if (mixesBands(spec.transformType))
        for (std::vector<Plane>& subband : p.subbands)
            colourStep(subband, forwardColour, spec.transformType);
    // Only the coarsest low-pass subband carries the level shift; referenceDecode adds it back
    // first.
    for (unsigned b = 0; b < p.bands; ++b)
        addToPlane(p.subbands[0][b], -std::int64_t{levelShiftOf(spec.transformType, b,
                                                                spec.sampleMin, spec.sampleMax)});
    return p;
}

BlockExtent subblockExtent(const CoefficientPyramid& p, unsigned subband, std::uint32_t index) {
    const SubbandSize& s = p.sizes.at(subband);
    // Sub-blocks are numbered row-major over blocksWide.
    if (index >= s.blocksWide * s.blocksHigh)
        throw std::out_of_range("no such sub-block");
    const std::uint32_t block = p.spec.blockSize;
    const std::uint32_t column = index % s.blocksWide, row = index / s.blocksWide;
    // The last column and row are partial: a subband 100 wide with 32-sample blocks gives column 3
    // a width of 100 - 96 = 4.
    return {column, row, std::min(block, s.width - column * block),
            std::min(block, s.height - row * block)};
}

namespace {

// The decoded range on one axis of a subband for the window [a, b] on an
// image of n samples at the level offset, g synthesis steps above the
// subband (the reader's sub-block geometry).
std::pair<std::int64_t, std::int64_t> windowRange(std::int64_t a, std::int64_t b, std::int64_t n,
                                                  int g, bool highPass) {
    if (g <= 0) // subbands finer than the level offset are never decoded
        return {a, b};
    // Low-pass reach is [a >> g, ((b - 1) >> g) + 1], clipped to the subband. With a = 10, b = 20,
    // g = 2 and n = 100 this is [2, 5].
    if (!highPass)
        return {std::max<std::int64_t>(a >> g, 0), std::min((n - 1) >> g, ((b - 1) >> g) + 1)};
    // High-pass reaches one further left and has its own upper limit; the same numbers give [1,
    // 5], the limit being ((99 >> 1) - 1) >> 1 = 24.
    return {std::max<std::int64_t>((a >> g) - 1, 0),
            std::min((((n - 1) >> (g - 1)) - 1) >> 1, ((b - 1) >> g) + 1)};
}

} // namespace

CodedRegion subblockRegion(const CoefficientPyramid& p, unsigned subband, std::uint32_t index) {
    const BlockExtent e = subblockExtent(p, subband, index);
    const int w = static_cast<int>(e.width), h = static_cast<int>(e.height);
    if (!p.spec.window)
        return {0, w - 1, 0, h - 1};
    const ImageDescription::Rectangle& r = *p.spec.window;
    // Subbands after 0 come in groups of four; position 1 or 3 is high-pass across, 2 or 3
    // high-pass down.
    const int group = subband == 0 ? 0 : static_cast<int>(subband - 1) / 4;
    const int position = subband == 0 ? 0 : static_cast<int>(subband - 1) % 4;
    // g counts the synthesis steps between this subband and the requested level offset.
    const int g = static_cast<int>(p.spec.levels) - group - r.levelOffset;
    // Ceiling division by 2^levelOffset: width 101 at offset 1 gives 51.
    const auto atOffset = [&](std::uint32_t size) {
        return static_cast<std::int64_t>(
            (std::uint64_t{size} + (std::uint64_t{1} << r.levelOffset) - 1) >> r.levelOffset);
    };
    const std::int64_t block = p.spec.blockSize;
    auto [x0, x1] = windowRange(r.x0, r.x1, atOffset(p.width), g, position == 1 || position == 3);
    auto [y0, y1] = windowRange(r.y0, r.y1, atOffset(p.height), g, position == 2 || position == 3);
    // Shifts the subband range into this block's coordinates, then clips it to the block.
    x0 = std::max<std::int64_t>(x0 - e.column * block, 0);
    x1 = std::min<std::int64_t>(x1 - e.column * block, w - 1);
    y0 = std::max<std::int64_t>(y0 - e.row * block, 0);
    y1 = std::min<std::int64_t>(y1 - e.row * block, h - 1);
    // An empty axis is stored as 1..0, which callers test with x0 > x1.
    if (x0 > x1)
        x0 = 1, x1 = 0;
    if (y0 > y1)
        y0 = 1, y1 = 0;
    return {static_cast<int>(x0), static_cast<int>(x1), static_cast<int>(y0), static_cast<int>(y1)};
}

std::vector<std::int32_t> subblockCoefficients(const CoefficientPyramid& p, unsigned subband,
                                               unsigned band, std::uint32_t index) {
    const BlockExtent e = subblockExtent(p, subband, index);
    const Plane& plane = p.subbands[subband].at(band);
    std::vector<std::int32_t> out;
    // Row-major over the block's own width, the layout encodeBand and reconstructed index by.
    out.reserve(std::size_t{e.width} * e.height);
    for (std::uint32_t y = 0; y < e.height; ++y)
        for (std::uint32_t x = 0; x < e.width; ++x)
            out.push_back(plane.at(e.column * p.spec.blockSize + x, e.row * p.spec.blockSize + y));
    return out;
}

std::vector<std::optional<PlaneTokenSpec>> subblockTokens(const CoefficientPyramid& p,
                                                          unsigned subband, unsigned band,
                                                          std::uint32_t index,
                                                          const PlaneCoding& coding) {
    // A plane number needs a slot below planeCount, and only planes up to 31 exist.
    if (coding.lastPlane > 31 || coding.lastPlane >= coding.planeCount)
        throw std::invalid_argument("the last plane must be below the plane count and 32");
    const BlockExtent e = subblockExtent(p, subband, index);
    const CodedRegion region = subblockRegion(p, subband, index);
    // A block outside the window yields no tokens at all.
    if (region.x0 > region.x1 || region.y0 > region.y1)
        return {};
    std::vector<std::int32_t> values = subblockCoefficients(p, subband, band, index);
    std::vector<std::int32_t> coded;
    for (int y = region.y0; y <= region.y1; ++y)
        for (int x = region.x0; x <= region.x1; ++x)
            coded.push_back(values[std::size_t(y) * e.width + std::size_t(x)]);
    // The first plane is taken from the coded region only, so values outside it cannot make planes
    // start earlier.
    const unsigned first = firstPlaneOf(coded);
    // An all-zero region, or one whose top bit lies below lastPlane, stores nothing.
    if (first == 0 || first > coding.lastPlane)
        return {};
    const int w = static_cast<int>(e.width), h = static_cast<int>(e.height);
    // Encodes the full block buffer, limited to the region, so neighbour contexts use block
    // coordinates.
    BandPlanes planes =
        encodeBand(values, w, h, subband, region, first, coding.lastPlane, coding.rawPlanes);
    // The hook may change the tokens after encoding, so tests can damage them.
    if (coding.editPlanes)
        coding.editPlanes(subband, band, index, planes);
    return planes;
}

// Reserves a slot for every plane of every band of every block, filled or not.
std::uint64_t tokenPositions(const CoefficientPyramid& p, const PlaneCoding& coding) {
    std::uint64_t blocks = 0;
    for (const SubbandSize& s : p.sizes)
        blocks += std::uint64_t{s.blocksWide} * s.blocksHigh;
    return blocks * p.bands * coding.planeCount;
}

std::vector<PlacedToken> planeTokens(const CoefficientPyramid& p, int ordering,
                                     const PlaneCoding& coding) {
    if (ordering != 1 && ordering != 2 && ordering != 5)
        throw std::invalid_argument("ordering must be 1, 2 or 5");
    const auto order = subblockOrder(ordering, p.width, p.height, p.spec.levels, p.spec.blockSize);
    std::vector<PlacedToken> placed;
    for (std::size_t i = 0; i < order.size(); ++i)
        for (unsigned b = 0; b < p.bands; ++b) {
            const auto tokens = subblockTokens(p, order[i].first, b, order[i].second, coding);
            // Slots group all planes of a band, then all bands of a block, in reading order. Order
            // index 2 with 3 bands, band 1 and 8 planes starts at (2 * 3 + 1) * 8 = 56, and plane
            // 5 sits at 61.
            const std::uint64_t base = (std::uint64_t{i} * p.bands + b) * coding.planeCount;
            for (std::size_t plane = 0; plane < tokens.size(); ++plane)
                if (tokens[plane])
                    placed.emplace_back(base + plane, *tokens[plane]);
        }
    return placed;
}

ImageDescription imageDescription(const CoefficientPyramid& p, const PlaneCoding& coding) {
    ImageDescription d;
    d.width = p.width;
    d.height = p.height;
    d.levels = static_cast<std::uint8_t>(p.spec.levels);
    d.bands = static_cast<std::uint16_t>(p.bands);
    d.planeCount = static_cast<std::uint8_t>(coding.planeCount);
    d.blockSize = static_cast<std::uint16_t>(p.spec.blockSize);
    d.bitsPerSample = static_cast<std::uint8_t>(p.spec.bitsPerSample);
    d.sampleMin = static_cast<std::uint32_t>(p.spec.sampleMin);
    d.sampleMax = static_cast<std::uint32_t>(p.spec.sampleMax);
    int colour = p.spec.colourType;
    // A negative colour type picks a default by band count: 1 band gives 1, 3 give 10, 4 give 11,
    // and any other count gives 5.
    if (colour < 0)
        colour = p.bands == 1 ? 1 : p.bands == 3 ? 10 : p.bands == 4 ? 11 : 5;
    d.colourType = static_cast<std::uint8_t>(colour);
    d.transformType = static_cast<std::uint8_t>(p.spec.transformType);
    return d;
}

Bytes pyramidStream(const CoefficientPyramid& p, const PlanesetOptions& options,
                    const PlaneCoding& coding) {
    // The token count passed in is every slot, not just the tokens placed.
    return planesetStream(imageDescription(p, coding), options,
                          planeTokens(p, options.ordering, coding), tokenPositions(p, coding));
}

Subbands decodedSubbands(const CoefficientPyramid& p, const PlaneCoding& coding) {
    Subbands out = p.subbands;
    // Full precision with no window leaves the coefficients exact.
    if (coding.lastPlane >= 31 && !p.spec.window)
        return out;
    const std::uint32_t block = p.spec.blockSize;
    for (std::size_t s = 0; s < out.size(); ++s)
        for (Plane& plane : out[s])
            for (std::uint32_t y = 0; y < plane.height; ++y)
                for (std::uint32_t x = 0; x < plane.width; ++x) {
                    // Extent and region are recomputed per sample, giving the same geometry as the
                    // encoder at the cost of speed.
                    const BlockExtent e =
                        subblockExtent(p, static_cast<unsigned>(s),
                                       (y / block) * p.sizes[s].blocksWide + x / block);
                    const std::uint32_t bx = x % block, by = y % block;
                    const CodedRegion r =
                        subblockRegion(p, static_cast<unsigned>(s),
                                       (y / block) * p.sizes[s].blocksWide + x / block);
                    const bool inside =
                        int(bx) >= r.x0 && int(bx) <= r.x1 && int(by) >= r.y0 && int(by) <= r.y1;
                    // The block position, row-major over the block width, picks the rounding in
                    // reconstructed.
                    const std::uint64_t q = std::uint64_t{e.width} * by + bx;
                    plane.at(x, y) =
                        inside ? reconstructed(plane.at(x, y), coding.lastPlane, q) : 0;
                }
    return out;
}

Subbands referenceSubbands(const CoefficientPyramid& p, const PlaneCoding& coding) {
    Subbands out = p.subbands;
    const std::uint32_t block = p.spec.blockSize;
    for (std::size_t s = 0; s < out.size(); ++s) {
        const auto subband = static_cast<unsigned>(s);
        for (unsigned b = 0; b < p.bands; ++b) {
            Plane& plane = out[s][b];
            // Cleared first, so only what referenceDecodeBand returns for each block ends up in
            // the plane.
            std::fill(plane.samples.begin(), plane.samples.end(), 0);
            const std::uint32_t blocks = p.sizes[s].blocksWide * p.sizes[s].blocksHigh;
            for (std::uint32_t index = 0; index < blocks; ++index) {
                const BlockExtent e = subblockExtent(p, subband, index);
                // Decodes the same tokens that pyramidStream writes, edits included.
                const std::vector<std::int32_t> values =
                    referenceDecodeBand(subblockTokens(p, subband, b, index, coding), int(e.width),
                                        int(e.height), subband, subblockRegion(p, subband, index));
                for (std::uint32_t y = 0; y < e.height; ++y)
                    for (std::uint32_t x = 0; x < e.width; ++x)
                        plane.at(e.column * block + x, e.row * block + y) =
                            values[std::size_t(y) * e.width + x];
            }
        }
    }
    return out;
}

std::vector<Plane> referenceDecode(const CoefficientPyramid& p, const Subbands& decoded,
                                   unsigned reducedLevel, bool clamp) {
    // Undoes buildPyramid in reverse order: the level shift is added back, the colour is inverted
    // in every subband, and then the synthesis runs.
    Subbands coefficients = decoded;
    for (unsigned b = 0; b < p.bands; ++b)
        addToPlane(coefficients.at(0).at(b),
                   levelShiftOf(p.spec.transformType, b, p.spec.sampleMin, p.spec.sampleMax));
    if (mixesBands(p.spec.transformType))
        for (std::vector<Plane>& subband : coefficients)
            colourStep(subband, inverseColour, p.spec.transformType);
    std::vector<Plane> out;
    for (unsigned b = 0; b < p.bands; ++b) {
        std::vector<Plane> band;
        for (const std::vector<Plane>& subband : coefficients)
            band.push_back(subband.at(b));
        // Synthesis stops at reducedLevel, so the result is that level's approximation.
        out.push_back(referenceSynthesis(band, p.spec.levels, reducedLevel));
        if (clamp) {
            // Clamping uses the spec's range, narrowed to what the output sample type can hold.
            const auto [lo, hi] = outputRange(p.spec);
            for (std::int32_t& v : out.back().samples)
                v = clampTo(v, lo, hi);
        }
    }
    return out;
}

std::vector<Plane> expectedLevel(const CoefficientPyramid& p, unsigned reducedLevel,
                                 const PlaneCoding& coding) {
    // Expects the arithmetic prediction of truncation, not the reference decode of the tokens.
    return referenceDecode(p, decodedSubbands(p, coding), reducedLevel);
}

std::vector<std::vector<std::vector<std::int32_t>>> subbandArrays(const CoefficientPyramid& p) {
    // Indexed [subband][band][sample].
    std::vector<std::vector<std::vector<std::int32_t>>> out;
    for (const std::vector<Plane>& subband : p.subbands)
        out.push_back(bandArrays(subband));
    return out;
}

std::vector<std::vector<std::int32_t>> bandArrays(const std::vector<Plane>& bands) {
    std::vector<std::vector<std::int32_t>> out;
    for (const Plane& band : bands)
        out.push_back(band.samples);
    return out;
}

} // namespace mg3test
