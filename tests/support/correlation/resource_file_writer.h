#pragma once

#include "byte_writer.h"

#include <cstdint>
#include <vector>

// Resource files (".res") laid out from the format's tables. Header, 40
// bytes (44 in version 2), little-endian: "KVR RESOURCE FILE" CR 1A CR, six
// zero bytes, 0x4949, version, entry count, directory offset, entry size.
namespace correlation_test {

// One version-1 entry and its data, stored in `order` (the entry's mark is
// 0x4949 for little-endian data, 0x4D4D for big-endian).
struct ResourceEntryData {
    uint16_t type;
    ByteOrder order;
    std::vector<uint8_t> data;
    bool operator==(const ResourceEntryData&) const = default;
};

// Where a version-1 file keeps its directory: right after the header, or
// after all the data.
enum class DirectoryPlace { AfterHeader, AtEnd };

// The header, the directory right after it (or after the data), then each
// entry's data in turn. A type-258 record is stored in its scrambled form.
std::vector<uint8_t> resourceV1Bytes(const std::vector<ResourceEntryData>& entries,
                                     DirectoryPlace place = DirectoryPlace::AfterHeader);

// The storage form of a 208-byte type-258 record: byte i moves to
// (i + 77) mod 208, then every byte's bits are rotated right by 3.
std::vector<uint8_t> scrambledRecord(const std::vector<uint8_t>& record);

struct ResourceV2Fields {
    double originX = 0, originY = 0, scaleX = 1, scaleY = 1;
    bool transparent = false; // tag 328
    uint8_t red = 0, green = 0, blue = 0;
};

// Version 2: the 44-byte header, entry count 8, eight 12-byte tag entries,
// the four doubles at 142, 150, 158, 166.
std::vector<uint8_t> resourceV2Bytes(const ResourceV2Fields& fields);

} // namespace correlation_test
