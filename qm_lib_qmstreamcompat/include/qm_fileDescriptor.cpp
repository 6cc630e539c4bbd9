/*
 * Wraps POSIX calls so that opening a path never hangs and transfers at an offset cope with
 * partial results. openFileDescriptor opens with O_NONBLOCK so a FIFO or device cannot block it,
 * checks the file type with fstat, then clears O_NONBLOCK so later reads and writes block as
 * usual. openCFile builds on it: it turns a C mode into open flags, then turns those flags back
 * into an fdopen mode. readAt and writeAt use pread and pwrite, which leave the descriptor's own
 * offset untouched.
 */
#include "qm_fileDescriptor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quillmark {

int openFileDescriptor(const char* path, int flags) {
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    int fd;
    // open is retried while a signal interrupts it. 0666 only matters with O_CREAT and is reduced
    // by the umask.
    do
        fd = ::open(path, flags | O_CLOEXEC | O_NONBLOCK, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat info;
    int error = 0;
    // Write-only opens skip the regular-file test, so a FIFO or device can still be written. The
    // errno of the first failing step is saved across close, which may overwrite errno.
    if (::fstat(fd, &info) != 0)
        error = errno;
    else if ((flags & O_ACCMODE) != O_WRONLY && !S_ISREG(info.st_mode))
        error = S_ISDIR(info.st_mode) ? EISDIR : ENXIO;
    else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        error = errno;
    if (error != 0) {
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// Only the first character and the presence of '+' matter: "rb" gives O_RDONLY, "w+b" gives
// O_RDWR|O_CREAT|O_TRUNC and "ab" gives O_WRONLY|O_CREAT|O_APPEND. 'b' and any other letters are
// ignored.
int openFlagsOfCMode(const char* mode) {
    if (!mode)
        return -1;
    const bool update = std::strchr(mode, '+') != nullptr;
    switch (mode[0]) {
    case 'r':
        return update ? O_RDWR : O_RDONLY;
    case 'w':
        return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    case 'a':
        return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    default:
        return -1;
    }
}

// Only the first 'w' is replaced: "wb" becomes "rb+" and "w+" becomes "r+". Modes such as "a" or
// "rb" come back unchanged.
std::string modeForSecondOpen(const std::string& mode) {
    if (mode.find('w') == std::string::npos)
        return mode;
    std::string updated = mode;
    updated[updated.find('w')] = 'r';
    if (updated.find('+') == std::string::npos)
        updated += '+';
    return updated;
}

FILE* openCFile(const char* path, const char* mode) {
    const int flags = openFlagsOfCMode(mode);
    if (flags < 0) {
        errno = EINVAL;
        return nullptr;
    }
    const int fd = openFileDescriptor(path, flags);
    if (fd < 0)
        return nullptr;
    const bool update = (flags & O_ACCMODE) == O_RDWR;
    // The fdopen mode only describes access that the descriptor already has. Creating and
    // truncating were done by open, so O_RDWR|O_CREAT|O_TRUNC from "w+" maps to "r+", and
    // O_WRONLY|O_CREAT|O_TRUNC from "w" maps to "w".
    const char* streamMode = (flags & O_APPEND)                ? (update ? "a+" : "a")
                             : (flags & O_ACCMODE) == O_RDONLY ? "r"
                             : update                          ? "r+"
                                                               : "w";
    FILE* file = ::fdopen(fd, streamMode);
    if (!file) {
        // fdopen's errno is saved because close may change it.
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

size_t readAt(int fd, void* buffer, size_t count, int64_t offset, bool& failed) {
    auto* bytes = static_cast<char*>(buffer);
    size_t done = 0;
    failed = false;
    while (done < count) {
        const ssize_t n = ::pread(fd, bytes + done, count - done, offset + int64_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failed = true;
        // A result of zero is end of file: it stops the loop without setting failed. Any negative
        // result other than EINTR sets failed. Each retry advances the buffer and the offset by
        // what was already done.
        if (n <= 0)
            break;
        done += size_t(n);
    }
    return done;
}

size_t writeAt(int fd, const void* buffer, size_t count, int64_t offset, bool& failed) {
    const auto* bytes = static_cast<const char*>(buffer);
    size_t done = 0;
    failed = false;
    while (done < count) {
        const ssize_t n = ::pwrite(fd, bytes + done, count - done, offset + int64_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        // Unlike readAt, a zero-byte write counts as a failure; without the break the loop would
        // repeat the same call with nothing changed.
        if (n <= 0) {
            failed = true;
            break;
        }
        done += size_t(n);
    }
    return done;
}

int64_t fileSizeOf(int fd) {
    struct stat info;
    return ::fstat(fd, &info) == 0 ? int64_t(info.st_size) : -1;
}

} // namespace Quillmark
