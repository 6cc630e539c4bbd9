#pragma once

#include <string>
#include <string_view>
#include <vector>

// Where the safe writers put things: folders and names of paths, the hidden
// names of temporary files, and the file a symbolic link names.
namespace pw {

// The folder of a path ("." for a bare name, "/" for a file at the root).
std::string folderOf(const std::string& path);
std::string nameOf(const std::string& path);

// A hidden name for a temporary file beside the file called `name`: "." +
// the name + ".~" + six random letters or digits, the name cut short (at
// a character boundary) where that is needed to keep within the longest
// name a folder holds. Names in use are not known here, so callers create
// with O_EXCL or rename without replacing and try again on a clash.
std::string temporaryNameFor(const std::string& name);
inline constexpr int kHiddenNameAttempts = 100;

// True when candidate is a name temporaryNameFor can give for some name.
bool isTemporaryName(std::string_view candidate);
// True when candidate is a name temporaryNameFor(name) can give.
bool isTemporaryNameFor(std::string_view candidate, const std::string& name);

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
