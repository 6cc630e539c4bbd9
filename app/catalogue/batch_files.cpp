/*
 * Remembers a batch's files by two keys: the path identity key and the device and inode pair from
 * stat. Add records both, or only the key when no file exists at the path yet. Holds tries the key
 * first and calls stat only when that misses, so each answer costs hash lookups rather than a
 * scan.
 */
#include "batch_files.h"

#include "catalogue_paths.h"

#include <functional>
#include <sys/stat.h>

std::optional<BatchFiles::FileId> BatchFiles::IdOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

size_t BatchFiles::FileIdHash::operator()(const FileId& id) const {
    return std::hash<ino_t>()(id.inode) * 31 + std::hash<dev_t>()(id.device);
}

BatchFiles::BatchFiles(std::span<const std::string> inputs) {
    keys_.reserve(inputs.size());
    files_.reserve(inputs.size());
    for (const std::string& input : inputs)
        Add(input);
}

void BatchFiles::Add(const std::string& path) {
    if (path.empty())
        return;
    keys_.insert(PathIdentityKey(path));
    if (const std::optional<FileId> id = IdOf(path))
        files_.insert(*id);
}

bool BatchFiles::Holds(const std::string& file) const {
    if (file.empty())
        return false;
    if (keys_.contains(PathIdentityKey(file)))
        return true;
    const std::optional<FileId> id = IdOf(file);
    return id && files_.contains(*id);
}
