#pragma once

#include "px_codec_interface.h"

#include <cstdint>
#include <optional>
#include <vector>

// Drives a codec the way the host does: row by row over one strip.
namespace lzwtest {

struct RowShape {
    int width = 0;
    int bitsPerPixel = 8;
    int rows = 0;
    size_t rowBytes() const { return (static_cast<size_t>(width) * bitsPerPixel + 7) / 8; }
};

// Every row the decoder filled, in order; `complete` when all rows were.
struct Decoded {
    std::vector<uint8_t> bytes;
    bool complete = false;
};

Decoded decodeRows(PxCodecInterface& decoder, std::vector<uint8_t> compressed, RowShape shape);

// The strip the encoder wrote into one buffer of maxOutputSize bytes, or
// nullopt when a call answered 0.
std::optional<std::vector<uint8_t>> encodeRows(PxCodecInterface& encoder,
                                               const std::vector<uint8_t>& pixels, RowShape shape);

} // namespace lzwtest
