#pragma once

#include <string>

// Where the safe writers put things: folders and names of paths, the hidden
// names of temporary files, and the file a symbolic link names.
namespace pw {

// The folder of a path ("." for a bare name, "/" for a file at the root).
std::string folderOf(const std::string& path);
std::string nameOf(const std::string& path);

// A hidden name beside path, "." + its name + "." + six random letters or
// digits; names in use are not known here, so callers create with O_EXCL or
// rename without replacing and try again on a clash.
std::string hiddenNameBeside(const std::string& path);
inline constexpr int kHiddenNameAttempts = 100;

// The file that path names once symbolic links are followed, also when the
// last link names a file that does not exist yet; path itself when it is no
// link. Relative link contents count from the link's own folder. Links that
// go round in circles give an empty path, as do more than 40 links in a
// row (the system's own lookup stops there too).
std::string linkedFile(const std::string& path);

} // namespace pw
