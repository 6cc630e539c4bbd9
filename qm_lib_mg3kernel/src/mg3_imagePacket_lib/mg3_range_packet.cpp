/*
 * Handles type-7 packets, whose body is never parsed. The reader records the body as a byte range
 * of the source stream. The writer copies that range from the source into the output and seeks the
 * source back to where it was.
 */
#include "mg3_range_packet.h"

#include "mg3_body_bytes.h"
#include "mg3_copy_range.h"
#include "mg3_status.h"
#include "mg3_stream_io.h"

namespace Quillmark {

void MG3RangePacket::setRange(std::uint64_t start, std::uint64_t end, ByteStream* source) {
    start_ = start;
    end_ = end;
    source_ = source;
}

// Equal bounds suffice; the source streams are not compared.
bool MG3RangePacket::equals(const MG3Packet& other) const {
    const auto* range = dynamic_cast<const MG3RangePacket*>(&other);
    return range != nullptr && range->start_ == start_ && range->end_ == end_;
}

std::unique_ptr<MG3PacketObject> MG3RangePacket::clone() const {
    auto copy = std::make_unique<MG3RangePacket>(header());
    // The copy points at the same source stream, which neither packet owns.
    copy->setRange(start_, end_, source_);
    return copy;
}

int MG3RangePacketReader::read(MG3StreamIO& io, std::uint64_t bodyLength) {
    std::int64_t position = 0;
    if (!io.tell(position))
        return MG3Status::readFailure;
    // A body that runs to the end of the stream covers the rest of it.
    std::uint64_t length = 0;
    if (const int status = bodyBytesAvailable(io, bodyLength, length); status != 0)
        return status;
    const auto start = static_cast<std::uint64_t>(position);
    // Keeps start + length from wrapping past 2^64.
    if (length > UINT64_MAX - start)
        return MG3Status::readFailure;
    packet_.setRange(start, start + length, &io.stream());
    return MG3Status::ok;
}

int MG3RangePacketWriter::write(MG3StreamIO& io) {
    ByteStream* source = packet_.source();
    // A missing source or an empty range writes nothing and succeeds.
    if (source == nullptr || packet_.end() <= packet_.start())
        return MG3Status::ok;
    MG3StreamIO in(*source);
    std::int64_t here = 0;
    if (!in.tell(here))
        return MG3Status::badPosition;
    if (!in.seek(static_cast<std::int64_t>(packet_.start()), MG3StreamIO::kFromStart))
        return MG3Status::readFailure;
    const int status = copyRange(*source, io.stream(), packet_.end() - packet_.start());
    // The source position is restored even when the copy failed; the copy's status is returned
    // only after that restore.
    if (!in.seek(here, MG3StreamIO::kFromStart))
        return MG3Status::readFailure;
    return status;
}

} // namespace Quillmark
