/*
 * Writes and reads the 60-byte test container header in little-endian order. Each double is split
 * into two 32-bit words, low word first, through bit_cast, so its eight bytes are its
 * little-endian representation. The parser reads fixed offsets that match the writer's append
 * order: 8 bytes of magic, four 32-bit fields, four doubles and the seed. Bytes after the header
 * are ignored.
 */
#include "ncs_test_container.h"

#include "little_endian.h"

#include <bit>
#include <cstring>

namespace {

void appendDouble(std::string& bytes, double value) {
    const auto bits = std::bit_cast<uint64_t>(value);
    appendLittleEndian32(bytes, uint32_t(bits));
    appendLittleEndian32(bytes, uint32_t(bits >> 32));
}

double loadDouble(const unsigned char* bytes) {
    const uint64_t bits =
        uint64_t(loadLittleEndian32(bytes)) | uint64_t(loadLittleEndian32(bytes + 4)) << 32;
    return std::bit_cast<double>(bits);
}

} // namespace

std::string ncsTestContainerBytes(const NcsTestImage& image) {
    // The magic supplies the first 8 bytes. The appends below add 16 + 32 + 4 bytes, for 60 in
    // total, which equals kNcsTestHeaderBytes.
    std::string bytes(kNcsTestMagic);
    appendLittleEndian32(bytes, image.width);
    appendLittleEndian32(bytes, image.height);
    appendLittleEndian32(bytes, image.bands);
    appendLittleEndian32(bytes, uint32_t(image.cellUnits));
    appendDouble(bytes, image.cellIncrementX);
    appendDouble(bytes, image.cellIncrementY);
    appendDouble(bytes, image.originX);
    appendDouble(bytes, image.originY);
    appendLittleEndian32(bytes, image.seed);
    return bytes;
}

std::optional<NcsTestImage> parseNcsTestContainer(std::string_view bytes) {
    if (bytes.size() < kNcsTestHeaderBytes || !bytes.starts_with(kNcsTestMagic))
        return std::nullopt;
    // Files shorter than the header, or without the magic, were rejected above, so every load
    // stays within the 60 bytes.
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    NcsTestImage image;
    image.width = loadLittleEndian32(b + 8);
    image.height = loadLittleEndian32(b + 12);
    image.bands = loadLittleEndian32(b + 16);
    // The stored word is reinterpreted as signed, reversing the uint32_t cast used when writing.
    image.cellUnits = int32_t(loadLittleEndian32(b + 20));
    image.cellIncrementX = loadDouble(b + 24);
    image.cellIncrementY = loadDouble(b + 32);
    image.originX = loadDouble(b + 40);
    image.originY = loadDouble(b + 48);
    image.seed = loadLittleEndian32(b + 56);
    return image;
}
