#include "file_places.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pw {

namespace {

constexpr int kMostLinks = 40;

// Six random letters or digits.
std::string uniqueSuffix() {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<uint64_t> counter{0};
    // The callers make the name unique; the seed only makes clashes rare.
    thread_local std::mt19937_64 random{
        uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (uint64_t(::getpid()) << 32) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15u)};
    std::string suffix(6, 'X');
    for (char& c : suffix)
        c = kLetters[random() % (sizeof kLetters - 1)];
    return suffix;
}

std::string linkContents(const std::string& path) {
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

std::string hiddenNameBeside(const std::string& path) {
    const std::string folder = folderOf(path);
    return (folder == "/" ? std::string() : folder) + "/." + nameOf(path) + "." + uniqueSuffix();
}

std::string linkedFile(const std::string& path) {
    std::string file = path;
    for (int hop = 0; hop < kMostLinks; ++hop) {
        struct stat st {};
        if (::lstat(file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return file;
        const std::string contents = linkContents(file);
        if (contents.empty())
            return file;
        file = contents.front() == '/' ? contents : folderOf(file) + "/" + contents;
    }
    return {};
}

} // namespace pw
