#pragma once

#include "byte_fields.h"

#include <cstdint>
#include <optional>
#include <vector>

class PxStream;

// The first image file directory of a classic TIFF file: "II" (little-endian)
// or any other mark (big-endian), the number 42 in that order, the offset of
// the directory, a 16-bit entry count and 12-byte entries. BigTIFF (43) and
// other numbers are refused.
namespace correlation {

enum TiffFieldType : uint16_t {
    TiffShort = 3,
    TiffDouble = 12,
};

struct TiffEntry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    // The value field: a SHORT value as 16 bits, anything else as 32 bits
    // (an offset when the values do not fit in 4 bytes).
    uint32_t value = 0;
    // The value field as 32 bits whatever the type: the offset of SHORT
    // values that do not fit in it.
    uint32_t offset = 0;
};

struct TiffDirectory {
    Order order = Order::Little;
    std::vector<TiffEntry> entries;
};

std::optional<TiffDirectory> readFirstTiffDirectory(PxStream& stream);

// `count` SHORT values at `offset` in the file's byte order; nothing when
// they do not all lie inside the file.
std::optional<std::vector<uint16_t>> readTiffShorts(PxStream& stream, Order order, uint32_t offset,
                                                    uint64_t count);

// `count` doubles at `offset` in the file's byte order; nothing when they do
// not all lie inside the file.
std::optional<std::vector<double>> readTiffDoubles(PxStream& stream, Order order, uint32_t offset,
                                                   uint64_t count);

} // namespace correlation
