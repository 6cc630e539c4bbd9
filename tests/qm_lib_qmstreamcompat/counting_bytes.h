#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Bytes first, first + 1, ... 255, 0, 1, ... of the given length.
inline std::string countingBytes(size_t length, uint8_t first = 0) {
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i)
        bytes[i] = char(uint8_t(first + i));
    return bytes;
}
