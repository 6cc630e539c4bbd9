/*
 * Reads and appends 32-bit little-endian integers, low byte first: bytes 01 02 03 04 load as
 * 0x04030201.
 */
#pragma once

#include <cstdint>
#include <string>

// 32-bit little-endian numbers of the test-only file formats.

inline uint32_t loadLittleEndian32(const unsigned char* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

inline void appendLittleEndian32(std::string& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes += char((value >> (8 * i)) & 0xFF);
}
