/*
 * Implements the path operations as string edits on path_. The file name starts after the last '/'
 * that is not the final character, and extension edits cut at the last '.' within that name. A
 * marker string stands for a path never set: replaceName and replaceFileName overwrite it whole,
 * exists answers false for it and fileSize throws for it. Opening and measuring go through
 * openFileDescriptor, so they share its refusal to read what is not a regular file.
 */
#include "qm_fileSpecification.h"

#include "qm_exception.h"
#include "qm_fileDescriptor.h"
#include "qm_messageCatalogue.h"

#include <fcntl.h>
#include <unistd.h>

namespace Quillmark {

namespace {

constexpr const char* uninitialisedMarker = "///:::\\\\\\UNITIALIZED_FILESPEC";

// Cuts at the last '.' anywhere in the string, so callers pass only the file name: "a.tar.gz"
// gives "a.tar", and ".profile" gives an empty name.
std::string withoutLastDot(std::string name) {
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

} // namespace

// The message joins the catalogue's I/O-problem text, the text for kind, and the path.
IOException::IOException(const FileSpecification& file, int32_t kind)
    : Exception(joinMessageTexts({lookupMessage(Message::ioProblem), kindText(kind), file.path()})
                    .c_str()),
      kind_(kind) {}

FileSpecification::FileSpecification(const char* path) : path_(path ? path : "") {}

FileSpecification& FileSpecification::operator=(const char* path) {
    path_ = path ? path : "";
    return *this;
}

// Searching from size-2 skips a trailing '/'. For "dir/sub/" the slash found is at index 3, so the
// name is "sub/". Paths shorter than two characters are all name.
size_t FileSpecification::nameStart() const {
    if (path_.size() < 2)
        return 0;
    const size_t slash = path_.rfind('/', path_.size() - 2);
    return slash == std::string::npos ? 0 : slash + 1;
}

std::string FileSpecification::fileName() const {
    return path_.substr(nameStart());
}

bool FileSpecification::isUninitialised() const {
    return path_ == uninitialisedMarker;
}

// Unlike replaceFileName, this uses the very last '/', so for "dir/sub/" it appends: name "x"
// gives "dir/sub/x".
void FileSpecification::replaceName(const char* name) {
    const std::string replacement = name ? name : "";
    const size_t slash = path_.rfind('/');
    if (slash == std::string::npos || isUninitialised())
        path_ = replacement;
    else
        path_.replace(slash + 1, std::string::npos, replacement);
}

void FileSpecification::replaceFileName(const std::string& name) {
    if (isUninitialised())
        path_ = name;
    else
        path_.replace(nameStart(), std::string::npos, name);
}

FileSpecification FileSpecification::withoutExtension() const {
    FileSpecification copy(*this);
    copy.replaceFileName(withoutLastDot(fileName()));
    return copy;
}

// With extension "txt", "doc/a.b.c" becomes "doc/a.b.txt". An empty extension leaves a trailing
// dot, as in "doc/a.b.".
void FileSpecification::replaceExtension(const char* extension) {
    std::string name = withoutLastDot(fileName());
    if (extension)
        name += std::string(".") + extension;
    replaceFileName(name);
}

FILE* FileSpecification::fopen(const char* mode) const {
    return openCFile(path(), mode);
}

bool FileSpecification::exists() const {
    if (isUninitialised())
        return false;
    const int fd = openFileDescriptor(path(), O_RDONLY);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

int64_t FileSpecification::fileSize() const {
    // The marker path counts as a failed open rather than being probed. The descriptor is closed
    // before the throw, so a failure holds no descriptor.
    const int fd = isUninitialised() ? -1 : openFileDescriptor(path(), O_RDONLY);
    const int64_t size = fd >= 0 ? fileSizeOf(fd) : -1;
    if (fd >= 0)
        ::close(fd);
    if (size < 0)
        throw IOException(*this, IOException::kindOpen);
    return size;
}

} // namespace Quillmark
