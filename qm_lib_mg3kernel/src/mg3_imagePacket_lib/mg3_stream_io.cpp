/*
 * Reads and writes big-endian unsigned integers of zero to eight bytes over a ByteStream. The
 * fixed-width helpers all go through readUnsigned and writeUnsigned, and those go through
 * readBytes and writeBytes, which split large transfers into chunks. The position helpers turn the
 * stream's tell and seek results into success flags.
 */
#include "mg3_stream_io.h"

#include "qm_byteStream.h"

#include <algorithm>

namespace Quillmark {

namespace {

// The largest count handed to the stream in one call.
constexpr std::uint64_t kMaxTransfer = 1u << 30;

} // namespace

// width must be at most 8, the size of the buffer; width 0 reads nothing and yields 0. Most
// significant byte first: bytes 01 02 give 0x0102. On failure value is left untouched.
bool MG3StreamIO::readUnsigned(std::uint64_t& value, unsigned width) {
    std::uint8_t bytes[8];
    if (!readBytes(bytes, width))
        return false;
    value = 0;
    for (unsigned i = 0; i < width; ++i)
        value = value << 8 | bytes[i];
    return true;
}

bool MG3StreamIO::readUInt8(std::uint8_t& value) {
    std::uint64_t wide = 0;
    if (!readUnsigned(wide, 1))
        return false;
    value = static_cast<std::uint8_t>(wide);
    return true;
}

bool MG3StreamIO::readUInt16(std::uint16_t& value) {
    std::uint64_t wide = 0;
    if (!readUnsigned(wide, 2))
        return false;
    value = static_cast<std::uint16_t>(wide);
    return true;
}

bool MG3StreamIO::readUInt32(std::uint32_t& value) {
    std::uint64_t wide = 0;
    if (!readUnsigned(wide, 4))
        return false;
    value = static_cast<std::uint32_t>(wide);
    return true;
}

bool MG3StreamIO::readUInt64(std::uint64_t& value) {
    return readUnsigned(value, 8);
}

// Keeps the low width bytes, most significant first: 0x1234 with width 1 writes just 0x34.
bool MG3StreamIO::writeUnsigned(std::uint64_t value, unsigned width) {
    std::uint8_t bytes[8];
    for (unsigned i = 0; i < width; ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
    return writeBytes(bytes, width);
}

bool MG3StreamIO::writeUInt8(std::uint8_t value) {
    return writeUnsigned(value, 1);
}
bool MG3StreamIO::writeUInt16(std::uint16_t value) {
    return writeUnsigned(value, 2);
}
bool MG3StreamIO::writeUInt32(std::uint32_t value) {
    return writeUnsigned(value, 4);
}
bool MG3StreamIO::writeUInt64(std::uint64_t value) {
    return writeUnsigned(value, 8);
}

// Each chunk is at most 2^30 bytes, so a 3 GiB read takes three calls. A short read returns false,
// with the bytes already read consumed and the buffer partly filled.
bool MG3StreamIO::readBytes(void* buffer, std::uint64_t count) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (count > 0) {
        const auto chunk = std::min(count, kMaxTransfer);
        if (static_cast<std::uint64_t>(stream_->read(out, chunk)) != chunk)
            return false;
        out += chunk;
        count -= chunk;
    }
    return true;
}

bool MG3StreamIO::writeBytes(const void* buffer, std::uint64_t count) {
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    while (count > 0) {
        const auto chunk = std::min(count, kMaxTransfer);
        if (static_cast<std::uint64_t>(stream_->write(in, chunk)) != chunk)
            return false;
        in += chunk;
        count -= chunk;
    }
    return true;
}

// A negative position from the stream counts as failure.
bool MG3StreamIO::tell(std::int64_t& position) {
    position = stream_->tell();
    return position >= 0;
}

// The stream reports success as status 0.
bool MG3StreamIO::seek(std::int64_t offset, int origin) {
    return stream_->seek(offset, origin) == 0;
}

// Seeks back to the starting position even when telling the end failed; end is meaningful only
// when true is returned.
bool MG3StreamIO::endPosition(std::int64_t& end) {
    std::int64_t here = 0;
    if (!tell(here) || !seek(0, kFromEnd))
        return false;
    const bool found = tell(end);
    return seek(here, kFromStart) && found;
}

} // namespace Quillmark
