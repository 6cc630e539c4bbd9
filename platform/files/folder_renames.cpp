/*
 * Wraps renameat2 on names within one folder descriptor, falling back to a plain rename when the
 * file system rejects the flags. It moves a file to a fresh hidden name, retrying while the name
 * is taken.
 */
#include "folder_renames.h"

#include "write_rules.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace pw {

bool renameIn(int folderFd, const std::string& from, const std::string& to, unsigned flags) {
    return ::renameat2(folderFd, from.c_str(), folderFd, to.c_str(), flags) == 0;
}

bool renameUnsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

bool renameWithoutReplacing(int folderFd, const std::string& from, const std::string& to) {
    return renameIn(folderFd, from, to, RENAME_NOREPLACE) ||
           (renameUnsupported(errno) && renameIn(folderFd, from, to, 0));
}

std::string moveToHiddenName(int folderFd, const std::string& name) {
    for (int attempt = 0; attempt < kHiddenNameAttempts; ++attempt) {
        std::string hidden = temporaryNameFor(name);
        if (renameWithoutReplacing(folderFd, name, hidden))
            return hidden;
        // Only a name clash is worth another try; any other error ends the attempts.
        if (errno != EEXIST)
            break;
    }
    return {};
}

} // namespace pw
