#pragma once

#include "qm_namedStream.h"
#include "qm_win32File.h"

#include <memory>

namespace Quillmark {

class FileSpecification;

// A stream over a Win32File with 64-bit positions, for files of 2 GB and
// more.
class LargeFileStream : public NamedStream {
public:
    LargeFileStream() = default;
    // Opens at once; isOpen tells whether that worked.
    LargeFileStream(const FileSpecification& file, const char* mode);
    ~LargeFileStream() override;

    bool open(const char* path, const char* mode, const void* parameters) override;
    bool close() override;
    bool isOpen() const override { return open_; }
    bool flush() override { return true; }
    bool seek(int32_t offset, int32_t origin) override { return seek64(offset, origin); }
    // False when the position does not fit in 32 bits.
    bool tell(int32_t& position) override;
    bool has64BitOffsets() const override { return true; }
    bool seek64(int64_t offset, int32_t origin) override;
    bool tell64(int64_t& position) override;
    bool read(void* buffer, size_t count) override;
    bool write(const void* buffer, size_t count) override;

protected:
    NamedStream* createEmpty() const override { return new LargeFileStream(); }

private:
    std::unique_ptr<Win32File> file_;
    bool open_ = false;
};

} // namespace Quillmark
