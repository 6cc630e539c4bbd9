#pragma once

#include <string>
#include <vector>

namespace pw {

// Removes from the folder the temporary files of the files called `names`
// (see temporaryNameFor) that a process which died while writing left
// there. A safe writer holds a lock (flock) on its temporary file for as
// long as it lives, so a temporary that can be locked has no live writer;
// one that cannot be locked or opened, or is no plain file, stays. Called
// with the folder locked (FolderLocks), so that no commit in progress
// loses the old contents it keeps under such a name. A folder is listed
// once in a process, at its first commit; later commits there look only at
// what that listing found (for the few folders written to last, which the
// process holds open).
void removeStaleTemporaries(int folderFd, const std::vector<std::string>& names);

} // namespace pw
