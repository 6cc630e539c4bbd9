/*
 * Implements the stream over a C stdio FILE it owns. open() closes any earlier handle first. read,
 * write and seek do nothing while no file is open.
 */
#include "file_px_stream.h"

#include <sys/stat.h>

FilePxStream::FilePxStream(std::string path) : path_(std::move(path)) {}

FilePxStream::~FilePxStream() {
    close();
}

int FilePxStream::open(int mode) {
    close();
    // Mode 1 opens the existing file for reading and writing; any other mode opens it read-only.
    file_ = std::fopen(path_.c_str(), mode == 1 ? "r+b" : "rb");
    return file_ != nullptr;
}

int FilePxStream::read(void* buffer, int count) {
    if (!file_ || count <= 0)
        return 0;
    return static_cast<int>(std::fread(buffer, 1, static_cast<size_t>(count), file_));
}

int FilePxStream::write(const void* buffer, int count) {
    if (!file_ || count <= 0)
        return 0;
    return static_cast<int>(std::fwrite(buffer, 1, static_cast<size_t>(count), file_));
}

void FilePxStream::seek(int64_t offset, int whence) {
    if (file_)
        fseeko(file_, offset, whence == 2 ? SEEK_END : whence == 1 ? SEEK_CUR : SEEK_SET);
}

void FilePxStream::close() {
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
}

int64_t FilePxStream::size() {
    struct stat st {};
    // Asks the file system about the path, not the open handle, and answers 0 when stat fails.
    return ::stat(path_.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}
