#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Old-style TIFF LZW as early writers produced it: codes packed least
// significant bit first, the code width growing one code later than in
// TIFF LZW. Starts with CLEAR and ends with END.
std::vector<uint8_t> encodeOldStyleLzw(const uint8_t* data, size_t size);
