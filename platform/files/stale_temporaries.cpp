#include "stale_temporaries.h"

#include "file_places.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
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

// What this process found in the folders it wrote to last: a folder is
// listed at its first commit only, so that writing many outputs into one
// folder lists it once, not once for each output. Each folder kept is held
// open, so that no other folder can take its place under the same inode; a
// folder that drops out of the few kept is listed again at its next
// commit. Temporaries that writers dying later leave in a folder kept are
// found by the next process that writes there.
constexpr size_t kFoldersKept = 8;

struct VisitedFolder {
    int fd = -1;
    struct stat id {};
    std::vector<std::string> candidates;
};

struct LeftOvers {
    std::mutex lock;
    std::vector<VisitedFolder> folders; // the most recent first
};

LeftOvers& leftOversOfThisProcess() {
    static LeftOvers leftOvers;
    return leftOvers;
}

// The folder's entry, made (and the folder listed) at its first visit, and
// moved to the front.
VisitedFolder* visit(LeftOvers& leftOvers, int folderFd) {
    struct stat id {};
    if (::fstat(folderFd, &id) != 0)
        return nullptr;
    std::vector<VisitedFolder>& folders = leftOvers.folders;
    auto known = std::find_if(folders.begin(), folders.end(),
                              [&](const VisitedFolder& folder) { return sameFile(folder.id, id); });
    if (known == folders.end()) {
        VisitedFolder folder;
        folder.fd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
        if (folder.fd < 0)
            return nullptr;
        folder.id = id;
        folder.candidates = temporaryLookingNames(folderFd);
        if (folders.size() == kFoldersKept) {
            ::close(folders.back().fd);
            folders.pop_back();
        }
        folders.insert(folders.begin(), std::move(folder));
    } else {
        std::rotate(folders.begin(), known, known + 1);
    }
    return &folders.front();
}

} // namespace

void removeStaleTemporaries(int folderFd, const std::vector<std::string>& names) {
    LeftOvers& leftOvers = leftOversOfThisProcess();
    const std::lock_guard<std::mutex> guard(leftOvers.lock);
    VisitedFolder* folder = visit(leftOvers, folderFd);
    if (!folder)
        return;
    const auto gone = [&](const std::string& candidate) {
        return std::any_of(
                   names.begin(), names.end(),
                   [&](const std::string& name) { return isTemporaryNameFor(candidate, name); }) &&
               removedIfStale(folderFd, candidate.c_str());
    };
    std::vector<std::string>& candidates = folder->candidates;
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(), gone), candidates.end());
}

} // namespace pw
