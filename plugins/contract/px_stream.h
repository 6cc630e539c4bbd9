#pragma once

#include <cstdint>

// The host's stream over one image file, handed to analyzers and readers.
// Plug-ins neither create nor destroy it; a reader keeps the pointer it was
// created with until it is destroyed.
class PxStream {
public:
    // mode 0 read, 1 write; nonzero on success.
    virtual int open(int mode) = 0;
    virtual int beginAccess() = 0;
    // Bytes actually transferred; a short count means end of data or failure.
    virtual int read(void* buffer, int count) = 0;
    virtual int write(const void* buffer, int count) = 0;
    // whence: 0 from the start, 1 from the current position, 2 from the end.
    virtual void seek(int64_t offset, int whence) = 0;
    virtual void endAccess() = 0;
    virtual void close() = 0;
    // File size in bytes; 64-bit so that files over 2 GB are measured exactly.
    virtual int64_t size() = 0;
    // Full path of the file; valid while the stream lives.
    virtual const char* path() = 0;

protected:
    ~PxStream() = default;
};
