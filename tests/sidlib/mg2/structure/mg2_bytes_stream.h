#pragma once

#include "qm_stream.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace mg2struct {

using Bytes = std::vector<std::uint8_t>;

// A seekable, duplicable stream over bytes in memory with 64-bit offsets,
// standing in for a file: duplicates share the bytes and open at 0. Opening and
// closing can be made to fail, and every open is counted.
class BytesStream final : public Quillmark::Stream {
public:
    explicit BytesStream(std::shared_ptr<const Bytes> bytes);
    explicit BytesStream(Bytes bytes);

    bool capability() const override { return true; }
    bool isDuplicable() const override { return true; }
    const char* streamName() const override { return "bytes"; }
    bool close() override;
    bool isOpen() const override { return open_; }
    bool isSeekable() const override { return true; }
    bool seek(std::int32_t offset, std::int32_t origin) override;
    bool tell(std::int32_t& position) override;
    bool has64BitOffsets() const override { return true; }
    bool seek64(std::int64_t offset, std::int32_t origin) override;
    bool tell64(std::int64_t& position) override;
    bool read(void* buffer, std::size_t count) override;
    bool write(const void*, std::size_t) override { return false; }
    bool open(const char* path, const char* mode, const void* parameters) override;
    Quillmark::Stream* duplicate(const char* mode, const void* parameters) override;
    bool reopen(const char* mode, const void* parameters) override;

    void setFailingClose(bool failing) { failingClose_ = failing; }
    void setFailingOpen(bool failing) { failingOpen_ = failing; }
    int opens() const { return opens_; }

private:
    std::shared_ptr<const Bytes> bytes_;
    std::uint64_t position_ = 0;
    bool open_ = false;
    bool failingClose_ = false;
    bool failingOpen_ = false;
    int opens_ = 0;
};

} // namespace mg2struct
