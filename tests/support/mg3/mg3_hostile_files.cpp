/*
 * Builds crafted generation-3 files by writing ordinary images with the file writer and then
 * changing them. Either a byte of the finished stream is overwritten, or editHeader changes the
 * header after the pixels have been described at their real size. texturedPlane supplies fixed,
 * non-flat pixels, so the coded variants hold planes in every subband.
 */
#include "mg3_hostile_files.h"

#include <stdexcept>

namespace mg3test {

namespace {

constexpr unsigned kLargestBlock = 65535;

// Smooth slopes with a little hashed noise, so every subband codes planes.
Plane texturedPlane(std::uint32_t width, std::uint32_t height) {
    Plane plane(width, height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint32_t h = x * 0x9e3779b1u ^ y * 0x85ebca77u;
            h ^= h >> 15;
            // The slope plus hashed noise of 0 to 22 is reduced mod 256, keeping every sample
            // within 8-bit range.
            plane.at(x, y) = static_cast<std::int32_t>((x * 3 + y * 2 + h % 23) % 256);
        }
    return plane;
}

} // namespace

Bytes damagedWidthFile(std::uint8_t secondWidthByte, bool coded) {
    Mg3ImageFile image;
    image.width = 200;
    image.height = 150;
    image.levels = 2;
    if (coded)
        image.pixels = {texturedPlane(image.width, image.height)};
    Mg3StreamBuilder stream;
    appendImagePackets(stream, image, 0);
    Bytes bytes = stream.bytes();
    // The first placement is the header packet, since appendImagePackets writes it first. Skipping
    // its 8-byte flag word reaches the width's first byte, and +1 gives the second.
    const std::size_t at = stream.placements().front().bodyStart + 8 + 1;
    // Throws if the packet layout ever moves the width, so a test never damages the wrong byte
    // unnoticed.
    if (at != kWidthSecondByte)
        throw std::logic_error("the header packet's width is not where it is documented");
    // The width 200 is stored big-endian as 00 00 00 C8, so 0xD1 makes it 0x00D100C8 = 209 × 65536
    // + 200 = 13,697,224.
    bytes[at] = secondWidthByte;
    return bytes;
}

Bytes hugeBlocksEmptyFile(std::uint32_t side) {
    Mg3ImageFile image;
    image.width = image.height = side;
    image.levels = 1;
    image.blockSize = kLargestBlock;
    return writeImageFile(image);
}

Bytes hugeBlocksCodedFile(std::uint32_t side) {
    Mg3ImageFile image;
    image.width = image.height = 64;
    image.levels = 1;
    image.blockSize = kLargestBlock;
    image.pixels = {texturedPlane(64, 64)};
    // Only the header's size changes; the pixels and plane set stay 64 × 64.
    image.editHeader = [side](ImageDescription& d) { d.width = d.height = side; };
    return writeImageFile(image);
}

Mg3ImageFile signedRangeImage(const Plane& pixels) {
    Mg3ImageFile image;
    image.width = pixels.width;
    image.height = pixels.height;
    image.levels = 1;
    image.blockSize = 16;
    image.sampleMin = -128;
    image.sampleMax = 127;
    image.pixels = {pixels};
    return image;
}

} // namespace mg3test
