#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Bytes laid out value by value in a chosen byte order, whatever the host's
// own order.
namespace correlation_test {

enum class ByteOrder { Little, Big };

class ByteWriter {
public:
    explicit ByteWriter(ByteOrder order) : order_(order) {}

    void byte(uint8_t value) { bytes_.push_back(value); }
    void bytes(const std::vector<uint8_t>& values) {
        bytes_.insert(bytes_.end(), values.begin(), values.end());
    }
    void zeros(size_t count) { bytes_.insert(bytes_.end(), count, 0); }
    void word(uint16_t value) { put(value, 2); }
    void longWord(uint32_t value) { put(value, 4); }
    void quadWord(uint64_t value) { put(value, 8); }
    void real(double value);
    // A fixed 144-byte name field, cut and zero-padded.
    void name(const std::string& text);
    size_t size() const { return bytes_.size(); }
    std::vector<uint8_t> take() { return std::move(bytes_); }

private:
    void put(uint64_t value, size_t size);

    ByteOrder order_;
    std::vector<uint8_t> bytes_;
};

void writeBytesFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readBytesFile(const std::string& path);

} // namespace correlation_test
