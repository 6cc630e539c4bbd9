#pragma once

#include "qm_stream.h"

#include <optional>
#include <string>
#include <vector>

namespace Quillmark {

// A stream held wholly in a growable memory buffer, optionally loaded from
// and saved to a file. Its extent is the length of the data read or
// written (not the buffer's capacity): seeks from the end, reads and the
// bytes saved stop there. A writable stream with a path replaces the file
// safely (temporary file, then rename) on flush and close.
//
// Modes: containing "a", "t", "c" or "n", both "w" and "r", or no "b" are
// refused. "w" or "r+" make it writable, "r" or "w+" readable; a mode with
// "r" loads the file, one with "w" starts empty.
class BufferedFileStream : public Stream {
public:
    BufferedFileStream() = default;
    ~BufferedFileStream() override;

    // Path null or empty: memory only. Parameters are not used.
    bool open(const char* path, const char* mode, const void* parameters) override;
    // Saves (see flush) and frees the buffer; false when saving failed.
    bool close() override;
    bool isOpen() const override { return held_; }
    // With a path and writable: replaces the file by the data; false when
    // that fails. Otherwise isOpen.
    bool flush() override;
    bool isSeekable() const override { return true; }
    bool seek(int32_t offset, int32_t origin) override;
    bool tell(int32_t& position) override;
    bool read(void* buffer, size_t count) override;
    bool write(const void* buffer, size_t count) override;

private:
    // Makes room for count more bytes at the position.
    bool grow(size_t count);

    std::vector<uint8_t> buffer_;
    uint64_t length_ = 0;
    uint64_t position_ = 0;
    bool held_ = false;
    bool readable_ = false;
    bool writable_ = false;
    std::optional<std::string> path_;
};

} // namespace Quillmark
