#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Ways to make a write fail or die part way, for the tests of everything
// that writes a user's file: a file-size limit in a child process (a full
// disk, or a process killed by SIGXFSZ where the limit is reached), a small
// file system of its own, a folder nothing can be created in, and a child
// that kills itself with SIGKILL.
namespace write_faults {

// How a child process ended.
struct ChildEnd {
    bool exited = false; // else killed by signal
    int status = -1;     // exit status
    int signal = 0;      // the signal that ended it
    bool returned(bool value) const { return exited && status == (value ? 1 : 0); }
    bool killedBy(int sig) const { return !exited && signal == sig; }
};

// Runs body in a child process and answers how it ended; a body that
// returns exits with 1 for true, 0 for false.
ChildEnd inChild(const std::function<bool()>& body);

// Runs body in a child to which file permissions apply: as the user
// "nobody" (uid and gid 65534) when this process runs as root, else as it
// is. Files and folders the body must reach need modes that let others in.
ChildEnd asUnprivilegedUser(const std::function<bool()>& body);
inline constexpr unsigned kUnprivilegedId = 65534;

// What a write meets at the limit: a full disk (the write fails, SIGXFSZ
// ignored) or the signal's default, which kills the process there.
enum class AtLimit { Fail, Die };

// Runs body in a child whose files may not grow beyond limit bytes.
ChildEnd withFileSizeLimit(uint64_t limit, AtLimit at, const std::function<bool()>& body);

// Kills the calling process with SIGKILL, as kill -9 does.
[[noreturn]] void killSelf();

// A file system of its own (tmpfs, `bytes` large, rounded to pages) at a
// fresh folder, in a mount namespace of this process's own so that it
// never shows outside and goes with the process. Where mounting is not
// allowed, mounted() is false and why() says so. unmount() unmounts
// plainly, as a user ejecting a disk does: a descriptor still open there
// makes it fail.
class SmallDisk {
public:
    SmallDisk(const std::string& folder, uint64_t bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    const std::string& path() const { return folder_; }
    // Bytes the file system can still give to files.
    uint64_t freeBytes() const;
    // False (and errno) while something in it is held open.
    bool unmount();

private:
    std::string folder_;
    bool mounted_ = false;
    std::string why_;
};

// Makes a folder immutable (nothing can be created, renamed or removed in
// it, also by root) while the object lives. Where the file system or the
// process cannot, made() is false.
class UnwritableFolder {
public:
    explicit UnwritableFolder(const std::string& folder);
    ~UnwritableFolder();
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;
    bool made() const { return made_; }

private:
    std::string folder_;
    bool made_ = false;
};

} // namespace write_faults
