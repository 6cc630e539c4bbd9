#pragma once

#include <cstddef>
#include <cstdint>

namespace Quillmark {

// The generation-3 kernel's byte stream: operations answer status codes
// and never throw. Each class adds its own initialize().
class ByteStream {
public:
    ByteStream() = default;
    ByteStream(const ByteStream&) = delete;
    ByteStream& operator=(const ByteStream&) = delete;
    virtual ~ByteStream() = default;

    // True when the last read delivered fewer bytes than asked.
    virtual bool isEndOfStream() const = 0;
    virtual bool isOpen() const = 0;
    // 0 on success.
    virtual int32_t open() = 0;
    virtual int32_t close() = 0;
    // Bytes moved.
    virtual size_t read(void* buffer, size_t count) = 0;
    virtual size_t write(const void* buffer, size_t count) = 0;
    // Origin seekFromBeginning, seekFromCurrent or seekFromEnd; 0 on success.
    virtual int32_t seek(int64_t offset, int32_t origin) = 0;
    // The position, or -1.
    virtual int64_t tell() = 0;
    // A new byte stream on the same source, owned by the caller, or null.
    virtual ByteStream* duplicate() = 0;
    // 1, or a failure code of the class.
    virtual int32_t status() = 0;
};

} // namespace Quillmark
