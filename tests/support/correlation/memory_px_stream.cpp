/*
 * Serves reads from an owned byte vector at a position that seek sets and read advances; writes
 * store nothing.
 */
#include "memory_px_stream.h"

#include <algorithm>
#include <cstring>

int MemoryPxStream::read(void* buffer, int count) {
    if (count <= 0 || at_ < 0 || at_ >= size())
        return 0;
    // Clamped to what remains: with 10 bytes, position 8 and count 5, two bytes are copied and the
    // position becomes 10.
    const auto n = static_cast<size_t>(std::min<int64_t>(count, size() - at_));
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += static_cast<int64_t>(n);
    return static_cast<int>(n);
}

int MemoryPxStream::write(const void*, int) {
    return 0;
}

void MemoryPxStream::seek(int64_t offset, int whence) {
    // Whence 2 counts from the end, 1 from the current position and any other value from the
    // start; a position outside the bytes makes read return 0.
    at_ = (whence == 2 ? size() : whence == 1 ? at_ : 0) + offset;
}
