/*
 * Sorts the folders by device and inode, skips repeats, and locks a duplicate descriptor of each
 * in that order, keeping only those it locked. The destructor unlocks and closes them in reverse.
 */
#include "folder_locks.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace pw {

FolderLocks::FolderLocks(const std::vector<int>& folderDescriptors) {
    std::vector<std::pair<std::pair<dev_t, ino_t>, int>> folders;
    for (const int fd : folderDescriptors) {
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0)
            folders.push_back({{st.st_dev, st.st_ino}, fd});
    }
    std::sort(folders.begin(), folders.end());
    for (size_t i = 0; i < folders.size(); ++i) {
        if (i > 0 && folders[i].first == folders[i - 1].first)
            continue;
        // Locking a duplicate lets the destructor close what it holds while the caller's
        // descriptor stays open.
        const int fd = ::fcntl(folders[i].second, F_DUPFD_CLOEXEC, 0);
        if (fd < 0)
            continue;
        int locked;
        // A signal that interrupts the wait retries it.
        do
            locked = ::flock(fd, LOCK_EX);
        while (locked != 0 && errno == EINTR);
        if (locked == 0)
            held_.push_back(fd);
        else
            ::close(fd);
    }
}

FolderLocks::~FolderLocks() {
    for (auto fd = held_.rbegin(); fd != held_.rend(); ++fd) {
        ::flock(*fd, LOCK_UN);
        ::close(*fd);
    }
}

} // namespace pw
