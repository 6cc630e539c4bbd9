#pragma once

#include "px_stream.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A PxStream over bytes in memory, for running many damaged inputs
// quickly. It writes nothing: the plug-in's writers replace files, and a
// stream in memory names none.
class MemoryPxStream final : public PxStream {
public:
    MemoryPxStream(std::vector<uint8_t> bytes, std::string path)
        : bytes_(std::move(bytes)), path_(std::move(path)) {}

    int open(int) override { return 1; }
    int beginAccess() override { return 1; }
    int read(void* buffer, int count) override;
    int write(const void* buffer, int count) override;
    void seek(int64_t offset, int whence) override;
    void endAccess() override {}
    void close() override {}
    int64_t size() override { return static_cast<int64_t>(bytes_.size()); }
    const char* path() override { return path_.c_str(); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    std::string path_;
    int64_t at_ = 0;
};
