#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Test-side writer of LZW code streams, from the format description: codes
// of given widths packed into bytes, the last byte padded with zero bits.
namespace lzwtest {

enum class BitOrder { MsbFirst, LsbFirst };

struct Code {
    unsigned value;
    unsigned width;
};

std::vector<uint8_t> packCodes(const std::vector<Code>& codes, BitOrder order);

// Codes all of one width.
std::vector<uint8_t> packCodes(const std::vector<unsigned>& values, unsigned width, BitOrder order);

} // namespace lzwtest
