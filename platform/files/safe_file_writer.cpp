#include "safe_file_writer.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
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

mode_t defaultFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

SafeFileWriter::SafeFileWriter(std::string targetPath) : targetPath_(std::move(targetPath)) {
    if (targetPath_.empty() || targetPath_.back() == '/')
        return;
    std::string pattern = folderOf(targetPath_) + "/." + nameOf(targetPath_) + ".XXXXXX";
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0)
        return;
    tempPath_ = pattern;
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
    struct stat old {};
    const mode_t mode =
        ::stat(targetPath_.c_str(), &old) == 0 ? (old.st_mode & 07777) : defaultFileMode();
    const bool written = ::fchmod(fd_, mode) == 0 && ::fsync(fd_) == 0;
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
