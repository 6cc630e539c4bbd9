#include "safe_file_writer.h"

#include "file_commit.h"
#include "file_places.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pw {

namespace {

std::string descriptorPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// A file without a name in folder, where the file system has them and the
// descriptor can be given a name later (through /proc). The mode is applied
// through the process's file mode mask as for any new file.
int createUnnamed(const std::string& folder, mode_t mode) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd < 0)
        return -1;
    if (::access(descriptorPath(fd).c_str(), F_OK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A new hidden file beside target that no one else has opened.
int createNamed(const std::string& target, mode_t mode, std::string& path) {
    for (int attempt = 0; attempt < kHiddenNameAttempts; ++attempt) {
        path = hiddenNameBeside(target);
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            break;
    }
    path.clear();
    return -1;
}

// Gives the file without a name behind fd a hidden name beside target.
bool nameUnnamed(int fd, const std::string& target, std::string& path) {
    const std::string source = descriptorPath(fd);
    for (int attempt = 0; attempt < kHiddenNameAttempts; ++attempt) {
        path = hiddenNameBeside(target);
        if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST)
            break;
    }
    path.clear();
    return false;
}

bool renamed(const std::string& from, const std::string& to, unsigned flags) {
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags) == 0;
}

// The file system cannot do what the flags of renameat2 ask.
bool unsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

SafeFileWriter::SafeFileWriter(std::string targetPath, Temporary temporary)
    : targetPath_(std::move(targetPath)) {
    if (targetPath_.empty() || targetPath_.back() == '/')
        return;
    const std::string file = linkedFile(targetPath_);
    if (file.empty())
        return;
    targetPath_ = file;
    // A replacement starts no more open to others than the file it replaces;
    // a new file gets what a plain create would give it.
    struct stat old {};
    const mode_t mode = ::stat(targetPath_.c_str(), &old) == 0 ? (old.st_mode & 0777) : 0666;
    if (temporary == Temporary::Unnamed)
        fd_ = createUnnamed(folderOf(targetPath_), mode);
    if (fd_ < 0)
        fd_ = createNamed(targetPath_, mode, tempPath_);
    ok_ = fd_ >= 0;
}

SafeFileWriter::~SafeFileWriter() {
    if (!committed_)
        discard();
}

bool SafeFileWriter::write(const void* data, size_t size) {
    if (!ok_)
        return false;
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok_ = false;
            return false;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool SafeFileWriter::commit() {
    FileCommit alone;
    alone.add(*this);
    return alone.commit();
}

bool SafeFileWriter::prepare() {
    if (!ok_ || committed_ || fd_ < 0)
        return false;
    // An existing target keeps its permissions; a new one keeps the mode
    // the temporary file was created with.
    struct stat old {};
    const bool replacing = ::stat(targetPath_.c_str(), &old) == 0;
    bool ready = (!replacing || ::fchmod(fd_, old.st_mode & 07777) == 0) && ::fsync(fd_) == 0 &&
                 (!tempPath_.empty() || nameUnnamed(fd_, targetPath_, tempPath_));
    ready = ::close(fd_) == 0 && ready;
    fd_ = -1;
    ok_ = ready;
    return ready;
}

bool SafeFileWriter::replace() {
    if (!ok_ || isFolder(targetPath_))
        return false;
    if (renamed(tempPath_, targetPath_, RENAME_EXCHANGE)) {
        replaced_ = Replaced::Exchanged;
        return true;
    }
    if (errno == ENOENT && renamed(tempPath_, targetPath_, RENAME_NOREPLACE)) {
        replaced_ = Replaced::Created;
        tempPath_.clear();
        return true;
    }
    if (!unsupported(errno) || ::rename(tempPath_.c_str(), targetPath_.c_str()) != 0)
        return false;
    replaced_ = Replaced::Overwritten;
    tempPath_.clear();
    return true;
}

void SafeFileWriter::undo() {
    if (replaced_ == Replaced::Exchanged) {
        // The old contents go back over the new ones; should that fail,
        // they stay under the hidden name rather than being removed.
        static_cast<void>(::rename(tempPath_.c_str(), targetPath_.c_str()));
        tempPath_.clear();
    } else if (replaced_ == Replaced::Created) {
        ::unlink(targetPath_.c_str());
    }
    replaced_ = Replaced::Nothing;
}

void SafeFileWriter::finish() {
    if (replaced_ == Replaced::Exchanged)
        ::unlink(tempPath_.c_str());
    tempPath_.clear();
    committed_ = true;
}

void SafeFileWriter::discard() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!tempPath_.empty())
        ::unlink(tempPath_.c_str());
    tempPath_.clear();
    ok_ = false;
}

bool writeFileSafely(const std::string& path, std::string_view bytes) {
    SafeFileWriter writer(path);
    return writer.write(bytes) && writer.commit();
}

} // namespace pw
