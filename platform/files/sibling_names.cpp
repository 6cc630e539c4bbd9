#include "sibling_names.h"

#include "ascii_case.h"

#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace pw {

namespace {

size_t extensionStart(std::string_view path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return path.size();
    return dot;
}

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

std::string withoutExtension(std::string_view path) {
    return std::string(path.substr(0, extensionStart(path)));
}

std::string otherLetterCase(std::string_view extension) {
    bool hasLower = false;
    for (char c : extension)
        hasLower = hasLower || (c >= 'a' && c <= 'z');
    std::string other(extension);
    for (char& c : other)
        c = hasLower ? asciiUpper(c) : asciiLower(c);
    return other;
}

std::array<std::string, 2> siblingNames(std::string_view path, std::string_view extension) {
    const std::string base = withoutExtension(path);
    return {base + std::string(extension), base + otherLetterCase(extension)};
}

bool sharesSiblings(std::string_view name, std::string_view other) {
    const size_t base = extensionStart(name);
    return other != name && other.starts_with(name.substr(0, base)) &&
           extensionStart(other) == base;
}

std::vector<std::string> filesSharingSiblings(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string prefix =
        slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = path.substr(prefix.size());
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(
        ::opendir(prefix.empty() ? "." : prefix.c_str()), &::closedir);
    std::vector<std::string> files;
    if (!folder)
        return files;
    while (const dirent* entry = ::readdir(folder.get())) {
        const std::string_view other(entry->d_name);
        if (!sharesSiblings(name, other))
            continue;
        std::string otherPath = prefix + std::string(other);
        if (isRegularFile(otherPath))
            files.push_back(std::move(otherPath));
    }
    return files;
}

} // namespace pw
