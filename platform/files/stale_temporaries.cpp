#include "stale_temporaries.h"

#include "file_places.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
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
// writer is gone, and the name must still lead to the file locked. True
// when the name is gone.
bool removedIfStale(int folderFd, const char* name) {
    const int fd = openUnfollowed(folderFd, name);
    if (fd < 0)
        return errno == ENOENT;
    struct stat opened {
    }, named{};
    const bool removed = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
                         ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                         ::fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                         sameFile(opened, named) && ::unlinkat(folderFd, name, 0) == 0;
    ::close(fd);
    return removed;
}

// The names in the folder that look like temporaries of this program's
// writers, whoever they belong to.
std::vector<std::string> temporaryLookingNames(int folderFd) {
    std::vector<std::string> found;
    const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return found;
    DIR* folder = ::fdopendir(listFd);
    if (!folder) {
        ::close(listFd);
        return found;
    }
    while (const dirent* entry = ::readdir(folder)) {
        if (isTemporaryName(entry->d_name))
            found.emplace_back(entry->d_name);
    }
    ::closedir(folder);
    return found;
}

// What this process found in each folder it wrote to: the folder is listed
// at its first commit only, so that writing many outputs into one folder
// lists it once, not once for each output. Temporaries that writers dying
// later leave there are found by the next process that writes there.
struct LeftOvers {
    std::mutex lock;
    std::map<std::pair<dev_t, ino_t>, std::vector<std::string>> byFolder;
};

LeftOvers& leftOversOfThisProcess() {
    static LeftOvers leftOvers;
    return leftOvers;
}

} // namespace

void removeStaleTemporaries(int folderFd, const std::vector<std::string>& names) {
    struct stat folderStat {};
    if (::fstat(folderFd, &folderStat) != 0)
        return;
    LeftOvers& leftOvers = leftOversOfThisProcess();
    const std::lock_guard<std::mutex> guard(leftOvers.lock);
    const auto [place, firstVisit] =
        leftOvers.byFolder.try_emplace({folderStat.st_dev, folderStat.st_ino});
    if (firstVisit)
        place->second = temporaryLookingNames(folderFd);
    std::vector<std::string>& candidates = place->second;
    const auto gone = [&](const std::string& candidate) {
        return std::any_of(
                   names.begin(), names.end(),
                   [&](const std::string& name) { return isTemporaryNameFor(candidate, name); }) &&
               removedIfStale(folderFd, candidate.c_str());
    };
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(), gone), candidates.end());
}

} // namespace pw
