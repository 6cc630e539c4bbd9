/*
 * Drives a Win32File through its 0-on-success codes and turns them into booleans for the Stream
 * interface. A new Win32File is made on each open, and open_ is kept separately; it guards every
 * operation. The 32-bit seek and tell are routed through seek64 and tell64.
 */
#include "qm_largeFileStream.h"

#include "qm_fileSpecification.h"

namespace Quillmark {

LargeFileStream::LargeFileStream(const FileSpecification& file, const char* mode) {
    open(file.path(), mode, nullptr);
}

LargeFileStream::~LargeFileStream() {
    close();
}

bool LargeFileStream::open(const char* path, const char* mode, const void*) {
    if (!close())
        return false;
    file_ = std::make_unique<Win32File>();
    // initialize must come before open on the Win32File. Either nonzero result fails the whole
    // open without recording a name or mode.
    if (file_->initialize(path, mode) != 0 || file_->open() != 0)
        return false;
    setNameAndMode(path, mode);
    markOpened();
    open_ = true;
    return true;
}

bool LargeFileStream::close() {
    if (!open_)
        return true;
    // open_ drops before the Win32File is closed, so even a failed close leaves the stream closed.
    open_ = false;
    return file_->close() == 0;
}

bool LargeFileStream::tell(int32_t& position) {
    int64_t at;
    if (!tell64(at) || at > INT32_MAX)
        return false;
    position = int32_t(at);
    return true;
}

bool LargeFileStream::seek64(int64_t offset, int32_t origin) {
    // Origins are range-checked here because they are passed straight to Win32File::seek.
    if (!open_ || origin < seekFromBeginning || origin > seekFromEnd)
        return false;
    return file_->seek(offset, origin) == 0;
}

bool LargeFileStream::tell64(int64_t& position) {
    if (!open_)
        return false;
    const int64_t at = file_->tell();
    if (at < 0)
        return false;
    position = at;
    return true;
}

bool LargeFileStream::read(void* buffer, size_t count) {
    if (!open_)
        return false;
    // The start position is remembered so that a short read can seek back, making a failed read
    // move nothing.
    const int64_t start = file_->tell();
    if (file_->read(buffer, count) == count)
        return true;
    file_->seek(start, seekFromBeginning);
    return false;
}

bool LargeFileStream::write(const void* buffer, size_t count) {
    return open_ && file_->write(buffer, count) == count;
}

} // namespace Quillmark
