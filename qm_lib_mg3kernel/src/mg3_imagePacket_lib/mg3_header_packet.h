/*
 * Declares the type-1 header packet, which carries one image's MG3ImageInfo (owned or borrowed), a
 * 64-bit flag word and an extended marker, together with the one-call reader and writer for its
 * body, bound to type 1 by MG3HeaderPacketFactory.
 */
#pragma once

#include "mg3_image_info.h"
#include "mg3_packet.h"
#include "mg3_packet_factory.h"

#include <cstdint>
#include <memory>

namespace Quillmark {

// Type 1: the description of one image (or tile) of the stream, whose
// header's imageNumber is the image's number.
class MG3HeaderPacket final : public MG3Packet {
public:
    static constexpr int kType = 1;
    // Bits of the body's flag word; the reader refuses any body that sets kExtendedFlag.
    static constexpr std::uint64_t kWideTokensFlag = std::uint64_t{1} << 2;
    static constexpr std::uint64_t kRectangleFlag = std::uint64_t{1} << 15;
    static constexpr std::uint64_t kExtendedFlag = std::uint64_t{1} << 17;

    using MG3Packet::MG3Packet;
    ~MG3HeaderPacket() override;

    const MG3ImageInfo* imageInfo() const { return imageInfo_; }
    // Also sets the rectangle flag when the info has a rectangle.
    void setImageInfo(MG3ImageInfo* info, bool owns);
    bool extended() const { return extended_; }
    void setExtended(bool extended);
    std::uint64_t flags() const { return flags_; }

    bool equals(const MG3Packet& other) const override;
    std::unique_ptr<MG3PacketObject> clone() const override;

private:
    // Lets the reader set extended_ and flags_ directly, bypassing setExtended and the rectangle
    // logic of setImageInfo.
    friend class MG3HeaderPacketReader;

    MG3ImageInfo* imageInfo_ = nullptr;
    bool ownsImageInfo_ = false;
    bool extended_ = false;
    // A new packet starts with bits 1 and 2 set; bit 2 is kWideTokensFlag, which the writer
    // replaces from the info anyway.
    std::uint64_t flags_ = 6;
};

class MG3HeaderPacketReader final : public MG3PacketReader {
public:
    explicit MG3HeaderPacketReader(MG3HeaderPacket& packet) : packet_(packet) {}
    int read(MG3StreamIO& io, std::uint64_t bodyLength) override;

private:
    MG3HeaderPacket& packet_;
};

class MG3HeaderPacketWriter final : public MG3PacketWriter {
public:
    explicit MG3HeaderPacketWriter(MG3HeaderPacket& packet) : packet_(packet) {}
    int write(MG3StreamIO& io) override;

private:
    MG3HeaderPacket& packet_;
};

using MG3HeaderPacketFactory = MG3KindFactory<MG3HeaderPacket::kType, MG3HeaderPacket,
                                              MG3HeaderPacketReader, MG3HeaderPacketWriter>;

} // namespace Quillmark
