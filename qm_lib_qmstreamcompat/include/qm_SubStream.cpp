/*
 * Keeps position_ in the parent's absolute offsets, while seek origins and tell are relative to
 * the window. Reads are bounded by end_ and move the parent only when it is not already at
 * position_, so windows sharing one parent each go on from their own place. Construction opens the
 * window at start_; writing throws.
 */
#include "qm_SubStream.h"

#include "qm_exception.h"

namespace Quillmark {

SubStream::SubStream(Stream* parent, int64_t start, int64_t end)
    : parent_(parent), start_(start), end_(end), position_(start) {
    // Opening here places the parent at start_, so a first read may find it already there.
    open(nullptr, nullptr, nullptr);
}

bool SubStream::open(const char*, const char*, const void*) {
    markOpened();
    position_ = start_;
    return seekParent(start_);
}

bool SubStream::isOpen() const {
    return parent_ && parent_->isOpen();
}

bool SubStream::flush() {
    return parent_ && parent_->flush();
}

bool SubStream::seekParent(int64_t target) {
    if (!parent_)
        return false;
    // A parent with 32-bit offsets can reach only 0 to INT32_MAX; other targets fail without a
    // seek.
    if (parent_->has64BitOffsets())
        return parent_->seek64(target, seekFromBeginning);
    return target >= 0 && target <= INT32_MAX && parent_->seek(int32_t(target), seekFromBeginning);
}

bool SubStream::parentIsAt(int64_t target) {
    if (parent_->has64BitOffsets()) {
        int64_t at = -1;
        // A parent that cannot tell its position counts as elsewhere, so read falls back to
        // seeking.
        return parent_->tell64(at) && at == target;
    }
    int32_t at = -1;
    return parent_->tell(at) && at == target;
}

bool SubStream::seek64(int64_t offset, int32_t origin) {
    int64_t base;
    switch (origin) {
    case seekFromBeginning:
        // With start 100 and end 200: seeking 5 from the beginning gives 105, seeking -10 from the
        // end gives 190, and seeking -1 from the beginning gives 99, which is below start and
        // fails.
        base = start_;
        break;
    case seekFromCurrent:
        base = position_;
        break;
    case seekFromEnd:
        base = end_;
        break;
    default:
        return false;
    }
    int64_t target;
    // An overflowing sum fails instead of wrapping into the window.
    if (__builtin_add_overflow(base, offset, &target) || target < start_ || target > end_)
        return false;
    if (!seekParent(target))
        return false;
    // position_ moves only after the parent seek has succeeded.
    position_ = target;
    return true;
}

bool SubStream::tell64(int64_t& position) {
    if (!isOpen())
        return false;
    // With start 100 and position 150 the answer is 50.
    position = position_ - start_;
    return true;
}

bool SubStream::tell(int32_t& position) {
    int64_t at;
    if (!tell64(at) || at > INT32_MAX)
        return false;
    position = int32_t(at);
    return true;
}

bool SubStream::read(void* buffer, size_t count) {
    // Comparing count with end_ - position_ cannot overflow. For example, a window of 0 to 10 at
    // position 8 refuses a 3-byte read.
    if (!isOpen() || position_ > end_ || count > uint64_t(end_ - position_))
        return false;
    // Sequential reads find the parent where the last one left it; a seek
    // there would cost a file stream its buffer.
    if (!(parentIsAt(position_) || seekParent(position_)) || !parent_->read(buffer, count))
        return false;
    // A failed read leaves position_ as it was; the next read re-seeks the parent if it has moved.
    position_ += int64_t(count);
    return true;
}

bool SubStream::write(const void*, size_t) {
    throw UnimplementedException("qm_SubStream.cpp", __LINE__);
}

} // namespace Quillmark
