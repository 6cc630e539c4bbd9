/*
 * Locates an image's .res companion and serves it as a CorrelationSource, reading through the
 * resource format functions and writing whole new contents through pw::writeFileSafely. isPresent
 * stores the found path on the CorrelationFile, and read and entryNames load from that stored
 * path, so they find nothing until it is set. write computes its own path and stores it only after
 * a successful write.
 */
#include "resource_file_source.h"

#include "correlation_file.h"
#include "correlation_settings.h"
#include "resource_file_format.h"
#include "safe_file_writer.h"
#include "sibling_files.h"
#include "stored_records.h"

#include <sys/stat.h>

namespace correlation {

namespace {

constexpr const char* kResourceExtension = ".res";

// Keeps what follows the last '/', or the whole path when there is none.
std::string fileNameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Uses lstat, so a dangling symbolic link still counts as existing; write then fails to read it
// and refuses to replace it.
bool pathExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// An empty path means no file was found; a file over kMaxResourceFileBytes gives nothing.
std::optional<std::string> contentsOf(const std::string& path) {
    if (path.empty())
        return std::nullopt;
    return readSmallFile(path, kMaxResourceFileBytes);
}

// A view into text, valid only while that string lives and is unchanged.
ResourceBytes bytesOf(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

bool hasUnnamedRecord(ResourceBytes file) {
    const auto header = parseResourceHeader(file);
    if (!header)
        return false;
    // Version 2 counts as holding the image's record without its directory being checked.
    if (header->version == 2)
        return true;
    if (header->version != 1)
        return false;
    const auto entries = parseResourceDirectory(file, *header);
    if (!entries)
        return false;
    for (const ResourceEntry& entry : *entries) {
        if (entry.type == ResourceUnnamedRecord)
            return true;
    }
    return false;
}

} // namespace

std::string resourceFileName(const std::string& imagePath, bool reading) {
    if (imagePath.empty())
        return {};
    const std::string directory = resourceDirectory();
    const bool directoryFirst = resourceSearchOrder() != 0;
    // The resource directory is joined to the bare file name with no separator added.
    const std::string inDirectory =
        directory.empty() ? std::string() : directory + fileNameOf(imagePath);
    if (!reading) {
        const bool useDirectory = directoryFirst && !inDirectory.empty();
        return companionForWriting(useDirectory ? inDirectory : imagePath, kResourceExtension);
    }
    // Reading falls back to the other location when the preferred one has no file.
    const std::string beside = existingCompanion(imagePath, kResourceExtension);
    const std::string elsewhere =
        inDirectory.empty() ? std::string() : existingCompanion(inDirectory, kResourceExtension);
    if (directoryFirst)
        return elsewhere.empty() ? beside : elsewhere;
    return beside.empty() ? elsewhere : beside;
}

bool ResourceFileSource::isPresent(CorrelationFile& file) const {
    file.setResourcePath(resourceFileName(file.streamPath(), true));
    const auto contents = contentsOf(file.resourcePath());
    return contents && hasUnnamedRecord(bytesOf(*contents));
}

bool ResourceFileSource::read(CorrelationFile& file, CorrelationRecord& record) const {
    const auto contents = contentsOf(file.resourcePath());
    return contents && readResourceRecord(bytesOf(*contents), file.wantsUnnamedEntry(record),
                                          file.clipBoundaries(), record);
}

bool ResourceFileSource::entryNames(CorrelationFile& file, CorrelationNameList& names) const {
    names.clear();
    const auto contents = contentsOf(file.resourcePath());
    const auto found = contents ? resourceRecordNames(bytesOf(*contents)) : std::nullopt;
    if (!found)
        return false;
    names = std::move(*found);
    return true;
}

bool ResourceFileSource::targetFile(const CorrelationFile& file, std::string& path) const {
    path = resourceFileName(file.imagePath(), false);
    return !path.empty();
}

bool ResourceFileSource::write(CorrelationFile& file, const CorrelationRecord& record) const {
    const std::string path = resourceFileName(file.imagePath(), false);
    if (path.empty())
        return false;
    std::optional<std::string> existing;
    // An existing path that cannot be read stops the write instead of being treated as a new file.
    if (pathExists(path)) {
        existing = contentsOf(path);
        if (!existing)
            return false; // a file that cannot be read is never replaced
    }
    std::optional<ResourceBytes> old;
    if (existing)
        old = bytesOf(*existing);
    const auto contents =
        record.imageKind == 1 ? resourceV1Contents(old, record) : resourceV2Contents(old, record);
    if (!contents ||
        !pw::writeFileSafely(path, std::string_view(reinterpret_cast<const char*>(contents->data()),
                                                    contents->size())))
        return false;
    // Set only after success, so later reads use the file just written.
    file.setResourcePath(path);
    return true;
}

bool ResourceFileSource::limitsWrite(const CorrelationFile&,
                                     const CorrelationRecord& record) const {
    return record.imageKind != 1;
}

} // namespace correlation
