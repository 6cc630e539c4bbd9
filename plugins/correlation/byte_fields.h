#pragma once

#include "byte_order.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Fixed-width values in stored bytes: loads in either byte order, stores
// little-endian, for the layouts the plug-in writes.
namespace correlation {

using Order = pw::ByteOrder;
using pw::loadValue;
using pw::storeValue;

inline uint16_t loadU16(const uint8_t* bytes, Order order = Order::Little) {
    return loadValue<uint16_t>(bytes, order);
}
inline uint32_t loadU32(const uint8_t* bytes, Order order = Order::Little) {
    return loadValue<uint32_t>(bytes, order);
}
inline double loadDouble(const uint8_t* bytes, Order order = Order::Little) {
    return loadValue<double>(bytes, order);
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
