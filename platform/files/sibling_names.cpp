#include "sibling_names.h"

#include "ascii_case.h"

#include <algorithm>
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

// The folder part of path, '/' included; empty for a bare name.
std::string folderPrefix(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string_view namePart(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string inLetterCase(std::string_view text, char (*letterCase)(char)) {
    std::string changed(text);
    for (char& c : changed)
        c = letterCase(c);
    return changed;
}

} // namespace

std::string withoutExtension(std::string_view path) {
    return std::string(path.substr(0, extensionStart(path)));
}

std::string_view extensionOf(std::string_view path) {
    return path.substr(extensionStart(path));
}

bool isSiblingName(std::string_view name, std::string_view candidate, std::string_view extension) {
    const std::string_view base = name.substr(0, extensionStart(name));
    return candidate.size() == base.size() + extension.size() &&
           sameIgnoringAsciiCase(candidate.substr(0, base.size()), base) &&
           sameIgnoringAsciiCase(candidate.substr(base.size()), extension);
}

bool shareSiblings(std::string_view name, std::string_view otherName) {
    return name != otherName &&
           sameIgnoringAsciiCase(name.substr(0, extensionStart(name)),
                                 otherName.substr(0, extensionStart(otherName)));
}

std::optional<std::vector<std::string>> folderListing(const std::string& path, size_t mostNames) {
    const std::string prefix = folderPrefix(path);
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(
        ::opendir(prefix.empty() ? "." : prefix.c_str()), &::closedir);
    if (!folder)
        return std::nullopt;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(folder.get())) {
        if (names.size() == mostNames)
            return std::nullopt;
        names.emplace_back(entry->d_name);
    }
    return names;
}

std::vector<std::string> existingSiblings(const std::string& path,
                                          const std::vector<std::string>& extensions) {
    const std::string prefix = folderPrefix(path);
    const std::string_view name = namePart(path);
    std::vector<std::string> found;
    const auto take = [&](std::string candidate) {
        if (isRegularFile(candidate))
            found.push_back(std::move(candidate));
    };
    const auto listing = folderListing(path, kMostNamesListedForSiblings);
    const std::string base = withoutExtension(path);
    for (const std::string& extension : extensions) {
        if (!listing) {
            take(base + inLetterCase(extension, asciiLower));
            take(base + inLetterCase(extension, asciiUpper));
            continue;
        }
        for (const std::string& other : *listing) {
            if (isSiblingName(name, other, extension))
                take(prefix + other);
        }
    }
    return found;
}

std::vector<std::string> existingSiblings(const std::string& path, std::string_view extension) {
    return existingSiblings(path, std::vector<std::string>{std::string(extension)});
}

std::string existingSibling(const std::string& path, std::string_view extension) {
    std::vector<std::string> found = existingSiblings(path, extension);
    return found.empty() ? std::string() : std::move(found.front());
}

std::vector<std::string> worldFileExtensions(std::string_view path,
                                             std::string_view formatExtension,
                                             std::string_view lastExtension) {
    std::vector<std::string> extensions;
    const auto add = [&](std::string extension) {
        if (std::none_of(extensions.begin(), extensions.end(),
                         [&](const std::string& e) { return sameIgnoringAsciiCase(e, extension); }))
            extensions.push_back(std::move(extension));
    };
    add(std::string(formatExtension));
    const std::string_view own = extensionOf(path);
    if (own.size() > 1)
        add(std::string(own) + "w");
    add(std::string(lastExtension));
    return extensions;
}

std::vector<std::string> filesSharingSiblings(const std::string& path) {
    const std::string prefix = folderPrefix(path);
    const std::string_view name = namePart(path);
    std::vector<std::string> files;
    if (const auto listing = folderListing(path)) {
        for (const std::string& other : *listing) {
            std::string otherPath = prefix + other;
            if (shareSiblings(name, other) && isRegularFile(otherPath))
                files.push_back(std::move(otherPath));
        }
    }
    return files;
}

bool isSameFile(const std::string& a, const std::string& b) {
    struct stat first {
    }, second{};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace pw
