/*
 * Keeps the data in a malloc'd buffer: size_ counts the valid bytes, capacity_ the allocation and
 * position_ the cursor, with position_ <= size_ <= capacity_ while open. Writes may grow the
 * buffer and extend size_; reads stop at size_ and flag end of stream on a short read. close parks
 * position_ at closedPosition but keeps the data, and open rewinds to 0, so reopening rereads the
 * same bytes. initialize discards everything.
 */
#include "qm_memoryStream.h"

#include "qm_byteStreamCopy.h"
#include "qm_stream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace Quillmark {

MemoryStream::~MemoryStream() {
    close();
    std::free(data_);
}

int32_t MemoryStream::initialize(uint32_t capacity) {
    if (open_)
        return initializeWhileOpen;
    // The new buffer is obtained before the old one is freed, so a noMemory failure leaves the old
    // data and sizes intact.
    uint8_t* data = capacity > 0 ? static_cast<uint8_t*>(std::malloc(capacity)) : nullptr;
    if (capacity > 0 && !data)
        return noMemory;
    std::free(data_);
    data_ = data;
    capacity_ = capacity;
    size_ = 0;
    position_ = 0;
    endOfStream_ = false;
    return 0;
}

int32_t MemoryStream::open() {
    if (open_)
        return 0;
    open_ = true;
    position_ = 0;
    endOfStream_ = false;
    return 0;
}

int32_t MemoryStream::close() {
    if (open_) {
        position_ = closedPosition;
        open_ = false;
    }
    return 0;
}

size_t MemoryStream::read(void* buffer, size_t count) {
    // read, write and tell each set status_ to 1, so status reports only the most recent of these
    // calls.
    status_ = 1;
    if (!open_)
        return 0;
    // The open check above comes first; while closed, position_ is 0xffffffff and this subtraction
    // would wrap. Example: size 10, position 7, count 5 moves 3 bytes and sets endOfStream_.
    const size_t available = size_ - position_;
    const size_t moved = std::min(count, available);
    if (moved > 0)
        std::memcpy(buffer, data_ + position_, moved);
    position_ += uint32_t(moved);
    endOfStream_ = moved < count;
    return moved;
}

bool MemoryStream::grow(uint64_t needed) {
    // Sizes above INT32_MAX are refused, keeping the data within 2^31 - 1 bytes. The new capacity
    // is the larger of needed and twice the old capacity: from 4096, needing 5000 gives 8192,
    // while needing 9000 gives 9000. Only the size_ valid bytes are copied.
    if (needed > INT32_MAX || capacity_ == 0xffffffff)
        return false;
    if (needed <= capacity_)
        return true;
    const uint64_t capacity = std::max<uint64_t>(needed, 2 * uint64_t(capacity_));
    auto* data = static_cast<uint8_t*>(std::malloc(capacity));
    if (!data)
        return false;
    if (size_ > 0)
        std::memcpy(data, data_, size_);
    std::free(data_);
    data_ = data;
    capacity_ = uint32_t(capacity);
    return true;
}

size_t MemoryStream::write(const void* buffer, size_t count) {
    status_ = 1;
    if (!open_)
        return 0;
    endOfStream_ = false;
    // position_ + count is computed in 64 bits so that a large count cannot wrap before the limit
    // check.
    if (!grow(uint64_t(position_) + count)) {
        status_ = noMemory;
        return 0;
    }
    if (count > 0)
        std::memcpy(data_ + position_, buffer, count);
    position_ += uint32_t(count);
    // A write after seeking back overwrites in place; size_ grows only when the write passes the
    // old end.
    size_ = std::max(size_, position_);
    return count;
}

int32_t MemoryStream::seek(int64_t offset, int32_t origin) {
    // This range check comes before the open check, so a closed stream given an out-of-range
    // offset answers offsetOutOfRange, not 1. Targets past size_ are refused, so only write can
    // extend the data.
    if (offset < INT32_MIN || offset > INT32_MAX)
        return offsetOutOfRange;
    int64_t base;
    switch (origin) {
    case seekFromBeginning:
        base = 0;
        break;
    case seekFromCurrent:
        base = position_;
        break;
    case seekFromEnd:
        base = size_;
        break;
    default:
        return 1;
    }
    endOfStream_ = false;
    const int64_t target = base + offset;
    if (!open_ || target < 0 || target > int64_t(size_))
        return 1;
    position_ = uint32_t(target);
    return 0;
}

int64_t MemoryStream::tell() {
    status_ = 1;
    return position_;
}

// The data is copied from the start through copyStream, then this stream seeks back to its saved
// position, which also clears the end-of-stream flag left by the copy's final read. A failure at
// any step frees the partial copy and returns null.
ByteStream* MemoryStream::duplicate() {
    auto copy = std::make_unique<MemoryStream>();
    if (copy->initialize(4096) != 0 || copy->open() != 0)
        return nullptr;
    const int64_t position = tell();
    const bool copied = seek(0, seekFromBeginning) == 0 && copyStream(*copy, *this) == 0;
    const bool restored = seek(position, seekFromBeginning) == 0;
    if (!copied || !restored || copy->seek(0, seekFromBeginning) != 0)
        return nullptr;
    return copy.release();
}

} // namespace Quillmark
