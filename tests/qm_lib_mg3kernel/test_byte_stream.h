#pragma once

#include "qm_byteStream.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace mg3test {

// A ByteStream over bytes in memory that records every read, so that tests
// can tell which bytes were read and how often, and that can be told to
// store only so many bytes (short writes) or to fail its tell.
class TestByteStream final : public Quillmark::ByteStream {
public:
    explicit TestByteStream(std::vector<std::uint8_t> bytes = {}) : bytes_(std::move(bytes)) {}

    bool isEndOfStream() const override { return endOfStream_; }
    bool isOpen() const override { return true; }
    std::int32_t open() override { return 0; }
    std::int32_t close() override { return 0; }
    std::size_t read(void* buffer, std::size_t count) override;
    std::size_t write(const void* buffer, std::size_t count) override;
    std::int32_t seek(std::int64_t offset, std::int32_t origin) override;
    std::int64_t tell() override { return tellFails_ ? -1 : static_cast<std::int64_t>(position_); }
    // A new stream over a copy of the bytes, at its beginning.
    ByteStream* duplicate() override { return new TestByteStream(bytes_); }
    std::int32_t status() override { return 1; }

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    // How many times, summed over all reads, bytes of [start, end) were read.
    std::uint64_t bytesReadIn(std::uint64_t start, std::uint64_t end) const;
    std::size_t readCalls() const { return reads_.size(); }
    void forgetReads() { reads_.clear(); }
    // Writes store nothing once total bytes have been written.
    void limitWrites(std::uint64_t total) { writeLimit_ = total; }
    void failTell(bool fails) { tellFails_ = fails; }

private:
    std::vector<std::uint8_t> bytes_;
    std::uint64_t position_ = 0;
    bool endOfStream_ = false;
    bool tellFails_ = false;
    std::uint64_t written_ = 0;
    std::uint64_t writeLimit_ = std::numeric_limits<std::uint64_t>::max();
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reads_; // [start, end)
};

} // namespace mg3test
