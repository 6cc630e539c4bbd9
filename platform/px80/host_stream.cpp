#include "host_stream.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Repeats the call (::read or ::write) until count bytes are moved, the call
// moves nothing or fails; a call cut short by a signal is repeated. Answers
// the bytes moved.
template <class Bytes, class Transfer>
int transferAll(int fd, Bytes* bytes, int count, Transfer transfer) {
    if (fd < 0 || count <= 0)
        return 0;
    int done = 0;
    while (done < count) {
        const ssize_t n = transfer(fd, bytes + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<int>(n);
    }
    return done;
}

} // namespace

HostStream::~HostStream() {
    close();
}

int HostStream::open(int mode) {
    close();
    fd_ = ::open(path_.c_str(), (mode == 1 ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    return fd_ >= 0;
}

int HostStream::read(void* buffer, int count) {
    return transferAll(fd_, static_cast<char*>(buffer), count, ::read);
}

int HostStream::write(const void* buffer, int count) {
    return transferAll(fd_, static_cast<const char*>(buffer), count, ::write);
}

void HostStream::seek(int64_t offset, int whence) {
    if (fd_ >= 0)
        ::lseek(fd_, offset, whence == 2 ? SEEK_END : whence == 1 ? SEEK_CUR : SEEK_SET);
}

void HostStream::close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

int64_t HostStream::size() {
    struct stat st {};
    const int result = fd_ >= 0 ? ::fstat(fd_, &st) : ::stat(path_.c_str(), &st);
    return result == 0 ? static_cast<int64_t>(st.st_size) : 0;
}
