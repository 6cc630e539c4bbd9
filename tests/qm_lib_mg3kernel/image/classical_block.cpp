/*
 * Builds the byte images of classical metadata blocks for tests. beBytes writes a value most
 * significant byte first, keeping only its low width bytes. The typed helpers pass each value's
 * bits through beBytes and join the results, and texts zero-terminates strings. ClassicalBlock
 * appends every piece to one buffer through raw, so the header, records and end record appear in
 * call order, with no check of counts against value bytes.
 */
#include "classical_block.h"

#include <bit>

namespace mg3test {

// For example, beBytes(0x0102, 4) gives 00 00 01 02; bits above 8 * width are dropped, and a width
// of 0 gives no bytes.
std::vector<std::uint8_t> beBytes(std::uint64_t value, int width) {
    std::vector<std::uint8_t> out;
    for (int i = width - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return out;
}

namespace {
template <typename T> std::vector<std::uint8_t> joined(const std::vector<T>& values, int width) {
    std::vector<std::uint8_t> out;
    for (const T& value : values) {
        std::uint64_t bits = 0;
        // Floating values are stored by their bit pattern through bit_cast rather than converted,
        // while integer types are widened as they are.
        if constexpr (sizeof(T) == 8)
            bits = std::bit_cast<std::uint64_t>(value);
        else if constexpr (sizeof(T) == 4)
            bits = std::bit_cast<std::uint32_t>(value);
        else
            bits = value;
        const auto stored = beBytes(bits, width);
        out.insert(out.end(), stored.begin(), stored.end());
    }
    return out;
}
} // namespace

std::vector<std::uint8_t> beDoubles(const std::vector<double>& values) {
    return joined(values, 8);
}
std::vector<std::uint8_t> beFloats(const std::vector<float>& values) {
    return joined(values, 4);
}
std::vector<std::uint8_t> beWords(const std::vector<std::uint16_t>& values) {
    return joined(values, 2);
}
std::vector<std::uint8_t> beLongs(const std::vector<std::uint32_t>& values) {
    return joined(values, 4);
}

// An empty string still contributes its single zero byte, so "a", "" gives 'a', 0, 0.
std::vector<std::uint8_t> texts(const std::vector<std::string>& values) {
    std::vector<std::uint8_t> out;
    for (const std::string& value : values) {
        out.insert(out.end(), value.begin(), value.end());
        out.push_back(0);
    }
    return out;
}

// The header is just the two 16-bit fields, big-endian.
ClassicalBlock::ClassicalBlock(std::uint16_t version, std::uint16_t second) {
    raw(beBytes(version, 2)).raw(beBytes(second, 2));
}

ClassicalBlock& ClassicalBlock::record(const std::string& name, std::uint32_t type,
                                       std::uint32_t count,
                                       const std::vector<std::uint32_t>& dimensions,
                                       const std::vector<std::uint8_t>& valueBytes) {
    // A fixed 32-bit field opens every record. The dimension count is taken from
    // dimensions.size(), and valueBytes is appended unchecked, which lets tests write records that
    // disagree with their count.
    raw(beBytes(0x01020304, 4));
    raw(texts({name}));
    raw(beBytes(type, 4)).raw(beBytes(count, 4)).raw(beBytes(dimensions.size(), 4));
    for (std::uint32_t size : dimensions)
        raw(beBytes(size, 4));
    return raw(valueBytes);
}

ClassicalBlock& ClassicalBlock::end() {
    return record("IMAGE::EOM", 3, 0, {}, {});
}

// Returns the block itself, so calls can be chained.
ClassicalBlock& ClassicalBlock::raw(const std::vector<std::uint8_t>& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

} // namespace mg3test
