#pragma once

#include <string>
#include <string_view>

namespace pw {

// Writes a file so that the target is replaced only by complete contents.
// The bytes go to a temporary file in the target's own folder, which
// commit() flushes and renames over the target, keeping the permissions of
// an existing target; a new target gets the mode a plain create gives it.
// The process's file mode mask is never changed. Destroying an uncommitted
// writer removes the temporary file and leaves the target untouched.
class SafeFileWriter {
public:
    explicit SafeFileWriter(std::string targetPath);
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    // False when the temporary file could not be created or a write failed.
    bool ok() const { return ok_; }
    // Appends bytes; false (and ok() false from then on) on any error.
    bool write(const void* data, size_t size);
    bool write(std::string_view bytes) { return write(bytes.data(), bytes.size()); }
    // Descriptor and path of the temporary file, for writers that need
    // their own access to it (for example an image library).
    int fd() const { return fd_; }
    const std::string& tempPath() const { return tempPath_; }
    const std::string& targetPath() const { return targetPath_; }
    // Marks the contents bad: commit() will fail and keep the target.
    void fail() { ok_ = false; }
    // Flushes, closes and renames over the target. True when the target now
    // holds exactly what was written.
    bool commit();

private:
    void discard();

    std::string targetPath_;
    std::string tempPath_;
    int fd_ = -1;
    bool ok_ = false;
    bool committed_ = false;
};

// Replaces the file at path with bytes, safely as above.
bool writeFileSafely(const std::string& path, std::string_view bytes);

} // namespace pw
