/*
 * Reads bytes of a shared ByteStream below a limit through a private buffer. A seek only moves
 * within the buffer or drops it. The next read then refills the buffer by first seeking the stream
 * to this input's own position, so other users may move the stream between fills.
 */
#include "mg3_token_input.h"

#include "qm_byteStream.h"

#include <algorithm>
#include <cstring>

namespace Quillmark {

namespace {
constexpr int kSeekFromStart = 1;
}

MG3TokenInput::MG3TokenInput(ByteStream& stream, std::uint64_t limit, std::size_t bufferSize)
    : stream_(&stream), limit_(limit), buffer_(bufferSize) {}

bool MG3TokenInput::seek(std::uint64_t position) {
    if (position > limit_)
        return false;
    // A position just past the buffered bytes also keeps the buffer, and leaves cursor_ at filled_
    // so the next read fills. A position outside discards the buffer without any stream I/O.
    if (position >= bufferStart_ && position <= bufferStart_ + filled_) {
        cursor_ = static_cast<std::size_t>(position - bufferStart_);
    } else {
        bufferStart_ = position;
        filled_ = 0;
        cursor_ = 0;
    }
    position_ = position;
    return true;
}

bool MG3TokenInput::fill() {
    // The request is capped at the limit, so the stream is never read past it. At the limit,
    // wanted is 0 and the fill fails without touching the stream.
    const std::uint64_t wanted = std::min<std::uint64_t>(buffer_.size(), limit_ - position_);
    if (wanted == 0 || position_ > static_cast<std::uint64_t>(INT64_MAX))
        return false;
    if (stream_->seek(static_cast<std::int64_t>(position_), kSeekFromStart) != 0)
        return false;
    const std::size_t got = stream_->read(buffer_.data(), static_cast<std::size_t>(wanted));
    // A short read is accepted; read and readByte refill again when it runs out.
    if (got == 0)
        return false;
    bufferStart_ = position_;
    filled_ = got;
    cursor_ = 0;
    return true;
}

bool MG3TokenInput::readUnsigned(std::uint64_t& value, unsigned width) {
    value = 0;
    for (unsigned i = 0; i < width; ++i) {
        std::uint8_t byte = 0;
        if (!readByte(byte))
            return false;
        // Big-endian: bytes 0x01 0x02 with width 2 give 0x0102, that is 258.
        value = value << 8 | byte;
    }
    return true;
}

bool MG3TokenInput::read(std::uint8_t* out, std::uint64_t count) {
    // Checked up front, so a request past the limit copies nothing. A fill failing midway still
    // leaves part copied and the position advanced.
    if (count > remaining())
        return false;
    while (count > 0) {
        if (cursor_ == filled_ && !fill())
            return false;
        const std::size_t chunk =
            static_cast<std::size_t>(std::min<std::uint64_t>(count, filled_ - cursor_));
        std::memcpy(out, buffer_.data() + cursor_, chunk);
        out += chunk;
        cursor_ += chunk;
        position_ += chunk;
        count -= chunk;
    }
    return true;
}

bool MG3TokenInput::skip(std::uint64_t count) {
    // Going through seek means a skip within buffered data costs no stream I/O.
    return count <= remaining() && seek(position_ + count);
}

} // namespace Quillmark
