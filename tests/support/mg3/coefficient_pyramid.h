#pragma once

// Whole coefficient pyramids of generation-3 images, test side.
//
// A caller gives an image (one Plane of signed 32-bit samples per band, all
// of one size, 1 x 1 upwards) and a PyramidSpec (levels, block size,
// transform type, sample range, approximation corrections). buildPyramid
// returns a CoefficientPyramid with
//  - subbands[s][band]: the coefficients as stored, numbered as the image
//    info's subband table (0 the coarsest approximation; per level group k =
//    1 coarsest .. levels finest: 4k - 3 approximation correction, 4k - 2
//    high-pass in x, 4k - 1 high-pass in y, 4k high-pass in both). This is
//    what the sub-block decoder delivers, before the decoder's level shift
//    (subband 0) and inverse colour transform (every subband);
//  - levelImages[r][band]: what a decode at reduced level r (0 = full size ..
//    levels) must give before clamping: the image itself at r = 0, else the
//    forward analysis's approximation of that level with its correction
//    (at r = levels: subband 0 plus subband 1, after the colour steps).
// From a pyramid and a PlaneCoding (last coded plane, raw planes, plane
// count), the functions below give the coded planes per sub-block, the
// placed tokens of a plane-set packet in any ordering, the header packet's
// description and a whole stream; expectedLevel gives the decoded image for
// lossy codings too (the plain reference synthesis of reference_synthesis.h).
//
// A round trip through a decoder, for example:
//   PyramidSpec spec;  spec.levels = 3;  spec.transformType = 10;
//   CoefficientPyramid p = buildPyramid(image, spec);
//   Bytes stream = pyramidStream(p);        // scan it with the plane-set reader
//   decoded level r, rows and columns [a, b]  ==  expectedLevel(p, r) there
// Sub-blocks can also be served without a stream: subblockTokens gives the
// planes of one (subband, band, sub-block).
//
// The forward colour step of a transform type is the inverse of the
// decoder's (forward_colour.h): types 4 and 7 store yiqToRgbLifting of the
// coefficient triples, 10, 13 and 16 rgbToYiqLifting; 19 and 20 store
// subband 0 minus the level shift. Throws std::invalid_argument for bad
// input (no bands, bands of different sizes, an unknown transform type, a
// band-mixing type on fewer than 3 bands) and std::overflow_error when a
// coefficient leaves the signed 32-bit range.

#include "bitplane_encoder.h"
#include "forward_wavelet.h"
#include "mg3_stream_builder.h"
#include "planeset_writer.h"
#include "subblock_order.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace mg3test {

// Correction stored at (x, y) of subband 4k - 3 of band `band`.
using PyramidCorrection =
    std::function<std::int32_t(unsigned band, unsigned subband, std::uint32_t x, std::uint32_t y)>;

struct PyramidSpec {
    unsigned levels = 0;
    unsigned blockSize = 64;
    int transformType = 1; // 1, 4, 7, 10, 13, 16, 19 or 20
    std::int32_t sampleMin = 0;
    std::int32_t sampleMax = 255;
    unsigned bitsPerSample = 8; // 8, 15 (signed 16-bit) or 16, for the header packet
    int colourType = -1;        // header's colour type; -1: 1 grey, 3 bands RGB (10), 4 CMYK (11),
                                // others multispectral (5)
    // Approximation corrections: the function when set, else pseudo-random
    // values in [-correctionMagnitude, correctionMagnitude] from
    // correctionSeed (0: zero corrections).
    PyramidCorrection correction;
    std::int32_t correctionMagnitude = 0;
    std::uint32_t correctionSeed = 1;
    // The header's rectangle (coordinates of the image at its level offset)
    // and level offset: each sub-block then codes only the region the reader
    // decodes for that rectangle, and the rest of it reads back as zero.
    std::optional<ImageDescription::Rectangle> window;
};

struct CoefficientPyramid {
    std::uint32_t width = 0, height = 0;
    unsigned bands = 0;
    PyramidSpec spec;
    std::vector<SubbandSize> sizes;              // the subband table, blocks of spec.blockSize
    std::vector<std::vector<Plane>> subbands;    // [subband][band], as stored
    std::vector<std::vector<Plane>> levelImages; // [reduced level][band], not clamped
};

CoefficientPyramid buildPyramid(const std::vector<Plane>& image, const PyramidSpec& spec);

// How the coefficients are coded into planes. Plane p carries magnitude bit
// 31 - p; each sub-block band is coded from the plane of its largest
// magnitude down to lastPlane (31: lossless); all-zero bands have no tokens.
// The coded planes of one band of one sub-block, indexed by plane.
using BandPlanes = std::vector<std::optional<PlaneTokenSpec>>;

struct PlaneCoding {
    unsigned lastPlane = 31;
    std::uint32_t rawPlanes = 0; // bit p set: plane p written as plain bits
    unsigned planeCount = 32;    // the header's plane count; must exceed lastPlane
    // When set, has the last say over the coded planes of each band of each
    // sub-block (a token cut short, say) before they are stored.
    std::function<void(unsigned subband, unsigned band, std::uint32_t index, BandPlanes& planes)>
        editPlanes;
};

// Width and height of sub-block `index` (row-major) of a subband.
struct BlockExtent {
    std::uint32_t column, row, width, height;
};
BlockExtent subblockExtent(const CoefficientPyramid& p, unsigned subband, std::uint32_t index);

// The part of sub-block `index` that is coded, in block coordinates: the
// whole block without a window; an empty axis is the range 1..0.
CodedRegion subblockRegion(const CoefficientPyramid& p, unsigned subband, std::uint32_t index);

// One band of one sub-block as stored, row-major over its extent.
std::vector<std::int32_t> subblockCoefficients(const CoefficientPyramid& p, unsigned subband,
                                               unsigned band, std::uint32_t index);

// The coded planes of one band of one sub-block, indexed by plane (absent
// planes nullopt); empty when the band has nothing to code.
std::vector<std::optional<PlaneTokenSpec>> subblockTokens(const CoefficientPyramid& p,
                                                          unsigned subband, unsigned band,
                                                          std::uint32_t index,
                                                          const PlaneCoding& coding = {});

// Every present token of the image at its position in the token stream of
// a plane-set packet with the given ordering (1, 2 or 5), increasing; and the
// number of token positions (sub-blocks x bands x plane count).
std::vector<PlacedToken> planeTokens(const CoefficientPyramid& p, int ordering,
                                     const PlaneCoding& coding = {});
std::uint64_t tokenPositions(const CoefficientPyramid& p, const PlaneCoding& coding = {});

// The header packet's description of the pyramid's image.
ImageDescription imageDescription(const CoefficientPyramid& p, const PlaneCoding& coding = {});

// A whole stream: file header, header packet, plane-set packet
// (options.ordering names the sub-block order).
Bytes pyramidStream(const CoefficientPyramid& p, const PlanesetOptions& options = {},
                    const PlaneCoding& coding = {});

// The coefficients the sub-block decoder reconstructs from the coded planes
// ([subband][band]; equal to subbands for lastPlane 31).
std::vector<std::vector<Plane>> decodedSubbands(const CoefficientPyramid& p,
                                                const PlaneCoding& coding = {});

// The decoder's answer at reduced level r for given decoded coefficients:
// level shift, inverse colour transform, reference synthesis, then (when
// clamp is set) every sample limited to the sample range and to what the
// output type holds (8 bits 0..255, 16 bits 0..65535, 15 bits signed 16-bit);
// [band]. The CMYK rebuild is not applied (forward_colour.h has it).
std::vector<Plane> referenceDecode(const CoefficientPyramid& p,
                                   const std::vector<std::vector<Plane>>& decoded,
                                   unsigned reducedLevel, bool clamp = true);

// The coefficients decoded from the stored planes (edited ones included) by
// the test-side reference decoder (reference_plane_decoder.h), [subband][band].
std::vector<std::vector<Plane>> referenceSubbands(const CoefficientPyramid& p,
                                                  const PlaneCoding& coding = {});

// referenceDecode of decodedSubbands: the expected image at reduced level r.
std::vector<Plane> expectedLevel(const CoefficientPyramid& p, unsigned reducedLevel,
                                 const PlaneCoding& coding = {});

// Plain arrays for callers that keep coefficients and samples as nested
// vectors: [subband][band][y x width + x] and [band][y x width + x].
std::vector<std::vector<std::vector<std::int32_t>>> subbandArrays(const CoefficientPyramid& p);
std::vector<std::vector<std::int32_t>> bandArrays(const std::vector<Plane>& bands);

} // namespace mg3test
