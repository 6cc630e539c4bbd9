#pragma once

#include "qm_byteStream.h"

namespace Quillmark {

// A growable in-memory byte stream of up to 2^31 - 1 bytes.
class MemoryStream : public ByteStream {
public:
    static constexpr int32_t offsetOutOfRange = 145011;
    static constexpr int32_t initializeWhileOpen = 145012;
    static constexpr int32_t noMemory = 145013;

    MemoryStream() = default;
    ~MemoryStream() override;

    // A buffer of capacity bytes, empty; 0, initializeWhileOpen or noMemory.
    int32_t initialize(uint32_t capacity);

    bool isEndOfStream() const override { return endOfStream_; }
    bool isOpen() const override { return open_; }
    int32_t open() override;
    int32_t close() override;
    size_t read(void* buffer, size_t count) override;
    // Grows the buffer as needed; 0 and status noMemory when it cannot.
    size_t write(const void* buffer, size_t count) override;
    // 0, 1 for a bad origin or a target beyond the data, offsetOutOfRange
    // for an offset outside the signed 32-bit range.
    int32_t seek(int64_t offset, int32_t origin) override;
    int64_t tell() override;
    // A new open stream with a copy of the data, at its beginning; null on
    // failure. This stream's position is kept.
    ByteStream* duplicate() override;
    int32_t status() override { return status_; }

private:
    static constexpr uint32_t closedPosition = 0xffffffff;

    bool grow(uint64_t needed);

    uint8_t* data_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t size_ = 0;
    uint32_t position_ = closedPosition;
    bool open_ = false;
    int32_t status_ = 1;
    bool endOfStream_ = false;
};

} // namespace Quillmark
