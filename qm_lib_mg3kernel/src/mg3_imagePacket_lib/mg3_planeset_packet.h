#pragma once

#include "mg3_packet.h"
#include "mg3_packet_factory.h"

#include <cstdint>

namespace Quillmark {

// Type 4: the packet that holds every coded bit-plane of an image. Its
// fixed body names the sub-block ordering and where the tokens lie.
class MG3PlanesetPacket final : public MG3Packet {
public:
    static constexpr int kType = 4;
    using MG3Packet::MG3Packet;

    std::uint8_t orderingFlags() const { return orderingFlags_; }
    // 0 tokens inline, 2 token contents apart; 4 before the body is read.
    std::uint8_t kind() const { return kind_; }
    std::uint64_t planesetValue() const { return planesetValue_; }
    std::int64_t dataOffset() const { return dataOffset_; }
    // Stream position of the packet's own header.
    std::uint64_t headerPosition() const { return headerPosition_; }
    // Stream position just past the body: every token lies before it.
    // kEndUnknown for a body that runs to the end of the stream.
    static constexpr std::uint64_t kEndUnknown = ~std::uint64_t{0};
    std::uint64_t bodyEnd() const { return bodyEnd_; }

    bool equals(const MG3Packet& other) const override;
    std::unique_ptr<MG3PacketObject> clone() const override;

private:
    friend class MG3PlanesetPacketReader;

    std::uint8_t orderingFlags_ = 0;
    std::uint8_t kind_ = 4;
    std::uint64_t planesetValue_ = 0;
    std::int64_t dataOffset_ = 0;
    std::uint64_t headerPosition_ = 0;
    std::uint64_t bodyEnd_ = kEndUnknown;
};

class MG3PlanesetPacketReader final : public MG3PacketReader {
public:
    explicit MG3PlanesetPacketReader(MG3PlanesetPacket& packet) : packet_(packet) {}
    int read(MG3StreamIO& io, std::uint64_t bodyLength) override;

private:
    MG3PlanesetPacket& packet_;
};

// Plane-set packets are never written; write throws UnimplementedException.
class MG3PlanesetPacketWriter final : public MG3PacketWriter {
public:
    explicit MG3PlanesetPacketWriter(MG3PlanesetPacket&) {}
    int write(MG3StreamIO& io) override;
};

using MG3PlanesetPacketFactory = MG3KindFactory<MG3PlanesetPacket::kType, MG3PlanesetPacket,
                                                MG3PlanesetPacketReader, MG3PlanesetPacketWriter>;

} // namespace Quillmark
