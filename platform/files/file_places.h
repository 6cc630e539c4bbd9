#pragma once

#include <string>
#include <vector>

// Folders and names of paths, and the file a symbolic link names (see
// write_rules.h for where the safe writers put their files).
namespace pw {

// The folder of a path ("." for a bare name, "/" for a file at the root).
std::string folderOf(const std::string& path);
std::string nameOf(const std::string& path);

// The file that path names once symbolic links are followed, also when the
// last link names a file that does not exist yet; path itself when it is no
// link. Relative link contents count from the link's own folder. Links that
// go round in circles give an empty path, as do more than 40 links in a
// row (the system's own lookup stops there too).
std::string linkedFile(const std::string& path);
// The paths that reach that file: path, then what each link in turn names,
// linkedFile last; empty where linkedFile is.
std::vector<std::string> linkChain(const std::string& path);

} // namespace pw
