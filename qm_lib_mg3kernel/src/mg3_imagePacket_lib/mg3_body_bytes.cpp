/*
 * Helpers shared by the packet readers: sizing a body buffer without letting allocation failures
 * escape, and working out how many body bytes a packet has.
 */
#include "mg3_body_bytes.h"

#include "mg3_packet_header.h"
#include "mg3_status.h"
#include "mg3_stream_io.h"

#include <new>
#include <stdexcept>

namespace Quillmark {

int allocateBody(std::vector<std::uint8_t>& buffer, std::uint64_t size) {
    try {
        buffer.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return MG3Status::noMemory;
    } catch (const std::length_error&) {
        return MG3Status::noMemory;
    }
    return MG3Status::ok;
}

int bodyBytesAvailable(MG3StreamIO& io, std::uint64_t bodyLength, std::uint64_t& available) {
    if (bodyLength != MG3PacketHeader::kLengthToEnd) {
        available = bodyLength;
        return MG3Status::ok;
    }
    std::int64_t here = 0;
    std::int64_t end = 0;
    if (!io.tell(here) || !io.endPosition(end) || end < here)
        return MG3Status::readFailure;
    // end < here was refused above, so the difference is never negative.
    available = static_cast<std::uint64_t>(end - here);
    return MG3Status::ok;
}

} // namespace Quillmark
