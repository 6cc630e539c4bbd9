#pragma once

#include "resource_file_writer.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

// Version-1 resource files taken apart from the format's tables, to check
// what a writer stored.
namespace correlation_test {

struct ResourceV1Layout {
    uint32_t directoryAt = 0;
    // Each entry's type, byte order and data, in directory order; a type-258
    // record unscrambled.
    std::vector<ResourceEntryData> entries;
};

// Nothing for another magic or version, or for a directory or data that
// lies beyond the file.
std::optional<ResourceV1Layout> readResourceV1(const std::vector<uint8_t>& file);

// The inverse of scrambledRecord: every byte's bits rotated left by 3, then
// byte i taken from (i + 77) mod 208.
std::vector<uint8_t> unscrambledRecord(const std::vector<uint8_t>& stored);

// An entry as a failing test shows it: type, byte order, length and a sum of
// its data bytes.
void PrintTo(const ResourceEntryData& entry, std::ostream* out);

} // namespace correlation_test
