#pragma once

#include <cstdint>

// The first byte of a metadata fuzz input: what the rest of the bytes hold
// (bits 0-1) and their byte order (bit 2 set: little-endian).
namespace metadata_fuzz {

enum Content : uint8_t {
    ValueContent = 0,
    RecordContent = 1,
    DimensionsContent = 2,
    RecordsContent = 3, // records one after another, as a stored database
};

inline constexpr uint8_t kLittleEndianBit = 4;

} // namespace metadata_fuzz
