#include "write_rules.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pw {

namespace {

// The longest name a folder holds on the file systems in use.
constexpr size_t kLongestName = 255;
constexpr std::string_view kMarker = ".~";
constexpr size_t kRandomLength = 6;
constexpr size_t kCheckLength = 6;
constexpr size_t kSuffixLength = kRandomLength + kCheckLength;
constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr uint64_t kLetterCount = sizeof kLetters - 1;

// Six random letters or digits.
std::string randomLetters() {
    static std::atomic<uint64_t> counter{0};
    // The callers make the name unique; the seed only makes clashes rare.
    thread_local std::mt19937_64 random{
        uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (uint64_t(::getpid()) << 32) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15u)};
    std::string letters(kRandomLength, 'X');
    for (char& c : letters)
        c = kLetters[random() % kLetterCount];
    return letters;
}

// The letters that check a temporary's name up to them (64-bit FNV-1a).
std::string checkLetters(std::string_view checked) {
    uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : checked)
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
    std::string letters(kCheckLength, 'X');
    for (char& c : letters) {
        c = kLetters[hash % kLetterCount];
        hash /= kLetterCount;
    }
    return letters;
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

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when the folder lists an entry of exactly this name; false also
// when it cannot be listed.
bool listsExactly(int folderFd, const std::string& name) {
    const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* folder = listFd < 0 ? nullptr : ::fdopendir(listFd);
    if (!folder) {
        if (listFd >= 0)
            ::close(listFd);
        return false;
    }
    bool found = false;
    while (const dirent* entry = ::readdir(folder))
        found = found || name == entry->d_name;
    ::closedir(folder);
    return found;
}

int openUnfollowed(int folderFd, const char* name) {
    for (const int access : {O_RDONLY, O_WRONLY}) {
        const int fd =
            ::openat(folderFd, name, access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0)
            return fd;
    }
    return -1;
}

} // namespace

std::string temporaryNameFor(const std::string& name) {
    const std::string checked =
        "." + std::string(namePart(name)) + std::string(kMarker) + randomLetters();
    return checked + checkLetters(checked);
}

bool isTemporaryName(std::string_view candidate) {
    const size_t tail = kMarker.size() + kSuffixLength;
    if (candidate.size() < 1 + tail || candidate.front() != '.' ||
        candidate.substr(candidate.size() - tail, kMarker.size()) != kMarker)
        return false;
    const size_t checkedLength = candidate.size() - kCheckLength;
    return candidate.substr(checkedLength) == checkLetters(candidate.substr(0, checkedLength));
}

bool isTemporaryNameFor(std::string_view candidate, const std::string& name) {
    const std::string_view part = namePart(name);
    return candidate.size() == 1 + part.size() + kMarker.size() + kSuffixLength &&
           candidate.substr(1, part.size()) == part && isTemporaryName(candidate);
}

bool mayRemoveBeside(int folderFd, const std::string& name,
                     const std::vector<std::string>& targets) {
    if (std::find(targets.begin(), targets.end(), name) != targets.end())
        return false;
    struct stat removed {};
    if (::fstatat(folderFd, name.c_str(), &removed, AT_SYMLINK_NOFOLLOW) != 0)
        return true; // nothing there to remove
    for (const std::string& target : targets) {
        struct stat st {};
        if (::fstatat(folderFd, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            sameFile(st, removed))
            return false;
    }
    // A folder that ignores letter case finds a file under a name it does
    // not list; FUSE file systems may even give that name an inode of its
    // own.
    return listsExactly(folderFd, name);
}

bool removeIfStale(int folderFd, const std::string& candidate, const std::string& target) {
    struct stat held {};
    if (!isTemporaryNameFor(candidate, target) ||
        ::fstatat(folderFd, target.c_str(), &held, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    const int fd = openUnfollowed(folderFd, candidate.c_str());
    if (fd < 0)
        return errno == ENOENT;
    // The lock shows that its writer is gone, and the name must still lead
    // to the file locked.
    struct stat opened {
    }, named{};
    const bool removed = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
                         ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                         ::fstatat(folderFd, candidate.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                         sameFile(opened, named) && ::unlinkat(folderFd, candidate.c_str(), 0) == 0;
    ::close(fd);
    return removed;
}

} // namespace pw
