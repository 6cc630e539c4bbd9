#include "safe_file_writer.h"

#include "file_commit.h"
#include "file_places.h"
#include "folder_renames.h"
#include "write_rules.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pw {

namespace {

std::string descriptorPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// A writer holds its temporary file locked while it lives, so that other
// writers see it is no dead process's litter (stale_temporaries.h).
void holdLock(int fd) {
    static_cast<void>(::flock(fd, LOCK_EX | LOCK_NB));
}

// A file without a name in the folder, where the file system has them and
// the descriptor can be given a name later (through /proc). The mode is
// applied through the process's file mode mask as for any new file.
int createUnnamed(int folderFd, mode_t mode) {
    const int fd = ::openat(folderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd < 0)
        return -1;
    if (::access(descriptorPath(fd).c_str(), F_OK) != 0) {
        ::close(fd);
        errno = EOPNOTSUPP;
        return -1;
    }
    holdLock(fd);
    return fd;
}

// True when name in the folder is the file open at fd.
bool stillNamed(int folderFd, const std::string& name, int fd) {
    struct stat opened {
    }, named{};
    return ::fstat(fd, &opened) == 0 &&
           ::fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// A new hidden file beside the target that no one else has opened. One a
// cleaner of stale temporaries took for dead, between our create and our
// lock, is left to it.
int createNamed(int folderFd, const std::string& target, mode_t mode, std::string& name) {
    for (int attempt = 0; attempt < kHiddenNameAttempts; ++attempt) {
        name = temporaryNameFor(target);
        const int fd =
            ::openat(folderFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
            break;
        if (fd < 0)
            continue;
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if ((locked || errno != EWOULDBLOCK) && stillNamed(folderFd, name, fd))
            return fd;
        ::close(fd);
    }
    const int error = errno;
    name.clear();
    errno = error;
    return -1;
}

// Where the bytes of a file written in place wait until the commit: a file
// without a name in the system's temporary folder, else in memory.
int createStaging() {
    std::error_code error;
    const std::string folder = std::filesystem::temp_directory_path(error).string();
    int fd = error ? -1 : ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        fd = ::memfd_create("staging", MFD_CLOEXEC);
    return fd;
}

// The process may not create files in the folder, though it could write
// a file there.
bool creationRefused(int error) {
    return error == EACCES || error == EPERM;
}

// Gives the file without a name behind fd a hidden name in the folder.
bool nameUnnamed(int fd, int folderFd, const std::string& target, std::string& name) {
    const std::string source = descriptorPath(fd);
    for (int attempt = 0; attempt < kHiddenNameAttempts; ++attempt) {
        name = temporaryNameFor(target);
        if (::linkat(AT_FDCWD, source.c_str(), folderFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST)
            break;
    }
    name.clear();
    return false;
}

// What is at the target now: false when it may not be replaced (anything
// but a plain file, or a file the process may not write).
bool replaceable(int folderFd, const std::string& name, bool& exists, struct stat& st) {
    exists = ::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists)
        return errno == ENOENT;
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    return ::faccessat(folderFd, name.c_str(), W_OK, AT_EACCESS) == 0;
}

bool copyAll(int from, int to) {
    std::vector<char> buffer(size_t{1} << 20);
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(from, buffer.data(), buffer.size(), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            // Some file systems (FUSE FAT) cannot truncate: a file of the
            // right length is left as it is.
            struct stat st {};
            return (::fstat(to, &st) == 0 && st.st_size == at) || ::ftruncate(to, at) == 0;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::pwrite(to, buffer.data() + done, size_t(n - done), at + done);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return false;
            done += w;
        }
        at += n;
    }
}

// Gives the file at fd the owner and permissions of the file st describes,
// as far as the process and the file system allow: FAT and many shares
// keep neither, and that is no reason to fail a save.
void keepOwnerAndMode(int fd, const struct stat& st) {
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid())
        static_cast<void>(::fchown(fd, st.st_uid, st.st_gid));
    static_cast<void>(::fchmod(fd, st.st_mode & 07777));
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
    name_ = nameOf(targetPath_);
    folderFd_ = ::open(folderOf(targetPath_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat old {};
    if (folderFd_ < 0 || !replaceable(folderFd_, name_, existed_, old))
        return;
    // A replacement starts no more open to others than the file it replaces;
    // a new file gets what a plain create would give it.
    const mode_t mode = existed_ ? (old.st_mode & 0777) : 0666;
    if (temporary == Temporary::Unnamed)
        fd_ = createUnnamed(folderFd_, mode);
    if (fd_ < 0)
        fd_ = createNamed(folderFd_, name_, mode, tempName_);
    if (fd_ < 0 && existed_ && creationRefused(errno)) {
        fd_ = createStaging();
        inPlace_ = fd_ >= 0;
    }
    ok_ = fd_ >= 0;
}

SafeFileWriter::~SafeFileWriter() {
    if (!committed_)
        discard();
    release();
}

std::string SafeFileWriter::tempPath() const {
    if (tempName_.empty())
        return {};
    const std::string folder = folderOf(targetPath_);
    return (folder == "/" ? std::string() : folder) + "/" + tempName_;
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

bool SafeFileWriter::flush() {
    if (!ok_ || committed_ || fd_ < 0)
        return false;
    if (inPlace_)
        return true;
    // An existing target keeps its owner and permissions where the file
    // system has them; a new one keeps the mode the temporary file was
    // created with.
    struct stat old {};
    if (::fstatat(folderFd_, name_.c_str(), &old, 0) == 0)
        keepOwnerAndMode(fd_, old);
    ok_ = ::fsync(fd_) == 0;
    return ok_;
}

bool SafeFileWriter::name() {
    struct stat st {};
    ok_ = ok_ && replaceable(folderFd_, name_, existed_, st) && (existed_ || !inPlace_) &&
          (inPlace_ || !tempName_.empty() || nameUnnamed(fd_, folderFd_, name_, tempName_));
    return ok_;
}

SafeFileWriter::Outcome SafeFileWriter::exchange() {
    if (!existed_) {
        if (!renameWithoutReplacing(folderFd_, tempName_, name_))
            return Outcome::Failed;
        replaced_ = Replaced::Created;
        tempName_.clear();
        return Outcome::Done;
    }
    if (renameIn(folderFd_, tempName_, name_, RENAME_EXCHANGE)) {
        replaced_ = Replaced::Exchanged;
        return Outcome::Done;
    }
    return renameUnsupported(errno) ? Outcome::Unsupported : Outcome::Failed;
}

bool SafeFileWriter::keepOld() {
    if (!existed_)
        return true;
    for (int attempt = 0; attempt < kHiddenNameAttempts; ++attempt) {
        backupName_ = temporaryNameFor(name_);
        if (::linkat(folderFd_, name_.c_str(), folderFd_, backupName_.c_str(), 0) == 0)
            return true;
        if (errno != EEXIST)
            break;
    }
    backupName_.clear();
    return copyOld();
}

bool SafeFileWriter::copyOld() {
    // No hard links here: the old contents are copied, so that the target's
    // name holds the old file until the rename puts the new one there.
    const int old = ::openat(folderFd_, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (old < 0 || ::fstat(old, &st) != 0) {
        if (old >= 0)
            ::close(old);
        return false;
    }
    const int copy = createNamed(folderFd_, name_, st.st_mode & 0777, backupName_);
    bool copied = copy >= 0 && copyAll(old, copy);
    if (copied)
        keepOwnerAndMode(copy, st);
    copied = copied && ::fsync(copy) == 0;
    if (copy >= 0)
        copied = ::close(copy) == 0 && copied;
    ::close(old);
    if (!copied && !backupName_.empty())
        ::unlinkat(folderFd_, backupName_.c_str(), 0);
    if (!copied)
        backupName_.clear();
    return copied;
}

bool SafeFileWriter::replaceByRename() {
    if (!existed_)
        return exchange() == Outcome::Done;
    if (!renameIn(folderFd_, tempName_, name_, 0))
        return false;
    replaced_ = Replaced::Renamed;
    tempName_.clear();
    return true;
}

bool SafeFileWriter::writeInPlace() {
    const int target = ::openat(folderFd_, name_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (target < 0)
        return false;
    replaced_ = Replaced::Written;
    const bool written = copyAll(fd_, target) && ::fsync(target) == 0;
    return ::close(target) == 0 && written;
}

void SafeFileWriter::undo() {
    bool putBackup = false; // the old contents only live under the backup name
    switch (replaced_) {
    case Replaced::Exchanged:
        // The old contents go back over the new ones; should that fail,
        // they stay under the hidden name rather than being removed.
        static_cast<void>(renameIn(folderFd_, tempName_, name_, 0));
        tempName_.clear();
        break;
    case Replaced::Created:
        ::unlinkat(folderFd_, name_.c_str(), 0);
        break;
    case Replaced::Renamed:
        putBackup = true;
        break;
    case Replaced::Written: // nothing can bring back what was overwritten
    case Replaced::Nothing:
        break;
    }
    // As above, old contents that cannot be put back stay hidden.
    if (!backupName_.empty()) {
        if (putBackup)
            static_cast<void>(renameIn(folderFd_, backupName_, name_, 0));
        else
            ::unlinkat(folderFd_, backupName_.c_str(), 0);
    }
    backupName_.clear();
    replaced_ = Replaced::Nothing;
}

void SafeFileWriter::finish() {
    if (replaced_ == Replaced::Exchanged)
        ::unlinkat(folderFd_, tempName_.c_str(), 0);
    if (!backupName_.empty())
        ::unlinkat(folderFd_, backupName_.c_str(), 0);
    tempName_.clear();
    backupName_.clear();
    committed_ = true;
    release();
}

void SafeFileWriter::discard() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!tempName_.empty())
        ::unlinkat(folderFd_, tempName_.c_str(), 0);
    tempName_.clear();
    ok_ = false;
    release();
}

void SafeFileWriter::release() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (folderFd_ >= 0)
        ::close(folderFd_);
    folderFd_ = -1;
}

bool writeFileSafely(const std::string& path, std::string_view bytes) {
    SafeFileWriter writer(path);
    return writer.write(bytes) && writer.commit();
}

} // namespace pw
