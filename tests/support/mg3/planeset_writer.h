#pragma once

#include "bitplane_encoder.h"
#include "mg3_stream_builder.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace mg3test {

// A token header: first byte bit 7 present, bit 6 raw, bit 5 continuation,
// bits 4-0 the lowest value bits; further bytes 7 bits each with bit 7 as
// continuation, except the fourth byte of the short form, which holds 8
// bits. minBytes pads the header with zero groups.
Bytes tokenHeader(bool present, bool raw, std::uint64_t value, bool longForm,
                  unsigned minBytes = 1);

struct PlanesetOptions {
    std::uint8_t ordering = 5;
    std::uint8_t kind = 0;                        // 0 contents inline, 2 contents apart
    std::uint64_t value = 0;                      // the packet's 8-byte value
    bool longHeaders = false;                     // the packet's second option byte 1
    bool wideTokens = false;                      // each token starts with a 16-bit value
    unsigned valueWidth = 0;                      // then a value field of 0, 1, 2 or 4 bytes
    unsigned headerBytes = 1;                     // minimum size of each token header
    std::uint64_t longestRun = ~std::uint64_t{0}; // longer absent runs are split
};

// A present token at its position in the token stream (sub-block order x
// bands x planes).
using PlacedToken = std::pair<std::uint64_t, PlaneTokenSpec>;

// The body of a plane-set packet whose header is headerSize bytes long:
// positions not listed are absent, up to totalTokens.
Bytes planesetPacketBody(const PlanesetOptions& options, std::size_t headerSize,
                         const std::vector<PlacedToken>& tokens, std::uint64_t totalTokens);

// The header packet's flag bits (2 to 5) that announce the token prefixes
// of the options: bit 2 the 16-bit value, bits 3 to 5 the value width.
std::uint64_t tokenPrefixFlags(const PlanesetOptions& options);

// A whole stream: file header, the image's header packet (flag bits for the
// token prefix set from options) and its plane-set packet.
Bytes planesetStream(ImageDescription image, const PlanesetOptions& options,
                     const std::vector<PlacedToken>& tokens, std::uint64_t totalTokens);

// The layout of the plane-set packet header that planesetStream writes.
PacketHeaderLayout planesetHeaderLayout(const PlanesetOptions& options);

} // namespace mg3test
