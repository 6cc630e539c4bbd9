#include "memory_px_stream.h"

#include <algorithm>
#include <cstring>

int MemoryPxStream::read(void* buffer, int count) {
    if (count <= 0 || at_ < 0 || at_ >= size())
        return 0;
    const auto n = static_cast<size_t>(std::min<int64_t>(count, size() - at_));
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += static_cast<int64_t>(n);
    return static_cast<int>(n);
}

int MemoryPxStream::write(const void* buffer, int count) {
    if (count <= 0 || at_ < 0 || static_cast<size_t>(at_) >= limit_)
        return 0;
    const auto end = std::min(static_cast<size_t>(at_) + static_cast<size_t>(count), limit_);
    if (end > bytes_.size())
        bytes_.resize(end);
    const size_t written = end - static_cast<size_t>(at_);
    std::memcpy(bytes_.data() + at_, buffer, written);
    at_ = static_cast<int64_t>(end);
    return static_cast<int>(written);
}

void MemoryPxStream::seek(int64_t offset, int whence) {
    at_ = (whence == 2 ? size() : whence == 1 ? at_ : 0) + offset;
}
