#pragma once

#include "mg3_packet.h"
#include "mg3_packet_factory.h"

#include <cstdint>

namespace Quillmark {

class ByteStream;

// Type 7: names its own body, an embedded image, as the byte range
// [start, end) of the stream it was read from. Its body is not read.
class MG3RangePacket final : public MG3Packet {
public:
    static constexpr int kType = 7;
    using MG3Packet::MG3Packet;

    std::uint64_t start() const { return start_; }
    std::uint64_t end() const { return end_; }
    // The stream the range lies in (not owned), so that writing the packet
    // can copy the embedded bytes; null for a range made in memory.
    ByteStream* source() const { return source_; }
    void setRange(std::uint64_t start, std::uint64_t end, ByteStream* source);

    bool equals(const MG3Packet& other) const override;
    std::unique_ptr<MG3PacketObject> clone() const override;

private:
    std::uint64_t start_ = 0;
    std::uint64_t end_ = 0;
    ByteStream* source_ = nullptr;
};

class MG3RangePacketReader final : public MG3PacketReader {
public:
    explicit MG3RangePacketReader(MG3RangePacket& packet) : packet_(packet) {}
    int read(MG3StreamIO& io, std::uint64_t bodyLength) override;

private:
    MG3RangePacket& packet_;
};

// Copies the range's bytes from the source stream.
class MG3RangePacketWriter final : public MG3PacketWriter {
public:
    explicit MG3RangePacketWriter(MG3RangePacket& packet) : packet_(packet) {}
    int write(MG3StreamIO& io) override;

private:
    MG3RangePacket& packet_;
};

using MG3RangePacketFactory = MG3KindFactory<MG3RangePacket::kType, MG3RangePacket,
                                             MG3RangePacketReader, MG3RangePacketWriter>;

} // namespace Quillmark
