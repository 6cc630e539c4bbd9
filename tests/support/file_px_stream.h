/*
 * Declares a PxStream backed by a file path, for tests that drive code written against the host's
 * stream.
 */
#pragma once

#include "px_stream.h"

#include <cstdio>
#include <string>

// A PxStream over a file on disk, standing for the host's stream in tests.
class FilePxStream final : public PxStream {
public:
    explicit FilePxStream(std::string path);
    ~FilePxStream();
    // Copying is deleted because each object closes its FILE in the destructor.
    FilePxStream(const FilePxStream&) = delete;
    FilePxStream& operator=(const FilePxStream&) = delete;

    int open(int mode) override;
    // Access brackets are no-ops here: begin always answers 1 and end does nothing.
    int beginAccess() override { return 1; }
    int read(void* buffer, int count) override;
    int write(const void* buffer, int count) override;
    void seek(int64_t offset, int whence) override;
    void endAccess() override {}
    void close() override;
    int64_t size() override;
    const char* path() override { return path_.c_str(); }

private:
    std::string path_;
    std::FILE* file_ = nullptr;
};
