/*
 * Copies either a fixed byte count or everything up to the source's end through one reused 64 KiB
 * buffer. It stops at the first short write.
 */
#include "mg3_copy_range.h"

#include "mg3_status.h"
#include "qm_byteStream.h"

#include <algorithm>
#include <vector>

namespace Quillmark {

namespace {

constexpr std::uint64_t kChunk = 65536;

} // namespace

int copyRange(ByteStream& source, ByteStream& destination, std::uint64_t count) {
    std::vector<std::uint8_t> chunk(kChunk);
    std::uint64_t left = count;
    while (left > 0) {
        const auto wanted = std::min(left, kChunk);
        const auto got = static_cast<std::uint64_t>(source.read(chunk.data(), wanted));
        // A zero read ends a copy-to-end successfully. For a fixed count it means the source is
        // short: 100000 bytes from a 70000-byte source reads 65536, then 4464, then 0, giving
        // readFailure.
        if (got == 0)
            return count == kCopyToEnd ? MG3Status::ok : MG3Status::readFailure;
        if (static_cast<std::uint64_t>(destination.write(chunk.data(), got)) != got)
            return MG3Status::failure;
        // With kCopyToEnd, left never shrinks, so only a zero read ends the loop.
        if (count != kCopyToEnd)
            left -= got;
    }
    return MG3Status::ok;
}

} // namespace Quillmark
