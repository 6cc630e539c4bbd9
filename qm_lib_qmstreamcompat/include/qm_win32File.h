#pragma once

#include "qm_byteStream.h"

#include <string>

namespace Quillmark {

// A byte stream over a file descriptor with 64-bit offsets; the engine of
// LargeFileStream. Mode: "r" reads an existing file, otherwise "w" creates
// or truncates one for writing, "+" adds the other direction; any other
// mode fails. Reading refuses what is not a regular file, without waiting.
class Win32File : public ByteStream {
public:
    Win32File() = default;
    ~Win32File() override;

    // Closes a held file and keeps name and mode for open; 0.
    int32_t initialize(const char* name, const char* mode);

    bool isEndOfStream() const override { return endOfStream_; }
    bool isOpen() const override { return fd_ >= 0; }
    // 0, or 1 when the mode is not understood or the file cannot be opened.
    int32_t open() override;
    // 0, or 1 when closing fails (the file then stays held).
    int32_t close() override;
    size_t read(void* buffer, size_t count) override;
    size_t write(const void* buffer, size_t count) override;
    int32_t seek(int64_t offset, int32_t origin) override;
    int64_t tell() override;
    // Initialised with the same name and mode (a truncating mode becomes an
    // update), not opened.
    ByteStream* duplicate() override;
    int32_t status() override { return 1; }

private:
    int fd_ = -1;
    int64_t position_ = 0;
    bool endOfStream_ = false;
    std::string name_;
    std::string mode_;
};

} // namespace Quillmark
