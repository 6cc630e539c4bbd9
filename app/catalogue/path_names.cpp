/*
 * Splits and joins native paths whose only separator is '/', reads stored paths that may carry a
 * Windows drive prefix and backslashes, and asks the file system what stands at a path. FolderOf,
 * FileNameOf, BaseNameOf and StoredFileName return views into their argument, so that text must
 * outlive the result.
 */
#include "path_names.h"

#include "sibling_names.h"

#include <sys/stat.h>

namespace catalogue {

namespace {

// Only an ASCII letter followed by ':' counts: "C:x" is true, while "1:x" and a one-character path
// are false.
bool HasDrivePrefix(std::string_view path) {
    if (path.size() < 2 || path[1] != ':')
        return false;
    const char letter = path[0];
    return (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
}

} // namespace

std::string_view FolderOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    // A slash at index 0 keeps the root: "/a" gives "/", while "a/b/c" gives "a/b".
    return path.substr(0, slash == 0 ? 1 : slash);
}

std::string_view FileNameOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    // A path ending in '/' such as "dir/" yields an empty name.
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view BaseNameOf(std::string_view path) {
    const std::string_view name = FileNameOf(path);
    // "a.tar.gz" gives "a.tar", ".profile" gives an empty view, and a name with no '.' comes back
    // whole because substr takes npos as "to the end".
    return name.substr(0, name.rfind('.'));
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string joined(folder);
    if (!joined.empty() && joined.back() != '/')
        joined += '/';
    joined += name;
    return joined;
}

std::string WithExtension(std::string_view path, std::string_view extension) {
    return pw::withoutExtension(path) + std::string(extension);
}

std::string_view StoredFileName(std::string_view storedPath) {
    // The prefix goes before the search so "C:a.tif" yields "a.tif", as does "C:\maps\a.tif".
    if (HasDrivePrefix(storedPath))
        storedPath.remove_prefix(2);
    const size_t separator = storedPath.find_last_of("/\\");
    return separator == std::string_view::npos ? storedPath : storedPath.substr(separator + 1);
}

std::string StoredPathAsNative(std::string_view storedPath) {
    if (HasDrivePrefix(storedPath))
        storedPath.remove_prefix(2);
    std::string native(storedPath);
    for (char& c : native) {
        if (c == '\\')
            c = '/';
    }
    return native;
}

bool PathExists(const std::string& path) {
    struct stat info {};
    // lstat does not follow links, so a link counts even when its target is gone.
    return ::lstat(path.c_str(), &info) == 0;
}

bool IsExistingFile(const std::string& path) {
    struct stat info {};
    // Anything stat accepts that is not a folder counts, including devices, pipes and sockets.
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool IsExistingFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace catalogue
