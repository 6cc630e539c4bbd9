/*
 * Appends raw bytes, numbers and fixed-width names to a growing buffer in the writer's chosen byte
 * order, and moves byte vectors to and from files.
 */
#include "byte_writer.h"

#include "file_bytes.h"

#include <algorithm>
#include <cstring>

namespace correlation_test {

void ByteWriter::real(double value) {
    uint64_t bits = 0;
    // The double's bit pattern goes out as one 8-byte value, so in big order all eight bytes are
    // reversed.
    std::memcpy(&bits, &value, 8);
    put(bits, 8);
}

void ByteWriter::name(const std::string& text) {
    // A longer name is cut at 144 bytes; a 10-byte name gets 134 zero bytes after it.
    const size_t length = std::min<size_t>(text.size(), 144);
    bytes_.insert(bytes_.end(), text.begin(), text.begin() + static_cast<long>(length));
    zeros(144 - length);
}

// Values are assembled from their numeric value, least significant byte
// first, so the host's own order never matters.
void ByteWriter::put(uint64_t value, size_t size) {
    uint8_t little[8];
    for (size_t i = 0; i < size; ++i)
        little[i] = static_cast<uint8_t>(value >> (8 * i));
    // For 0x1234 at size 2, the little form 34 12 becomes 12 34.
    if (order_ == ByteOrder::Big)
        std::reverse(little, little + size);
    bytes_.insert(bytes_.end(), little, little + size);
}

void writeBytesFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    writeFileBytes(path,
                   std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::vector<uint8_t> readBytesFile(const std::string& path) {
    const std::string bytes = readFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

} // namespace correlation_test
