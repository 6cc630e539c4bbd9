#include "file_places.h"

#include <algorithm>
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
// The longest name a folder holds on the file systems in use.
constexpr size_t kLongestName = 255;
constexpr std::string_view kMarker = ".~";
constexpr size_t kSuffixLength = 6;
constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Six random letters or digits.
std::string uniqueSuffix() {
    static std::atomic<uint64_t> counter{0};
    // The callers make the name unique; the seed only makes clashes rare.
    thread_local std::mt19937_64 random{
        uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (uint64_t(::getpid()) << 32) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15u)};
    std::string suffix(kSuffixLength, 'X');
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

// The part of name that a temporary name carries: all of it, or as much as
// leaves room for the dot, the marker and the suffix, never ending inside a
// UTF-8 sequence.
std::string_view namePart(std::string_view name) {
    const size_t room = kLongestName - 1 - kMarker.size() - kSuffixLength;
    if (name.size() <= room)
        return name;
    size_t end = room;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}

bool isSuffixLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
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

std::string temporaryNameFor(const std::string& name) {
    return "." + std::string(namePart(name)) + std::string(kMarker) + uniqueSuffix();
}

bool isTemporaryName(std::string_view candidate) {
    const size_t tail = kMarker.size() + kSuffixLength;
    if (candidate.size() < 1 + tail || candidate.front() != '.' ||
        candidate.substr(candidate.size() - tail, kMarker.size()) != kMarker)
        return false;
    const std::string_view suffix = candidate.substr(candidate.size() - kSuffixLength);
    return std::all_of(suffix.begin(), suffix.end(), isSuffixLetter);
}

bool isTemporaryNameFor(std::string_view candidate, const std::string& name) {
    const std::string_view part = namePart(name);
    return candidate.size() == 1 + part.size() + kMarker.size() + kSuffixLength &&
           candidate.substr(1, part.size()) == part && isTemporaryName(candidate);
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
        chain.push_back(contents.front() == '/' ? contents : folderOf(file) + "/" + contents);
    }
    return {};
}

std::string linkedFile(const std::string& path) {
    const std::vector<std::string> chain = linkChain(path);
    return chain.empty() ? std::string() : chain.back();
}

} // namespace pw
