#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace Quillmark {

class Stream;

// A file path with operations on its name and extension. Paths use "/" as
// the separator; a separator in the last position is not one.
class FileSpecification {
public:
    explicit FileSpecification(const char* path);
    FileSpecification(const FileSpecification& other) = default;
    FileSpecification& operator=(const FileSpecification& other) = default;
    FileSpecification& operator=(const char* path);
    virtual ~FileSpecification() = default;

    const char* path() const { return path_.c_str(); }
    // The part after the last separator, or the whole path.
    std::string fileName() const;
    // True when the path is the marker of a path never set.
    bool isUninitialised() const;
    // Replaces the text after the last "/" (the whole path when there is
    // none or the path was never set) by name.
    void replaceName(const char* name);
    // A copy whose file name has lost its last "." and what follows.
    FileSpecification withoutExtension() const;
    // Replaces the extension by "." and extension (null: removes it).
    void replaceExtension(const char* extension);
    // fopen of the path; never waits on a FIFO or device, and refuses to
    // read what is not a regular file. Null on failure.
    FILE* fopen(const char* mode) const;
    // The path opens for reading.
    bool exists() const;
    // The size in bytes; IOException (this, kindOpen) when the file does not
    // open or its size cannot be read.
    int64_t fileSize() const;

private:
    // Index where the file name starts.
    size_t nameStart() const;
    // Replaces the file name (from nameStart) by name.
    void replaceFileName(const std::string& name);

    std::string path_;
};

// A new stream on the file, opened for reading and owned by the caller: a
// LargeFileStream for files over 0x7fffffff bytes, otherwise a FileStream.
// Exception "[4][2368]Cannot open file." when the file cannot be measured.
Stream* openImageStream(const FileSpecification& file);

} // namespace Quillmark
