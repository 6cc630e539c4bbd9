/*
 * Each helper copies eight or four bytes through memcpy, so the pointer needs no alignment, and
 * swaps the bytes only when the host's order differs from the one named.
 */
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// Unaligned loads and stores in a fixed byte order.
namespace pxlzw {

inline uint64_t load64BigEndian(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    // On a little-endian host the swap puts the first byte in the top bits.
    return std::endian::native == std::endian::little ? __builtin_bswap64(v) : v;
}

inline uint64_t load64LittleEndian(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return std::endian::native == std::endian::little ? v : __builtin_bswap64(v);
}

inline void store64LittleEndian(uint8_t* p, uint64_t v) {
    if constexpr (std::endian::native != std::endian::little)
        v = __builtin_bswap64(v);
    std::memcpy(p, &v, sizeof v);
}

inline void store32BigEndian(uint8_t* p, uint32_t v) {
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap32(v);
    std::memcpy(p, &v, sizeof v);
}

} // namespace pxlzw
