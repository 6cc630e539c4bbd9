#include "stale_temporaries.h"

#include "write_rules.h"

#include <algorithm>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace pw {

namespace {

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

// A folder as itself: a folder made anew under a freed inode number has
// another birth time (which the clock's tick may leave the same) and,
// where the file system keeps one, another inode generation. Where the
// file system tells no birth time, a folder cannot be known again and is
// listed at every commit.
struct FolderIdentity {
    dev_t device = 0;
    uint64_t inode = 0;
    int64_t bornSeconds = 0;
    uint32_t bornNanoseconds = 0;
    int generation = 0;
    bool operator==(const FolderIdentity&) const = default;
};

bool identify(int folderFd, FolderIdentity& id) {
    struct statx st {};
    if (::statx(folderFd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &st) != 0 ||
        !(st.stx_mask & STATX_BTIME))
        return false;
    int generation = 0;
    if (::ioctl(folderFd, FS_IOC_GETVERSION, &generation) != 0)
        generation = 0;
    id = {makedev(st.stx_dev_major, st.stx_dev_minor), st.stx_ino, st.stx_btime.tv_sec,
          st.stx_btime.tv_nsec, generation};
    return true;
}

// What this process found in the folders it wrote to last: a folder is
// listed at its first commit only, so that writing many outputs into one
// folder lists it once, not once for each output. No folder is held open,
// so that a disk written to can be ejected. Temporaries that writers dying
// later leave in a folder kept are found by the next process that writes
// there.
constexpr size_t kFoldersKept = 8;

struct VisitedFolder {
    FolderIdentity id;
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

// The candidates of the folder: what its listing found at its first visit
// (the entry moved to the front), or what it holds now where it cannot be
// known again.
std::vector<std::string>& candidatesOf(LeftOvers& leftOvers, int folderFd,
                                       std::vector<std::string>& unkept) {
    FolderIdentity id;
    if (!identify(folderFd, id)) {
        unkept = temporaryLookingNames(folderFd);
        return unkept;
    }
    std::vector<VisitedFolder>& folders = leftOvers.folders;
    auto known = std::find_if(folders.begin(), folders.end(),
                              [&](const VisitedFolder& folder) { return folder.id == id; });
    if (known == folders.end()) {
        if (folders.size() == kFoldersKept)
            folders.pop_back();
        folders.insert(folders.begin(), VisitedFolder{id, temporaryLookingNames(folderFd)});
    } else {
        std::rotate(folders.begin(), known, known + 1);
    }
    return folders.front().candidates;
}

} // namespace

void removeStaleTemporaries(int folderFd, const std::vector<std::string>& names) {
    LeftOvers& leftOvers = leftOversOfThisProcess();
    const std::lock_guard<std::mutex> guard(leftOvers.lock);
    std::vector<std::string> unkept;
    std::vector<std::string>& candidates = candidatesOf(leftOvers, folderFd, unkept);
    const auto gone = [&](const std::string& candidate) {
        return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
            return removeIfStale(folderFd, candidate, name);
        });
    };
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(), gone), candidates.end());
}

} // namespace pw
