/*
 * Declares the byte-run packets of types 0 and 2, each with a reader and a writer that fill or
 * emit the packet they are bound to. The factory aliases tie each type number to its packet,
 * reader and writer classes.
 */
#pragma once

#include "mg3_packet.h"
#include "mg3_packet_factory.h"

#include <cstdint>
#include <vector>

namespace Quillmark {

// A packet whose body is a run of bytes.
class MG3BytesPacket : public MG3Packet {
public:
    using MG3Packet::MG3Packet;

    // The body bytes; for type 2 these exclude the 32-bit length prefix.
    const std::vector<std::uint8_t>& data() const { return data_; }
    std::uint64_t length() const { return data_.size(); }
    // Mutable access that readers resize and fill, and that clone copies into.
    std::vector<std::uint8_t>& buffer() { return data_; }

    // Same kind, same length and the same bytes, every one of them.
    bool equals(const MG3Packet& other) const override;

private:
    std::vector<std::uint8_t> data_;
};

// Type 0: the whole body is the blob.
class MG3BlobPacket final : public MG3BytesPacket {
public:
    // Type number used in header patterns and by the factory alias.
    static constexpr int kType = 0;
    using MG3BytesPacket::MG3BytesPacket;
    std::unique_ptr<MG3PacketObject> clone() const override;
};

// Type 2: a 32-bit length, then that many bytes.
class MG3LengthBlobPacket final : public MG3BytesPacket {
public:
    static constexpr int kType = 2;
    using MG3BytesPacket::MG3BytesPacket;
    std::unique_ptr<MG3PacketObject> clone() const override;
};

// Reads a type 0 body into the bound packet, which is held by reference and must outlive the
// reader.
class MG3BlobPacketReader final : public MG3PacketReader {
public:
    explicit MG3BlobPacketReader(MG3BlobPacket& packet) : packet_(packet) {}
    int read(MG3StreamIO& io, std::uint64_t bodyLength) override;

private:
    MG3BlobPacket& packet_;
};

// Writes the packet's bytes with no length prefix.
class MG3BlobPacketWriter final : public MG3PacketWriter {
public:
    explicit MG3BlobPacketWriter(MG3BlobPacket& packet) : packet_(packet) {}
    int write(MG3StreamIO& io) override;

private:
    MG3BlobPacket& packet_;
};

// Reads a 32-bit length and then that many bytes into the bound packet, which is also held by
// reference.
class MG3LengthBlobPacketReader final : public MG3PacketReader {
public:
    explicit MG3LengthBlobPacketReader(MG3LengthBlobPacket& packet) : packet_(packet) {}
    int read(MG3StreamIO& io, std::uint64_t bodyLength) override;

private:
    MG3LengthBlobPacket& packet_;
};

// Writes the length prefix and then the bytes, and fails for blobs over UINT32_MAX bytes.
class MG3LengthBlobPacketWriter final : public MG3PacketWriter {
public:
    explicit MG3LengthBlobPacketWriter(MG3LengthBlobPacket& packet) : packet_(packet) {}
    int write(MG3StreamIO& io) override;

private:
    MG3LengthBlobPacket& packet_;
};

using MG3BlobPacketFactory =
    MG3KindFactory<MG3BlobPacket::kType, MG3BlobPacket, MG3BlobPacketReader, MG3BlobPacketWriter>;
using MG3LengthBlobPacketFactory =
    MG3KindFactory<MG3LengthBlobPacket::kType, MG3LengthBlobPacket, MG3LengthBlobPacketReader,
                   MG3LengthBlobPacketWriter>;

} // namespace Quillmark
