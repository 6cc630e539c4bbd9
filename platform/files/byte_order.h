#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// Fixed-width values in stored bytes, in either byte order, whatever the
// host's own order.
namespace pw {

enum class ByteOrder { Little, Big };

namespace detail {

constexpr bool reversesBytes(ByteOrder order) {
    return (order == ByteOrder::Big) != (std::endian::native == std::endian::big);
}

} // namespace detail

// The value stored in sizeof(T) bytes in the given order.
template <class T> T loadValue(const uint8_t* bytes, ByteOrder order = ByteOrder::Little) {
    static_assert(std::is_arithmetic_v<T> && sizeof(T) <= 8);
    uint8_t ordered[sizeof(T)];
    const bool reverse = detail::reversesBytes(order);
    for (size_t i = 0; i < sizeof(T); ++i)
        ordered[i] = bytes[reverse ? sizeof(T) - 1 - i : i];
    T value;
    std::memcpy(&value, ordered, sizeof(T));
    return value;
}

// Stores value in sizeof(T) bytes in the given order.
template <class T> void storeValue(uint8_t* bytes, T value, ByteOrder order = ByteOrder::Little) {
    static_assert(std::is_arithmetic_v<T> && sizeof(T) <= 8);
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    const bool reverse = detail::reversesBytes(order);
    for (size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = raw[reverse ? sizeof(T) - 1 - i : i];
}

} // namespace pw
