/*
 * Builds MrSID generation-3 test streams byte by byte. fileHeader writes the magic and four
 * version bytes, and encodePacketHeader turns a PacketHeaderLayout into two flag bytes followed by
 * the fields those flags announce. Mg3StreamBuilder starts from a file header; each packet() call
 * encodes a header sized to its body, appends both, and records where they landed. The free body
 * functions build the bodies of particular packet kinds for packet() to wrap.
 */
#include "mg3_stream_builder.h"

#include <stdexcept>
#include <utility>

namespace mg3test {

namespace {

// A zero value gets width 0, so the field is left out; 0x1234 gives 2 and 0x12345 gives 4, because
// the width codes have no 3-byte form.
int smallestWidth(std::uint32_t value) {
    if (value == 0)
        return 0;
    if (value < 0x100)
        return 1;
    if (value < 0x10000)
        return 2;
    return 4;
}

// Two-bit code of a key field's width: absent, 1, 2 or 4 bytes.
std::uint8_t keyWidthCode(int width) {
    // Any other width, such as 3, has no code and throws.
    switch (width) {
    case 0:
        return 0;
    case 1:
        return 1;
    case 2:
        return 2;
    case 4:
        return 3;
    }
    throw std::invalid_argument("key width must be 0, 1, 2 or 4");
}

// Two-bit code of the body length's width: 1, 2, 4 or 8 bytes.
std::uint8_t lengthWidthCode(int width) {
    switch (width) {
    case 1:
        return 0;
    case 2:
        return 1;
    case 4:
        return 2;
    case 8:
        return 3;
    }
    throw std::invalid_argument("length width must be 1, 2, 4 or 8");
}

} // namespace

// Starts at the most significant byte: value 0x1234 at width 2 gives 0x12 then 0x34, and at width
// 1 gives only the low byte 0x34. At width 0 the first shift is -8, so the loop never runs.
void putBigEndian(Bytes& out, std::uint64_t value, int width) {
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

Bytes fileHeader(std::uint8_t major, std::uint8_t minor, std::uint8_t release, std::uint8_t build,
                 const std::string& magic) {
    // Only the magic's characters and the four version bytes are written, with no length or
    // terminator.
    Bytes out(magic.begin(), magic.end());
    out.insert(out.end(), {major, minor, release, build});
    return out;
}

Bytes encodePacketHeader(const PacketHeaderLayout& layout, std::uint64_t bodyLength) {
    // kAuto widths are resolved to the smallest width that holds the value; explicit widths are
    // kept even when too narrow, and the value is then truncated.
    const int idWidth =
        layout.idWidth == PacketHeaderLayout::kAuto ? smallestWidth(layout.id) : layout.idWidth;
    const int subIdWidth = layout.subIdWidth == PacketHeaderLayout::kAuto
                               ? smallestWidth(layout.subId)
                               : layout.subIdWidth;
    // A presence flag that is given wins over the value. Forcing one present with a zero value
    // writes zero bytes, and forcing it absent drops a non-zero value.
    const bool extraWord = layout.extraWordPresent.value_or(layout.extraWord != 0);
    const bool imageNumber = layout.imageNumberPresent.value_or(layout.imageNumber != 0);
    const bool options = layout.optionsPresent.value_or(layout.option1 != 0 || layout.option2 != 0);

    Bytes out;
    // Flag byte 0: type in bits 3-0 and the options flag in bit 6. reservedBits is or-ed in
    // unmasked, so it can also set those bits.
    out.push_back(static_cast<std::uint8_t>((layout.type & 0x0F) | (options ? 0x40 : 0) |
                                            layout.reservedBits));
    // Flag byte 1: id width code in bits 7-6, subId code in bits 5-4, then extraWord, imageNumber,
    // and the length width code in bits 1-0. For id 5, subId 0 and length width 8 this is 0x40 |
    // 0x03 = 0x43.
    out.push_back(static_cast<std::uint8_t>(
        keyWidthCode(idWidth) << 6 | keyWidthCode(subIdWidth) << 4 | (extraWord ? 0x08 : 0) |
        (imageNumber ? 0x04 : 0) | lengthWidthCode(layout.lengthWidth)));
    // Fields follow in this fixed order: id, subId, extraWord, imageNumber, option bytes, length.
    putBigEndian(out, layout.id, idWidth);
    putBigEndian(out, layout.subId, subIdWidth);
    if (extraWord)
        putBigEndian(out, layout.extraWord, 4);
    if (imageNumber)
        putBigEndian(out, layout.imageNumber, 4);
    if (options) {
        out.push_back(layout.option1);
        out.push_back(layout.option2);
    }
    // A declared lengthField replaces the real body size, so the header can disagree with the
    // bytes that follow.
    putBigEndian(out, layout.lengthField.value_or(bodyLength), layout.lengthWidth);
    return out;
}

Mg3StreamBuilder::Mg3StreamBuilder() : bytes_(fileHeader()) {}

Mg3StreamBuilder::Mg3StreamBuilder(Bytes header) : bytes_(std::move(header)) {}

// headerStart and bodyStart are offsets in the whole stream, file header included. bodyLength is
// the real body size even when the header declares another length.
Mg3StreamBuilder& Mg3StreamBuilder::packet(const PacketHeaderLayout& layout, const Bytes& body) {
    PacketPlacement placement;
    placement.headerStart = bytes_.size();
    const Bytes header = encodePacketHeader(layout, body.size());
    bytes_.insert(bytes_.end(), header.begin(), header.end());
    placement.bodyStart = bytes_.size();
    placement.bodyLength = body.size();
    bytes_.insert(bytes_.end(), body.begin(), body.end());
    placements_.push_back(placement);
    return *this;
}

// Raw bytes are appended without a placement, so placements() lists packets only.
Mg3StreamBuilder& Mg3StreamBuilder::raw(const Bytes& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

// The declared length is written in place of the real size, but all of data is still appended.
Bytes lengthBlobBody(const Bytes& data, std::optional<std::uint32_t> declaredLength) {
    Bytes out;
    putBigEndian(out, declaredLength.value_or(static_cast<std::uint32_t>(data.size())), 4);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Every field is written in this fixed order and width. The rectangle is appended whenever it is
// present, whatever flags says, and its signed corners go out as two's complement, so -1 becomes
// FF FF FF FF.
Bytes headerPacketBody(const ImageDescription& d) {
    Bytes out;
    putBigEndian(out, d.flags, 8);
    putBigEndian(out, d.width, 4);
    putBigEndian(out, d.height, 4);
    putBigEndian(out, d.levels, 1);
    putBigEndian(out, d.bands, 2);
    putBigEndian(out, d.planeCount, 1);
    putBigEndian(out, d.blockSize, 2);
    putBigEndian(out, d.bitsPerSample, 1);
    putBigEndian(out, d.sampleMin, 4);
    putBigEndian(out, d.sampleMax, 4);
    putBigEndian(out, d.colourType, 1);
    putBigEndian(out, d.auxiliaryByte, 1);
    putBigEndian(out, d.transformType, 1);
    putBigEndian(out, d.wrapFlag, 4);
    putBigEndian(out, d.codingMode, 1);
    putBigEndian(out, d.classByte, 1);
    if (d.rectangle) {
        putBigEndian(out, static_cast<std::uint32_t>(d.rectangle->x0), 4);
        putBigEndian(out, static_cast<std::uint32_t>(d.rectangle->y0), 4);
        putBigEndian(out, static_cast<std::uint32_t>(d.rectangle->x1), 4);
        putBigEndian(out, static_cast<std::uint32_t>(d.rectangle->y1), 4);
        putBigEndian(out, d.rectangle->levelOffset, 1);
    }
    return out;
}

// dataOffset is written only when given, in offsetWidth bytes after the ordering byte, kind byte
// and 8-byte value.
Bytes planesetBody(std::uint8_t ordering, std::uint8_t kind, std::uint64_t value,
                   std::optional<std::uint64_t> dataOffset, int offsetWidth) {
    Bytes out{ordering, kind};
    putBigEndian(out, value, 8);
    if (dataOffset)
        putBigEndian(out, *dataOffset, offsetWidth);
    return out;
}

} // namespace mg3test
