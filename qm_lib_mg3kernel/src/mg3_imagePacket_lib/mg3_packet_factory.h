#pragma once

#include "mg3_packet.h"

#include <memory>

namespace Quillmark {

// Makes one kind of packet understood by a packet database: the packet
// object and the reader and writer of its body.
class MG3PacketFactory {
public:
    explicit MG3PacketFactory(int type)
        : pattern_(type, MG3PacketHeader::kWildcard, MG3PacketHeader::kWildcard,
                   MG3PacketHeader::kWildcard, 255, 255) {}
    MG3PacketFactory(const MG3PacketFactory&) = delete;
    MG3PacketFactory& operator=(const MG3PacketFactory&) = delete;
    virtual ~MG3PacketFactory() = default;

    virtual bool accepts(const MG3PacketHeader& header) const { return pattern_.matches(header); }
    virtual std::unique_ptr<MG3PacketObject> createPacket(const MG3PacketHeader& header) const = 0;
    // Null when the packet is not of this factory's kind.
    virtual std::unique_ptr<MG3PacketReader> createReader(MG3PacketObject& packet) const = 0;
    virtual std::unique_ptr<MG3PacketWriter> createWriter(MG3PacketObject& packet) const = 0;

    const MG3PacketHeader& pattern() const { return pattern_; }

private:
    MG3PacketHeader pattern_;
};

// The factory of a packet class whose reader and writer are constructed from
// a reference to the packet.
template <int Type, class Packet, class Reader, class Writer>
class MG3KindFactory final : public MG3PacketFactory {
public:
    MG3KindFactory() : MG3PacketFactory(Type) {}

    std::unique_ptr<MG3PacketObject> createPacket(const MG3PacketHeader& header) const override {
        return std::make_unique<Packet>(header);
    }
    std::unique_ptr<MG3PacketReader> createReader(MG3PacketObject& packet) const override {
        auto* own = dynamic_cast<Packet*>(&packet);
        return own != nullptr ? std::make_unique<Reader>(*own) : nullptr;
    }
    std::unique_ptr<MG3PacketWriter> createWriter(MG3PacketObject& packet) const override {
        auto* own = dynamic_cast<Packet*>(&packet);
        return own != nullptr ? std::make_unique<Writer>(*own) : nullptr;
    }
};

} // namespace Quillmark
