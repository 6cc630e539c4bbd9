#pragma once

#include "mg3_object_node.h"
#include "mg3_packet_header.h"

#include <memory>

namespace Quillmark {

// The root of all packets: a node that keeps its own clone of the header it
// was created for.
class MG3PacketObject : public MG3ObjectNode {
public:
    explicit MG3PacketObject(const MG3PacketHeader& header) : header_(header.clone()) {}

    virtual bool sameKey(const MG3PacketObject& other) const {
        return header_->matches(*other.header_);
    }
    virtual std::unique_ptr<MG3PacketObject> clone() const = 0;
    // A container packet has its children loaded from its body.
    virtual bool isContainer() const = 0;

    const MG3PacketHeader& header() const { return *header_; }
    int type() const { return header_->type(); }
    std::uint8_t optionByte1() const { return header_->optionByte1(); }
    std::uint8_t optionByte2() const { return header_->optionByte2(); }

private:
    std::unique_ptr<MG3PacketHeader> header_;
};

// The base of the concrete packet kinds; none of them is a container.
class MG3Packet : public MG3PacketObject {
public:
    using MG3PacketObject::MG3PacketObject;

    bool isContainer() const override { return false; }
    virtual bool equals(const MG3Packet& other) const = 0;
};

class MG3StreamIO;

// Fills one packet from its body; lives for one call.
class MG3PacketReader {
public:
    virtual ~MG3PacketReader() = default;
    virtual int read(MG3StreamIO& io, std::uint64_t bodyLength) = 0;
};

// Writes one packet's body; lives for one call.
class MG3PacketWriter {
public:
    virtual ~MG3PacketWriter() = default;
    virtual int write(MG3StreamIO& io) = 0;
};

} // namespace Quillmark
