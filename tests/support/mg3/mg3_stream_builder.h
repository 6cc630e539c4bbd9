#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Writes generation-3 MrSID streams byte by byte for tests: the file header,
// packet headers in every width combination the format allows (not only the
// canonical one), and the bodies of the packet kinds the kernel reads.
namespace mg3test {

using Bytes = std::vector<std::uint8_t>;

// Appends value as width big-endian bytes (width 0 appends nothing).
void putBigEndian(Bytes& out, std::uint64_t value, int width);

Bytes fileHeader(std::uint8_t major = 3, std::uint8_t minor = 0, std::uint8_t release = 26,
                 std::uint8_t build = 113, const std::string& magic = "msid");

// How a packet header is laid out on disk. The default values give the
// canonical form: the smallest width that holds id and subId, each optional
// word present exactly when it is non-zero, and an eight-byte body length.
struct PacketHeaderLayout {
    static constexpr int kAuto = -1;

    std::uint8_t type = 0;
    std::uint32_t id = 0;
    std::uint32_t subId = 0;
    std::uint32_t imageNumber = 0;
    std::uint32_t extraWord = 0;
    std::uint8_t option1 = 0;
    std::uint8_t option2 = 0;

    int idWidth = kAuto;                      // 0, 1, 2 or 4 bytes
    int subIdWidth = kAuto;                   // 0, 1, 2 or 4 bytes
    std::optional<bool> extraWordPresent;     // default: extraWord != 0
    std::optional<bool> imageNumberPresent;   // default: imageNumber != 0
    std::optional<bool> optionsPresent;       // default: either option byte != 0
    int lengthWidth = 8;                      // 1, 2, 4 or 8 bytes
    std::optional<std::uint64_t> lengthField; // stored instead of the body's size
    std::uint8_t reservedBits = 0;            // or-ed into flag byte 0 (bits 4, 5, 7)
};

constexpr std::uint64_t kLengthToEnd = ~std::uint64_t{0};

// The header bytes for a body of bodyLength bytes.
Bytes encodePacketHeader(const PacketHeaderLayout& layout, std::uint64_t bodyLength);

// Where one packet landed in the stream.
struct PacketPlacement {
    std::uint64_t headerStart = 0;
    std::uint64_t bodyStart = 0;
    std::uint64_t bodyLength = 0;
};

class Mg3StreamBuilder {
public:
    // Starts with the file header "msid" 3.0.26.113.
    Mg3StreamBuilder();
    explicit Mg3StreamBuilder(Bytes header);

    Mg3StreamBuilder& packet(const PacketHeaderLayout& layout, const Bytes& body);
    Mg3StreamBuilder& raw(const Bytes& bytes);

    const Bytes& bytes() const { return bytes_; }
    const std::vector<PacketPlacement>& placements() const { return placements_; }

private:
    Bytes bytes_;
    std::vector<PacketPlacement> placements_;
};

// Body of a length-blob packet (type 2): a 32-bit big-endian length, then the
// data. declaredLength, when given, is stored instead of data's size.
Bytes lengthBlobBody(const Bytes& data, std::optional<std::uint32_t> declaredLength = {});

// Body of a header packet (type 1). The flag word is written as given; the
// rectangle record is written when present (set kRectangleFlag to announce it).
struct ImageDescription {
    static constexpr std::uint64_t kRectangleFlag = std::uint64_t{1} << 15;

    std::uint64_t flags = 6;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t levels = 0;
    std::uint16_t bands = 1;
    std::uint8_t planeCount = 8;
    std::uint16_t blockSize = 64;
    std::uint8_t bitsPerSample = 8;
    std::uint32_t sampleMin = 0;
    std::uint32_t sampleMax = 255;
    std::uint8_t colourType = 1;
    std::uint8_t auxiliaryByte = 0;
    std::uint8_t transformType = 0;
    std::uint32_t wrapFlag = 0;
    std::uint8_t codingMode = 0;
    std::uint8_t classByte = 1;

    struct Rectangle {
        std::int32_t x0, y0, x1, y1;
        std::uint8_t levelOffset;
    };
    std::optional<Rectangle> rectangle;
};

Bytes headerPacketBody(const ImageDescription& description);

// Body of a plane-set packet (type 4): ordering byte, kind byte, the 64-bit
// value and, when given, the data offset in offsetWidth (4 or 8) bytes.
Bytes planesetBody(std::uint8_t ordering, std::uint8_t kind, std::uint64_t value,
                   std::optional<std::uint64_t> dataOffset = {}, int offsetWidth = 4);

} // namespace mg3test
