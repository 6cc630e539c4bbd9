#pragma once

#include "byte_fields.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class PxStream;

// The first image file directory of a TIFF file: "II" (little-endian) or any
// other mark (big-endian), then in that order either 42, the 32-bit offset
// of the directory, a 16-bit entry count and 12-byte entries with 4-byte
// value fields (classic TIFF), or 43, the offset size 8, a zero, the 64-bit
// offset of the directory, a 64-bit entry count and 20-byte entries with
// 8-byte value fields (BigTIFF). Other numbers are refused. Only the first
// directory is read, so no chain of directories is followed.
namespace correlation {

enum TiffFieldType : uint16_t {
    TiffShort = 3,
    TiffDouble = 12,
    TiffLong8 = 16,
    TiffIfd8 = 18,
};

struct TiffEntry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint64_t count = 0;
    // The first value of the value field as a number: SHORT as 16 bits,
    // LONG8 and IFD8 of BigTIFF as 64 bits, anything else as 32 bits.
    uint64_t value = 0;
    // The value field as an offset (32 bits, 64 in BigTIFF): where the
    // values lie when they do not fit in the field.
    uint64_t offset = 0;
    // The value field as stored, for values that fit in it.
    std::array<uint8_t, 8> field{};
};

struct TiffDirectory {
    Order order = Order::Little;
    bool bigTiff = false;
    std::vector<TiffEntry> entries;
};

std::optional<TiffDirectory> readFirstTiffDirectory(PxStream& stream);

// The first `count` SHORT values of an entry, from its value field or from
// its offset, in the file's byte order; nothing when the entry holds fewer
// or they do not all lie inside the file.
std::optional<std::vector<uint16_t>> readTiffShorts(PxStream& stream, const TiffDirectory& tiff,
                                                    const TiffEntry& entry, uint64_t count);

// The same for doubles.
std::optional<std::vector<double>> readTiffDoubles(PxStream& stream, const TiffDirectory& tiff,
                                                   const TiffEntry& entry, uint64_t count);

} // namespace correlation
