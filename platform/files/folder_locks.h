#pragma once

#include <vector>

namespace pw {

// Exclusive advisory locks (flock) on folders, held while the object lives:
// writers that commit files in the same folder take turns, so that files
// committed together always come from one writer. Each folder is locked
// once, however many descriptors name it, and folders are locked in one
// order, so two writers never wait for each other. The lock lives on the
// folder itself and leaves no file behind. Where the file system has no
// such locks the writers go on unlocked.
class FolderLocks {
public:
    explicit FolderLocks(const std::vector<int>& folderDescriptors);
    ~FolderLocks();
    FolderLocks(const FolderLocks&) = delete;
    FolderLocks& operator=(const FolderLocks&) = delete;

private:
    std::vector<int> held_;
};

} // namespace pw
