#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// Fixed-width values in stored bytes, in either byte order, whatever the
// host's own order.
namespace correlation {

enum class Order { Little, Big };

template <class T> T loadValue(const uint8_t* bytes, Order order = Order::Little) {
    static_assert(sizeof(T) <= 8);
    uint8_t ordered[sizeof(T)];
    const bool reverse = (order == Order::Big) != (std::endian::native == std::endian::big);
    for (size_t i = 0; i < sizeof(T); ++i)
        ordered[i] = bytes[reverse ? sizeof(T) - 1 - i : i];
    T value;
    std::memcpy(&value, ordered, sizeof(T));
    return value;
}

inline uint16_t loadU16(const uint8_t* bytes, Order order = Order::Little) {
    return loadValue<uint16_t>(bytes, order);
}
inline uint32_t loadU32(const uint8_t* bytes, Order order = Order::Little) {
    return loadValue<uint32_t>(bytes, order);
}
inline double loadDouble(const uint8_t* bytes, Order order = Order::Little) {
    return loadValue<double>(bytes, order);
}

// Little-endian stores, for the layouts the plug-in writes.
template <class T> void storeValue(uint8_t* bytes, T value) {
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    const bool reverse = std::endian::native == std::endian::big;
    for (size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = raw[reverse ? sizeof(T) - 1 - i : i];
}

// Appends little-endian values to a byte buffer.
class ByteAppender {
public:
    explicit ByteAppender(std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    template <class T> void put(T value) {
        const size_t at = bytes_.size();
        bytes_.resize(at + sizeof(T));
        storeValue(bytes_.data() + at, value);
    }
    void u16(uint16_t value) { put(value); }
    void u32(uint32_t value) { put(value); }
    void real(double value) { put(value); }
    void raw(const void* data, size_t size) {
        const auto* b = static_cast<const uint8_t*>(data);
        bytes_.insert(bytes_.end(), b, b + size);
    }
    void zeros(size_t count) { bytes_.insert(bytes_.end(), count, 0); }

private:
    std::vector<uint8_t>& bytes_;
};

} // namespace correlation
