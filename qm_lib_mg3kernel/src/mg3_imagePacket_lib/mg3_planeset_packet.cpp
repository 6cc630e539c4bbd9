/*
 * Compares, clones and reads type-4 plane-set packets. The reader works out where the packet's
 * header and body lie from the body start and the header length read just before. It then reads
 * the ordering flags, the kind and a 64-bit value, plus a data offset for kind 2 only.
 */
#include "mg3_planeset_packet.h"

#include "mg3_status.h"
#include "mg3_stream_io.h"
#include "qm_exception.h"

namespace Quillmark {

// Compares the parsed body fields only; data offset, positions and header key take no part.
bool MG3PlanesetPacket::equals(const MG3Packet& other) const {
    const auto* planeset = dynamic_cast<const MG3PlanesetPacket*>(&other);
    return planeset != nullptr && planeset->orderingFlags_ == orderingFlags_ &&
           planeset->kind_ == kind_ && planeset->planesetValue_ == planesetValue_;
}

std::unique_ptr<MG3PacketObject> MG3PlanesetPacket::clone() const {
    auto copy = std::make_unique<MG3PlanesetPacket>(header());
    copy->orderingFlags_ = orderingFlags_;
    copy->kind_ = kind_;
    copy->planesetValue_ = planesetValue_;
    copy->dataOffset_ = dataOffset_;
    copy->headerPosition_ = headerPosition_;
    copy->bodyEnd_ = bodyEnd_;
    return copy;
}

// Rejects unknown option bytes before consuming any input, so nothing is read from an unsupported
// packet.
int MG3PlanesetPacketReader::read(MG3StreamIO& io, std::uint64_t bodyLength) {
    // The second option byte chooses the width of the data offset.
    if (packet_.optionByte1() != 0 || packet_.optionByte2() > 1)
        return MG3Status::unsupportedStream;
    std::int64_t bodyStart = 0;
    if (!io.tell(bodyStart))
        return MG3Status::readFailure;
    // Example: a 16-byte header at 100 puts the body at 116, giving 100 here, and a 30-byte body
    // then ends at 146; headerLength comes from the header read that preceded this body.
    packet_.headerPosition_ =
        static_cast<std::uint64_t>(bodyStart) - packet_.header().headerLength();
    // The database has checked that the body lies inside the stream.
    packet_.bodyEnd_ = bodyLength == MG3PacketHeader::kLengthToEnd
                           ? MG3PlanesetPacket::kEndUnknown
                           : static_cast<std::uint64_t>(bodyStart) + bodyLength;
    // The fixed part is ten bytes: ordering flags and kind of one byte each, then the 64-bit
    // value.
    if (!io.readUInt8(packet_.orderingFlags_) || !io.readUInt8(packet_.kind_) ||
        !io.readUInt64(packet_.planesetValue_))
        return MG3Status::readFailure;
    // Other kinds leave dataOffset at its previous value, 0 for a fresh packet.
    if (packet_.kind_ != 2)
        return MG3Status::ok;
    // Option byte 2 set to 1 selects an eight-byte offset, and 0 selects a four-byte one.
    if (packet_.optionByte2() == 1) {
        std::uint64_t offset = 0;
        if (!io.readUInt64(offset))
            return MG3Status::readFailure;
        packet_.dataOffset_ = static_cast<std::int64_t>(offset);
    } else {
        std::uint32_t offset = 0;
        if (!io.readUInt32(offset))
            return MG3Status::readFailure;
        // The four-byte offset is signed: 0xFFFFFFF0 becomes -16.
        packet_.dataOffset_ = static_cast<std::int32_t>(offset);
    }
    return MG3Status::ok;
}

int MG3PlanesetPacketWriter::write(MG3StreamIO&) {
    throw UnimplementedException("mg3_planesetPacketWriter", 57);
}

} // namespace Quillmark
