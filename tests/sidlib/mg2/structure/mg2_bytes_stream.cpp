/*
 * Implements the in-memory stream. A position is a byte offset into shared, read-only bytes. Every
 * open resets the position to 0 and is counted. Seeks and reads fail, leaving the position
 * unchanged, rather than going outside the bytes. Duplicates share the bytes and copy only the
 * byte order.
 */
#include "mg2_bytes_stream.h"

#include <cstring>

namespace mg2struct {

using namespace Quillmark;

BytesStream::BytesStream(std::shared_ptr<const Bytes> bytes) : bytes_(std::move(bytes)) {
    // Opening in the constructor makes a new stream readable at once and already counted as opened
    // once.
    open(nullptr, "rb", nullptr);
}

BytesStream::BytesStream(Bytes bytes)
    : BytesStream(std::make_shared<const Bytes>(std::move(bytes))) {}

bool BytesStream::open(const char*, const char*, const void*) {
    if (failingOpen_)
        return false;
    open_ = true;
    position_ = 0;
    ++opens_;
    markOpened();
    return true;
}

bool BytesStream::close() {
    if (failingClose_ && open_)
        return false;
    open_ = false;
    return true;
}

bool BytesStream::seek64(std::int64_t offset, std::int32_t origin) {
    if (!open_)
        return false;
    std::int64_t base = 0;
    if (origin == seekFromCurrent)
        base = std::int64_t(position_);
    else if (origin == seekFromEnd)
        base = std::int64_t(bytes_->size());
    else if (origin != seekFromBeginning)
        return false;
    const std::int64_t target = base + offset;
    // Seeking exactly to the end is allowed; a target before 0 or past the end fails and leaves
    // the position unchanged.
    if (target < 0 || target > std::int64_t(bytes_->size()))
        return false;
    position_ = std::uint64_t(target);
    return true;
}

bool BytesStream::seek(std::int32_t offset, std::int32_t origin) {
    return seek64(offset, origin);
}

bool BytesStream::tell64(std::int64_t& position) {
    if (!open_)
        return false;
    position = std::int64_t(position_);
    return true;
}

bool BytesStream::tell(std::int32_t& position) {
    // Positions above 2^31 − 1 do not fit the 32-bit result, so tell fails rather than truncating.
    if (!open_ || position_ > 0x7fffffff)
        return false;
    position = std::int32_t(position_);
    return true;
}

bool BytesStream::read(void* buffer, std::size_t count) {
    // Comparing against the remaining byte count avoids overflowing position + count; since seeks
    // keep position ≤ size, the subtraction cannot wrap. A short read fails whole and moves
    // nothing.
    if (!open_ || count > bytes_->size() - position_)
        return false;
    if (count > 0)
        std::memcpy(buffer, bytes_->data() + position_, count);
    position_ += count;
    return true;
}

Stream* BytesStream::duplicate(const char*, const void*) {
    // A stream that was never opened cannot be duplicated. The copy opens itself at 0 rather than
    // taking over this position.
    if (!hasBeenOpened())
        return nullptr;
    auto* copy = new BytesStream(bytes_);
    copy->setBigEndian(isBigEndian());
    return copy;
}

bool BytesStream::reopen(const char* mode, const void* parameters) {
    if (!hasBeenOpened() || !close())
        return false;
    return open(nullptr, mode, parameters);
}

} // namespace mg2struct
