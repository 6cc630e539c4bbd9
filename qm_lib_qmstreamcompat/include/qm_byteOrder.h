#pragma once

#include "byte_order.h"

#include <concepts>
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
    return pw::loadValue<T>(bytes, bigEndian ? pw::ByteOrder::Big : pw::ByteOrder::Little);
}

// Stores value in sizeof(T) bytes in the given order.
template <std::unsigned_integral T> void storeUnsigned(uint8_t* bytes, T value, bool bigEndian) {
    pw::storeValue<T>(bytes, value, bigEndian ? pw::ByteOrder::Big : pw::ByteOrder::Little);
}

} // namespace Quillmark
