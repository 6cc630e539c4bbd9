#pragma once

#include <optional>
#include <span>
#include <string>
#include <unordered_set>

#include <sys/types.h>

// The files a batch reads and those it has written, kept so that whether a
// file is one of them costs one lookup, however many there are: a file is
// one of them when IsSameFile holds for it and one of theirs (the same
// path, letter case aside, or the same file on disk as one of them was
// when it was added).
class BatchFiles {
public:
    explicit BatchFiles(std::span<const std::string> inputs);

    // An empty path is not added.
    void Add(const std::string& path);
    bool Holds(const std::string& file) const;

private:
    struct FileId {
        dev_t device;
        ino_t inode;
        bool operator==(const FileId&) const = default;
    };
    struct FileIdHash {
        size_t operator()(const FileId& id) const;
    };
    // The file a path names on disk, links followed; none when it names none.
    static std::optional<FileId> IdOf(const std::string& path);

    std::unordered_set<std::string> keys_;
    std::unordered_set<FileId, FileIdHash> files_;
};
