#pragma once

#include <string>

// Renames of files inside one folder, reached by its descriptor and the
// files' names there, so that no path is longer than a name.
namespace pw {

// renameat2 with the flags; true on success, else errno tells why.
bool renameIn(int folderFd, const std::string& from, const std::string& to, unsigned flags);

// The file system cannot do what the flags of renameat2 ask.
bool renameUnsupported(int error);

// Moves without replacing where the file system can; else by a plain
// rename.
bool renameWithoutReplacing(int folderFd, const std::string& from, const std::string& to);

// Moves the file `name` to a new hidden name beside it (temporaryNameFor, write_rules.h)
// and answers that name; empty when it could not be moved.
std::string moveToHiddenName(int folderFd, const std::string& name);

} // namespace pw
