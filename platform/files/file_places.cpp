/*
 * Splits paths at their last slash and follows symbolic links one hop at a time with lstat and
 * readlink. It keeps each path it reaches, so callers see every name that leads to the final file.
 */
#include "file_places.h"

#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pw {

namespace {

constexpr int kMostLinks = 40;

std::string linkContents(const std::string& path) {
    // readlink does not say when it truncated, so a result that fills the buffer is read again
    // into one twice as large.
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0)
            return {};
        if (static_cast<size_t>(n) < buffer.size())
            return std::string(buffer.data(), static_cast<size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<std::string> linkChain(const std::string& path) {
    std::vector<std::string> chain{path};
    for (int hop = 0; hop < kMostLinks; ++hop) {
        const std::string& file = chain.back();
        struct stat st {};
        if (::lstat(file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return chain;
        const std::string contents = linkContents(file);
        if (contents.empty())
            return chain;
        // A relative target is joined to the link's own folder: a link a/b holding c gives a/c.
        chain.push_back(contents.front() == '/' ? contents : folderOf(file) + "/" + contents);
    }
    return {};
}

std::string linkedFile(const std::string& path) {
    const std::vector<std::string> chain = linkChain(path);
    return chain.empty() ? std::string() : chain.back();
}

} // namespace pw
