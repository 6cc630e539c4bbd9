#include "safe_file_writer.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace pw {

namespace {

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

constexpr int kNameAttempts = 100;

// Six random letters or digits.
std::string uniqueSuffix() {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<uint64_t> counter{0};
    // O_EXCL makes the name unique; the seed only makes clashes rare.
    thread_local std::mt19937_64 random{
        uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (uint64_t(::getpid()) << 32) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15u)};
    std::string suffix(6, 'X');
    for (char& c : suffix)
        c = kLetters[random() % (sizeof kLetters - 1)];
    return suffix;
}

// Creates a new file that no one else has opened. The mode is applied
// through the process's file mode mask (and the folder's default ACL) as
// for any new file, so the mask is never read by changing it.
int createExclusive(const std::string& prefix, mode_t mode, std::string& path) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        path = prefix + uniqueSuffix();
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

SafeFileWriter::SafeFileWriter(std::string targetPath) : targetPath_(std::move(targetPath)) {
    if (targetPath_.empty() || targetPath_.back() == '/')
        return;
    // A replacement starts no more open to others than the file it replaces;
    // a new file gets what a plain create would give it.
    struct stat old {};
    const mode_t mode = ::stat(targetPath_.c_str(), &old) == 0 ? (old.st_mode & 0777) : 0666;
    std::string path;
    fd_ = createExclusive(folderOf(targetPath_) + "/." + nameOf(targetPath_) + ".", mode, path);
    if (fd_ < 0)
        return;
    tempPath_ = path;
    ok_ = true;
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
    if (!ok_ || committed_ || fd_ < 0) {
        discard();
        return false;
    }
    // An existing target keeps its permissions; a new one keeps the mode
    // the temporary file was created with.
    struct stat old {};
    const bool replacing = ::stat(targetPath_.c_str(), &old) == 0;
    const bool written =
        (!replacing || ::fchmod(fd_, old.st_mode & 07777) == 0) && ::fsync(fd_) == 0;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (!written || !closed || ::rename(tempPath_.c_str(), targetPath_.c_str()) != 0) {
        ok_ = false;
        discard();
        return false;
    }
    committed_ = true;
    return true;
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
