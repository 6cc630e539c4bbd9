/*
 * Implements equality, cloning and the body readers and writers for the two byte-run packet kinds.
 * Type 0 bodies are the raw bytes. Type 2 bodies put a 32-bit length before the bytes, and on
 * reading that length is checked against the body's available size.
 */
#include "mg3_blob_packets.h"

#include "mg3_body_bytes.h"
#include "mg3_status.h"
#include "mg3_stream_io.h"

#include <cstdint>
#include <typeinfo>

namespace Quillmark {

bool MG3BytesPacket::equals(const MG3Packet& other) const {
    // Comparing typeid keeps a type 0 packet and a type 2 packet with the same bytes unequal.
    if (typeid(other) != typeid(*this))
        return false;
    return data_ == static_cast<const MG3BytesPacket&>(other).data_;
}

std::unique_ptr<MG3PacketObject> MG3BlobPacket::clone() const {
    auto copy = std::make_unique<MG3BlobPacket>(header());
    copy->buffer() = data();
    return copy;
}

std::unique_ptr<MG3PacketObject> MG3LengthBlobPacket::clone() const {
    auto copy = std::make_unique<MG3LengthBlobPacket>(header());
    copy->buffer() = data();
    return copy;
}

int MG3BlobPacketReader::read(MG3StreamIO& io, std::uint64_t bodyLength) {
    std::uint64_t length = 0;
    // Type 0 takes every byte the body holds, including a body that runs to the stream's end.
    if (const int status = bodyBytesAvailable(io, bodyLength, length); status != 0)
        return status;
    if (const int status = allocateBody(packet_.buffer(), length); status != 0)
        return status;
    return io.readBytes(packet_.buffer().data(), length) ? MG3Status::ok : MG3Status::readFailure;
}

int MG3BlobPacketWriter::write(MG3StreamIO& io) {
    return io.writeBytes(packet_.data().data(), packet_.length()) ? MG3Status::ok
                                                                  : MG3Status::writeFailure;
}

int MG3LengthBlobPacketReader::read(MG3StreamIO& io, std::uint64_t bodyLength) {
    std::uint64_t available = 0;
    if (const int status = bodyBytesAvailable(io, bodyLength, available); status != 0)
        return status;
    std::uint32_t length = 0;
    // Checking available < 4 first keeps available - 4 from wrapping, and a length larger than the
    // rest of the body is refused.
    if (available < 4 || !io.readUInt32(length) || length > available - 4)
        return MG3Status::readFailure;
    if (const int status = allocateBody(packet_.buffer(), length); status != 0)
        return status;
    return io.readBytes(packet_.buffer().data(), length) ? MG3Status::ok : MG3Status::readFailure;
}

int MG3LengthBlobPacketWriter::write(MG3StreamIO& io) {
    // The length must fit in 32 bits or nothing is written. For example, a 10-byte blob becomes a
    // 4-byte length of 10 followed by the 10 bytes.
    return packet_.length() <= UINT32_MAX &&
                   io.writeUInt32(static_cast<std::uint32_t>(packet_.length())) &&
                   io.writeBytes(packet_.data().data(), packet_.length())
               ? MG3Status::ok
               : MG3Status::writeFailure;
}

} // namespace Quillmark
