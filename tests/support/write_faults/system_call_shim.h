#pragma once

#include <functional>

// Hooks on the calls a safe write makes of the kernel, for every caller in
// the process (modules included): renames (rename, renameat, renameat2),
// hard links (link, linkat), flushes (fsync, fdatasync) and opens of files
// without a name (O_TMPFILE). A hook answers an error number to fail the
// call with, or 0 to let it through; it may also kill the process. Set them
// in a child process (write_faults::inChild): they are global.
namespace write_faults {

struct RenameCall {
    const char* from;
    const char* to;
    unsigned flags;
};

void onRename(std::function<int(const RenameCall&)> hook);
void onLink(std::function<int(const char* from, const char* to)> hook);
void onFsync(std::function<int(int fd)> hook);
void onUnnamedOpen(std::function<int()> hook);
void clearHooks();

// As on exFAT and FAT sticks and many network shares: renameat2 with any
// flag fails with EINVAL, a hard link with EPERM, an unnamed file with
// EOPNOTSUPP. Other hooks set later still apply to the rest.
void actLikeRemovableDisk();

// One step of a write, counted from the first such call after arm(): the
// at-th rename or flush fails with `error`, or, with error 0, kills the
// process (SIGKILL) before the call is made. True from then on in fired().
struct StepFault {
    enum class Step { Rename, Fsync };
    Step step;
    int at;
    int error; // 0: killed there
    void arm() const;
    static bool fired();
};

} // namespace write_faults
