#pragma once

// A plain decoder of the bit-planes of one band of one sub-block, test
// side, written from the format's description and sharing nothing with the
// kernel: the MQ decoder of JPEG 2000 Part 1, Annex C (INITDEC, DECODE,
// RENORMD, BYTEIN, without marker codes) in its 32-bit register form; when
// a token's bytes end it reads 0xFF, or 0x7F after a 0xFF. Raw planes are
// read bit by bit, zeros past their bytes. The answer that the reader's
// sub-block decoder must match, planes cut short included.

#include "bitplane_encoder.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace mg3test {

// Decodes tokens (indexed by plane; the band's planes are those from the
// first present one up to the last before an absent one, plane 0 carrying
// nothing) over the region of a width x height block of subband `subband`
// with one raster scan per plane, then reconstructs: signed coefficients,
// row-major over the block, zero outside the region.
std::vector<std::int32_t>
referenceDecodeBand(const std::vector<std::optional<PlaneTokenSpec>>& tokens, int width, int height,
                    unsigned subband, const CodedRegion& region);

} // namespace mg3test
