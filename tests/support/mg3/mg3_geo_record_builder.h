#pragma once

#include "mg3_stream_builder.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// Writes georeference record blobs (length-blob key 3, 0, image number) byte
// by byte for tests.
namespace mg3test {

// A pixel array: 16-bit count, kind byte, then samples — one byte each for
// kind 5, two big-endian bytes for kind 7, nothing for any other kind. The
// samples are written as given, whatever count says.
struct GeoPixel {
    std::uint16_t count = 0;
    std::uint8_t kind = 5;
    std::vector<std::uint16_t> samples;
};

// Origin x, y; far corner x, y; resolution x, y.
using GeoTransform = std::array<double, 6>;

struct GeoRecordDescription {
    std::optional<GeoTransform> transform; // flag bit 0
    std::optional<std::uint32_t> tag;      // flag bit 1
    std::optional<GeoPixel> noData;        // flag bit 2
    std::optional<GeoPixel> background;    // flag bit 3
    std::uint8_t extraFlags = 0;           // or-ed into the flags byte
};

Bytes pixelArrayBytes(const GeoPixel& pixel);
Bytes geoRecordBytes(const GeoRecordDescription& record);

// The header layout of the length-blob packet that holds image n's record.
PacketHeaderLayout geoRecordLayout(std::uint32_t imageNumber);

} // namespace mg3test
