#pragma once

#include "px_stream.h"

#include <string>

// The library's stream over one file, handed to file services. Mode 1
// opens the existing file for reading and writing; nothing ever truncates
// or creates it.
class HostStream final : public PxStream {
public:
    explicit HostStream(std::string path) : path_(std::move(path)) {}
    ~HostStream();
    HostStream(const HostStream&) = delete;
    HostStream& operator=(const HostStream&) = delete;

    int open(int mode) override;
    int beginAccess() override { return fd_ >= 0; }
    int read(void* buffer, int count) override;
    int write(const void* buffer, int count) override;
    void seek(int64_t offset, int whence) override;
    void endAccess() override {}
    void close() override;
    int64_t size() override;
    const char* path() override { return path_.c_str(); }

private:
    std::string path_;
    int fd_ = -1;
};
