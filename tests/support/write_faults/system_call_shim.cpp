/*
 * Replaces the C library's rename, link, fsync, fdatasync and open entry points, then makes the
 * real call straight through syscall. Before that, each entry point asks process-wide hooks, and
 * renames and flushes also consult an armed step fault. A hook's nonzero answer becomes errno with
 * a -1 return. The step fault counts renames and flushes separately from arm(). At the chosen
 * count it either fails that call or kills the process.
 */
#include "system_call_shim.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <fcntl.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace write_faults {

namespace {

struct Hooks {
    std::function<int(const RenameCall&)> rename;
    std::function<int(const char*, const char*)> link;
    std::function<int(int)> fsync;
    std::function<int()> unnamedOpen;
};

Hooks& hooks() {
    static Hooks all;
    return all;
}

// The step fault armed last, and whether it fired.
StepFault armedFault{StepFault::Step::Rename, 0, 0};
// Calls of each step kind since arm(), indexed by Step (Rename 0, Fsync 1). clearHooks leaves
// these counts as they are.
int stepsSeen[2] = {0, 0};
bool faultFired = false;

// The error to fail the step with (0 to go on); kills the process at the
// armed step when no error is given.
int stepFault(StepFault::Step step) {
    // An `at` of 0 or less means disarmed. Only calls of the armed kind are counted: with Rename
    // armed at 2, flushes never move the count, and the second rename is the one hit.
    if (armedFault.at <= 0 || armedFault.step != step)
        return 0;
    if (++stepsSeen[static_cast<int>(step)] != armedFault.at)
        return 0;
    faultFired = true;
    // With no error, SIGKILL ends the process before the real call is made.
    if (armedFault.error == 0)
        ::kill(::getpid(), SIGKILL);
    return armedFault.error;
}

int failWith(int error) {
    errno = error;
    return -1;
}

int openUnnamed(int flags) {
    // The full O_TMPFILE value must be present, because it includes the O_DIRECTORY bits.
    if ((flags & O_TMPFILE) == O_TMPFILE && hooks().unnamedOpen)
        return hooks().unnamedOpen();
    return 0;
}

} // namespace

void onRename(std::function<int(const RenameCall&)> hook) {
    hooks().rename = std::move(hook);
}
void onLink(std::function<int(const char*, const char*)> hook) {
    hooks().link = std::move(hook);
}
void onFsync(std::function<int(int)> hook) {
    hooks().fsync = std::move(hook);
}
void onUnnamedOpen(std::function<int()> hook) {
    hooks().unnamedOpen = std::move(hook);
}
void clearHooks() {
    hooks() = Hooks();
    armedFault = StepFault{StepFault::Step::Rename, 0, 0};
    faultFired = false;
}

void actLikeRemovableDisk() {
    onRename([](const RenameCall& call) { return call.flags != 0 ? EINVAL : 0; });
    onLink([](const char*, const char*) { return EPERM; });
    onUnnamedOpen([] { return EOPNOTSUPP; });
}

void StepFault::arm() const {
    armedFault = *this;
    stepsSeen[0] = stepsSeen[1] = 0;
    faultFired = false;
}

bool StepFault::fired() {
    return faultFired;
}

} // namespace write_faults

using write_faults::hooks;

extern "C" {

int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
              unsigned int flags) noexcept {
    // A hook's refusal returns before the step fault, so a refused rename is not counted as a
    // step.
    if (hooks().rename) {
        if (const int error = hooks().rename({from, to, flags}))
            return write_faults::failWith(error);
    }
    if (const int error = write_faults::stepFault(write_faults::StepFault::Step::Rename))
        return write_faults::failWith(error);
    return static_cast<int>(::syscall(SYS_renameat2, fromFolder, from, toFolder, to, flags));
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) noexcept {
    return renameat2(fromFolder, from, toFolder, to, 0);
}

int rename(const char* from, const char* to) noexcept {
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, 0);
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) noexcept {
    if (hooks().link) {
        if (const int error = hooks().link(from, to))
            return write_faults::failWith(error);
    }
    return static_cast<int>(::syscall(SYS_linkat, fromFolder, from, toFolder, to, flags));
}

int link(const char* from, const char* to) noexcept {
    return linkat(AT_FDCWD, from, AT_FDCWD, to, 0);
}

int fsync(int fd) {
    if (hooks().fsync) {
        if (const int error = hooks().fsync(fd))
            return write_faults::failWith(error);
    }
    if (const int error = write_faults::stepFault(write_faults::StepFault::Step::Fsync))
        return write_faults::failWith(error);
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

// A data-only flush counts as a flush step and is made as a full fsync.
int fdatasync(int fd) {
    return fsync(fd);
}

int openat(int folder, const char* path, int flags, ...) {
    mode_t mode = 0;
    // The mode argument is passed only for creating opens, so it is read only then. Otherwise 0
    // goes to the kernel.
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    if (const int error = write_faults::openUnnamed(flags))
        return write_faults::failWith(error);
    return static_cast<int>(::syscall(SYS_openat, folder, path, flags, mode));
}

int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    return openat(AT_FDCWD, path, flags, mode);
}

} // extern "C"
