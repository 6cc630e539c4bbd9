/*
 * Implements Win32File on a POSIX descriptor. It keeps its own 64-bit position and passes it to
 * every positioned read and write, so seeks never touch the descriptor. Reads on a read-only file
 * go through a lazily allocated buffer, refilled at the position of each small read it cannot
 * serve. open and initialize both close any held file first, and close drops the buffer.
 */
#include "qm_win32File.h"

#include "qm_fileDescriptor.h"
#include "qm_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace Quillmark {

namespace {

// 'r' is tested before 'w', so "r+" opens for update without truncating and "w+" creates or
// truncates for update; a mode with neither letter yields -1.
int openFlagsOfMode(const std::string& mode) {
    const bool update = mode.find('+') != std::string::npos;
    if (mode.find('r') != std::string::npos)
        return update ? O_RDWR : O_RDONLY;
    if (mode.find('w') != std::string::npos)
        return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    return -1;
}

} // namespace

Win32File::~Win32File() {
    close();
}

int32_t Win32File::initialize(const char* name, const char* mode) {
    close();
    name_ = name ? name : "";
    mode_ = mode ? mode : "";
    endOfStream_ = false;
    return 0;
}

int32_t Win32File::open() {
    endOfStream_ = false;
    const int flags = openFlagsOfMode(mode_);
    // A held file must close first; if it cannot, open fails and the old file stays held.
    if (flags < 0 || close() != 0)
        return 1;
    fd_ = openFileDescriptor(name_.c_str(), flags);
    position_ = 0;
    readsAhead_ = (flags & O_ACCMODE) == O_RDONLY;
    ahead_ = 0;
    return fd_ >= 0 ? 0 : 1;
}

int32_t Win32File::close() {
    if (fd_ < 0)
        return 0;
    // An interrupted close counts as done, and the descriptor is dropped.
    if (::close(fd_) != 0 && errno != EINTR)
        return 1;
    fd_ = -1;
    ahead_ = 0;
    readAhead_.reset();
    return 0;
}

size_t Win32File::readBuffered(uint8_t* out, size_t count) const {
    // Example: with 65536 bytes buffered from aheadStart_ 0, a 16-byte read at position 65530
    // copies 6 bytes here and leaves 10 for the file.
    if (position_ < aheadStart_ || position_ - aheadStart_ >= int64_t(ahead_))
        return 0;
    const auto offset = size_t(position_ - aheadStart_);
    const size_t n = std::min(count, ahead_ - offset);
    std::memcpy(out, readAhead_.get() + offset, n);
    return n;
}

size_t Win32File::read(void* buffer, size_t count) {
    if (fd_ < 0)
        return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = readBuffered(out, count);
    bool failed = false;
    if (done < count) {
        const size_t rest = count - done;
        const int64_t at = position_ + int64_t(done);
        if (readsAhead_ && rest < readAheadBytes && !readAhead_)
            readAhead_.reset(new (std::nothrow) uint8_t[readAheadBytes]);
        if (readsAhead_ && rest < readAheadBytes && readAhead_) {
            ahead_ = readAt(fd_, readAhead_.get(), readAheadBytes, at, failed);
            aheadStart_ = at;
            const size_t n = std::min(rest, ahead_);
            std::memcpy(out + done, readAhead_.get(), n);
            done += n;
        } else {
            done += readAt(fd_, out + done, rest, at, failed);
        }
    }
    position_ += int64_t(done);
    // A failure with nothing read returns 0 and leaves endOfStream_ as it was.
    if (failed && done == 0)
        return 0;
    endOfStream_ = done != count;
    return done;
}

size_t Win32File::write(const void* buffer, size_t count) {
    endOfStream_ = false;
    if (fd_ < 0)
        return 0;
    bool failed = false;
    const size_t done = writeAt(fd_, buffer, count, position_, failed);
    position_ += int64_t(done);
    return done;
}

int32_t Win32File::seek(int64_t offset, int32_t origin) {
    if (fd_ < 0)
        return 1;
    int64_t base;
    switch (origin) {
    case seekFromBeginning:
        base = 0;
        break;
    case seekFromCurrent:
        base = position_;
        break;
    case seekFromEnd:
        base = fileSizeOf(fd_);
        if (base < 0)
            return 1;
        break;
    default:
        return 1;
    }
    endOfStream_ = false;
    int64_t target;
    // Overflowing sums and negative targets are refused; a target past the end of the file is
    // accepted.
    if (__builtin_add_overflow(base, offset, &target) || target < 0)
        return 1;
    position_ = target;
    return 0;
}

int64_t Win32File::tell() {
    return fd_ >= 0 ? position_ : -1;
}

ByteStream* Win32File::duplicate() {
    auto* copy = new (std::nothrow) Win32File();
    if (copy)
        copy->initialize(name_.c_str(), modeForSecondOpen(mode_).c_str());
    return copy;
}

} // namespace Quillmark
