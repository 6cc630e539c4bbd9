/*
 * Gives tests ways to make writes fail: children under limits or another user, a tmpfs in the
 * process's own mount namespace, and immutable folders. inChild underlies the child helpers,
 * forking, running the body and turning the wait status into a ChildEnd. The namespace is set up
 * on the first SmallDisk, and every later one shares it.
 */
#include "write_faults.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace write_faults {

namespace {

// Once per process: a mount namespace of its own, whose mounts do not
// reach the system's.
bool privateMounts(std::string& why) {
    // A static initialised by a lambda runs the setup only on the first call; later calls get the
    // same outcome, failure text included.
    static const std::string failure = [] {
        if (::unshare(CLONE_NEWNS) != 0)
            return std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
        // Recursive private propagation keeps mounts made here from reaching the namespace this
        // process came from.
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("making mounts private: ") + std::strerror(errno);
        return std::string();
    }();
    why = failure;
    return failure.empty();
}

int flagsOf(int fd) {
    int flags = 0;
    return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 ? flags : -1;
}

bool setImmutable(const std::string& folder, bool on) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = flagsOf(fd);
    bool done = false;
    if (flags >= 0) {
        // Only the immutable bit changes; the other flags are written back as they were read.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

} // namespace

ChildEnd inChild(const std::function<bool()>& body) {
    // Flushing before fork keeps buffered output from being printed by both processes, and _exit
    // in the child skips exit handlers and stdio flushing.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(body() ? 1 : 0);
    ChildEnd end;
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return end;
    end.exited = WIFEXITED(status);
    end.status = end.exited ? WEXITSTATUS(status) : -1;
    end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return end;
}

ChildEnd asUnprivilegedUser(const std::function<bool()>& body) {
    return inChild([&] {
        // Groups and group id are dropped before the user id, since after setuid a non-root
        // process may no longer change them; a failure here ends the child with 0.
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedId) != 0 ||
                                 ::setuid(kUnprivilegedId) != 0))
            return false;
        return body();
    });
}

ChildEnd withFileSizeLimit(uint64_t limit, AtLimit at, const std::function<bool()>& body) {
    return inChild([&] {
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
        // child.
        std::signal(SIGXFSZ, at == AtLimit::Fail ? SIG_IGN : SIG_DFL);
        const rlimit size{limit, limit};
        return ::setrlimit(RLIMIT_FSIZE, &size) == 0 && body();
    });
}

void killSelf() {
    ::kill(::getpid(), SIGKILL);
    // The loop keeps the function from returning before the signal takes effect.
    for (;;)
        ::pause();
}

SmallDisk::SmallDisk(const std::string& folder, uint64_t bytes) : folder_(folder) {
    std::error_code ignored;
    std::filesystem::create_directories(folder_, ignored);
    if (!privateMounts(why_))
        return;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        why_ = std::string("mounting tmpfs: ") + std::strerror(errno);
        return;
    }
    mounted_ = true;
}

SmallDisk::~SmallDisk() {
    // One still busy goes with the process's mount namespace.
    unmount();
}

bool SmallDisk::unmount() {
    if (mounted_ && ::umount2(folder_.c_str(), 0) == 0)
        mounted_ = false;
    return !mounted_;
}

uint64_t SmallDisk::freeBytes() const {
    struct statvfs st {};
    return ::statvfs(folder_.c_str(), &st) == 0 ? uint64_t(st.f_bavail) * st.f_frsize : 0;
}

UnwritableFolder::UnwritableFolder(const std::string& folder) : folder_(folder) {
    made_ = setImmutable(folder_, true);
}

UnwritableFolder::~UnwritableFolder() {
    if (made_)
        setImmutable(folder_, false);
}

} // namespace write_faults
