#pragma once

#include "qm_byteStream.h"

#include <memory>
#include <string>

namespace Quillmark {

// A byte stream over a file descriptor with 64-bit offsets; the engine of
// LargeFileStream. Mode: "r" reads an existing file, otherwise "w" creates
// or truncates one for writing, "+" adds the other direction; any other
// mode fails. Reading refuses what is not a regular file, without waiting.
//
// A read-only file reads ahead: small reads (the kernel's packet and token
// headers) are served from a buffer of the bytes that follow the last read,
// larger ones go to the file directly. Seeks only move the position, so a
// read after a seek into the buffered bytes costs no system call. A file
// that can be written reads without a buffer, so that what it or a
// duplicate of it writes is read back at once.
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

    // Bytes read ahead at most; reads of this size or more bypass the buffer.
    static constexpr size_t readAheadBytes = 64 * 1024;

private:
    // Copies what the buffer holds of count bytes at the position.
    size_t readBuffered(uint8_t* out, size_t count) const;

    int fd_ = -1;
    bool readsAhead_ = false;
    std::unique_ptr<uint8_t[]> readAhead_;
    // The buffer holds the file's bytes aheadStart_ .. aheadStart_ + ahead_.
    int64_t aheadStart_ = 0;
    size_t ahead_ = 0;
    int64_t position_ = 0;
    bool endOfStream_ = false;
    std::string name_;
    std::string mode_;
};

} // namespace Quillmark
