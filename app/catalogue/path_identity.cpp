/*
 * Compares paths by their cleaned absolute form, ignoring ASCII case, and through the file system
 * when both files exist. It also builds lower-case keys for sets of paths and checks a catalogue
 * for a repeated full path. Paths are cleaned only when IsCleanAbsolute says they need it.
 */
#include "catalogue_paths.h"

#include "ascii_case.h"

#include <algorithm>
#include <filesystem>

namespace {

// Absolute, without "." or ".." folders or doubled '/'.
bool IsCleanAbsolute(std::string_view path) {
    if (!path.starts_with('/'))
        return false;
    // Walks the parts between slashes. An empty part is refused unless it is the last, so "/a/b/"
    // and "/" pass but "//a" and "/a//b" fail.
    for (size_t start = 1; start <= path.size();) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, end - start);
        if ((part.empty() && end < path.size()) || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// path against an already cleaned one, cleaning path only when it needs it.
bool SameAsClean(const std::string& path, std::string_view clean) {
    return IsCleanAbsolute(path) ? pw::sameIgnoringAsciiCase(path, clean)
                                 : pw::sameIgnoringAsciiCase(AbsolutePath(path), clean);
}

} // namespace

std::string AbsolutePath(const std::string& path) {
    if (path.empty() || IsCleanAbsolute(path))
        return path;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    // An error from absolute() leaves the path as given, not half cleaned.
    return error ? path : absolute.lexically_normal().string();
}

bool SamePathIgnoringCase(const std::string& a, const std::string& b) {
    return IsCleanAbsolute(b) ? SameAsClean(a, b) : SameAsClean(a, AbsolutePath(b));
}

bool IsSameFile(const std::string& a, const std::string& b) {
    // A name match ignoring case counts even when neither file exists. Otherwise, equivalent
    // reports the same file only if both exist and resolve to it.
    if (SamePathIgnoringCase(a, b))
        return true;
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

bool NameOneFile(const std::string& a, const std::string& b) {
    std::error_code error;
    const bool aExists = std::filesystem::exists(a, error);
    const bool bExists = std::filesystem::exists(b, error);
    // When both exist, only the file system decides. When exactly one exists they cannot be one
    // file, and when neither exists the names decide.
    if (aExists && bExists)
        return std::filesystem::equivalent(a, b, error) && !error;
    return !aExists && !bExists && SamePathIgnoringCase(a, b);
}

std::string PathIdentityKey(const std::string& path) {
    // Lower-casing the cleaned path gives names that match ignoring ASCII case the same key.
    std::string key = AbsolutePath(path);
    for (char& c : key)
        c = pw::asciiLower(c);
    return key;
}

std::unordered_set<std::string> FullPathKeys(const CRasterCatalogue& catalogue) {
    std::unordered_set<std::string> keys;
    keys.reserve(static_cast<size_t>(catalogue.GetCount()));
    for (int i = 0; i < catalogue.GetCount(); ++i) {
        const std::string& fullPath = catalogue.GetAt(i)->GetFullPath();
        // Entries without a full path add no key.
        if (!fullPath.empty())
            keys.insert(PathIdentityKey(fullPath));
    }
    return keys;
}

bool IsPathUnique(const CRasterCatalogue* catalogue, const std::string& path, int exclude) {
    if (path.empty() || catalogue == nullptr)
        return true;
    // Cleaned once, outside the loop, so each entry pays only for its own cleaning.
    const std::string cleanPath = AbsolutePath(path);
    for (int i = 0; i < catalogue->GetCount(); ++i) {
        const std::string& fullPath = catalogue->GetAt(i)->GetFullPath();
        // exclude skips one index, such as the entry being edited. A negative value skips none.
        if (i != exclude && !fullPath.empty() && SameAsClean(fullPath, cleanPath))
            return false;
    }
    return true;
}
