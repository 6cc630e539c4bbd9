#include "stale_temporaries.h"

#include "file_places.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pw {

namespace {

int openUnfollowed(int folderFd, const char* name) {
    for (const int access : {O_RDONLY, O_WRONLY}) {
        const int fd =
            ::openat(folderFd, name, access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0)
            return fd;
    }
    return -1;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the temporary when no one holds it: the lock shows that its
// writer is gone, and the name must still lead to the file locked.
void removeIfStale(int folderFd, const char* name) {
    const int fd = openUnfollowed(folderFd, name);
    if (fd < 0)
        return;
    struct stat opened {
    }, named{};
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(opened, named))
        ::unlinkat(folderFd, name, 0);
    ::close(fd);
}

} // namespace

void removeStaleTemporaries(int folderFd, const std::vector<std::string>& names) {
    const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return;
    DIR* folder = ::fdopendir(listFd);
    if (!folder) {
        ::close(listFd);
        return;
    }
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view candidate = entry->d_name;
        if (std::any_of(names.begin(), names.end(), [&](const std::string& name) {
                return isTemporaryNameFor(candidate, name);
            }))
            stale.emplace_back(candidate);
    }
    ::closedir(folder);
    for (const std::string& name : stale)
        removeIfStale(folderFd, name.c_str());
}

} // namespace pw
