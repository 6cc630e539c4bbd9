#pragma once

#include <string>
#include <string_view>

namespace catalogue {

// Native paths: '/' is the only separator.
// The folder part: the text before the last '/' ("/" for a file in the
// root folder, empty when there is no '/').
std::string_view FolderOf(std::string_view path);
// The text after the last '/'.
std::string_view FileNameOf(std::string_view path);
// The file name without its extension (the text from its last '.' on).
std::string_view BaseNameOf(std::string_view path);
// folder + '/' + name, without doubling a '/' that ends folder; name alone
// when folder is empty.
std::string JoinPath(std::string_view folder, std::string_view name);
// The path with its file name's extension (from the name's last '.' on)
// replaced by extension, or extension appended when the name has none: a
// '.' in a folder name is no extension.
std::string WithExtension(std::string_view path, std::string_view extension);

// Stored paths may have been written on Windows: '\' and a drive prefix
// "X:" also separate names there.
// The file name and extension of a stored path.
std::string_view StoredFileName(std::string_view storedPath);
// The stored path with a drive prefix dropped and every '\' made '/'.
std::string StoredPathAsNative(std::string_view storedPath);

// Anything, even a dangling link, stands at path.
bool PathExists(const std::string& path);
// A file other than a folder stands at path (links followed).
bool IsExistingFile(const std::string& path);
// A folder stands at path (links followed).
bool IsExistingFolder(const std::string& path);

} // namespace catalogue
