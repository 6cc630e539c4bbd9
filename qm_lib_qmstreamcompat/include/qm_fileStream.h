#pragma once

#include "qm_namedStream.h"

#include <cstdio>

namespace Quillmark {

class FileSpecification;

// A stream over a C runtime file with 32-bit positions, for files below
// 2 GB. Opening for reading refuses what is not a regular file, without
// waiting.
class FileStream : public NamedStream {
public:
    FileStream() = default;
    // Opens at once; isOpen tells whether that worked.
    FileStream(const FileSpecification& file, const char* mode);
    ~FileStream() override;

    bool open(const char* path, const char* mode, const void* parameters) override;
    bool close() override;
    bool isOpen() const override { return file_ != nullptr; }
    bool flush() override;
    bool seek(int32_t offset, int32_t origin) override;
    // False when the position does not fit in 32 bits.
    bool tell(int32_t& position) override;
    bool read(void* buffer, size_t count) override;
    bool write(const void* buffer, size_t count) override;

protected:
    NamedStream* createEmpty() const override { return new FileStream(); }

private:
    enum class Transfer { none, read, write };
    // Reads and writes of one file must be separated by a positioning call.
    bool turnTo(Transfer direction);

    FILE* file_ = nullptr;
    Transfer last_ = Transfer::none;
};

} // namespace Quillmark
