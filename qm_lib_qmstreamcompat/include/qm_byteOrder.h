#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>

namespace Quillmark {

// Byte order codes: 2 is little-endian (the order of the platform the
// format was made on); every other code is big-endian. Stored bytes are the
// same on every machine.
inline constexpr int32_t byteOrderBigEndian = 1;
inline constexpr int32_t byteOrderLittleEndian = 2;

inline bool isBigEndianOrder(int32_t order) {
    return order != byteOrderLittleEndian;
}

inline void swapTwoBytes(uint8_t& a, uint8_t& b) {
    const uint8_t t = a;
    a = b;
    b = t;
}

inline void reverseBytes4(uint32_t& value) {
    value = __builtin_bswap32(value);
}
inline void reverseBytes8(uint64_t& value) {
    value = __builtin_bswap64(value);
}

// The unsigned value stored in sizeof(T) bytes in the given order.
template <std::unsigned_integral T> T loadUnsigned(const uint8_t* bytes, bool bigEndian) {
    T value = 0;
    for (size_t i = 0; i < sizeof(T); ++i) {
        const size_t index = bigEndian ? i : sizeof(T) - 1 - i;
        value = T(value << 8) | T(bytes[index]);
    }
    return value;
}

// Stores value in sizeof(T) bytes in the given order.
template <std::unsigned_integral T> void storeUnsigned(uint8_t* bytes, T value, bool bigEndian) {
    for (size_t i = 0; i < sizeof(T); ++i) {
        const size_t index = bigEndian ? sizeof(T) - 1 - i : i;
        bytes[index] = uint8_t(value);
        value = T(value >> 8);
    }
}

} // namespace Quillmark
