#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Classical metadata blocks for tests, byte by byte and big-endian: a
// version, a second 16-bit field, then records of a 32-bit field, the key
// name with its zero byte, type, count, dimension count, dimensions and the
// values as given.
namespace mg3test {

class ClassicalBlock {
public:
    explicit ClassicalBlock(std::uint16_t version = 1, std::uint16_t second = 0);

    // A record whose value bytes are given as they are stored.
    ClassicalBlock& record(const std::string& name, std::uint32_t type, std::uint32_t count,
                           const std::vector<std::uint32_t>& dimensions,
                           const std::vector<std::uint8_t>& valueBytes);
    // The closing record "IMAGE::EOM" (type 3, count 0, no dimensions).
    ClassicalBlock& end();
    ClassicalBlock& raw(const std::vector<std::uint8_t>& bytes);

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// Stored forms of values.
std::vector<std::uint8_t> beBytes(std::uint64_t value, int width);
std::vector<std::uint8_t> beDoubles(const std::vector<double>& values);
std::vector<std::uint8_t> beFloats(const std::vector<float>& values);
std::vector<std::uint8_t> beWords(const std::vector<std::uint16_t>& values);
std::vector<std::uint8_t> beLongs(const std::vector<std::uint32_t>& values);
// Texts each followed by its zero byte.
std::vector<std::uint8_t> texts(const std::vector<std::string>& values);

} // namespace mg3test
