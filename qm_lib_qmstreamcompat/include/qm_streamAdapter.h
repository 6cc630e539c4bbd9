#pragma once

#include "qm_byteStream.h"

#include <optional>
#include <string>

namespace Quillmark {

class Stream;

// Presents a Stream as a ByteStream. Clears the stream's big-endian flag:
// the kernel orders its bytes itself.
class StreamAdapter : public ByteStream {
public:
    StreamAdapter(Stream* stream, bool ownsStream);
    ~StreamAdapter() override;

    // Keeps name and mode (when given) and the parameters for open; 0.
    int32_t initialize(const char* name, const char* mode, const void* parameters);

    // True when the last read delivered fewer bytes than asked.
    bool isEndOfStream() const override { return endOfStream_; }
    bool isOpen() const override;
    // 0 when open or opened; the stream's error code when that fails.
    int32_t open() override;
    int32_t close() override;
    // A read that passes the end of a seekable stream delivers the bytes up
    // to the end.
    size_t read(void* buffer, size_t count) override;
    size_t write(const void* buffer, size_t count) override;
    // 1 for an offset beyond 32 bits on a stream without 64-bit offsets.
    int32_t seek(int64_t offset, int32_t origin) override;
    int64_t tell() override;
    // An adapter owning a duplicate of the stream, or null.
    ByteStream* duplicate() override;
    int32_t status() override { return 1; }

private:
    // The bytes from the position to the end of a seekable stream, or -1.
    int64_t remainingBytes();

    Stream* stream_;
    bool ownsStream_;
    std::optional<std::string> name_;
    std::optional<std::string> mode_;
    const void* parameters_ = nullptr;
    bool endOfStream_ = false;
};

} // namespace Quillmark
