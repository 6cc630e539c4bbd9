#pragma once

#include <string>
#include <vector>

namespace pw {

// Removes from the folder the temporary files of the files called `names`
// that a process which died while writing left there, under the rules of
// write_rules.h (removeIfStale). Called with the folder locked
// (FolderLocks), so that no commit in progress loses the old contents it
// keeps under such a name. A folder is listed once in a process, at its
// first commit; later commits there look only at what that listing found
// (for the few folders written to last, known by device, inode, birth
// time and inode generation; no folder is held open).
void removeStaleTemporaries(int folderFd, const std::vector<std::string>& names);

} // namespace pw
