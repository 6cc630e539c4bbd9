/*
 * Opens image files for reading, naming the ECW reader for ECW paths, and tells whether a path
 * names something other than a folder.
 */
#include "image_file_open.h"

#include "ascii_case.h"

#include <sys/stat.h>

bool IsEcwPath(std::string_view path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    return pw::sameIgnoringAsciiCase(path.substr(dot + 1), "ECW");
}

PxFileDesc OpenImageForReading(const std::string& path) {
    PxFileDesc descriptor(path.c_str(), IsEcwPath(path) ? "ECW" : nullptr, 0);
    // An invalid descriptor is released so that callers can test for a null handle.
    if (!descriptor.isValid())
        descriptor.release();
    return descriptor;
}

bool IsExistingFile(const std::string& path) {
    struct stat facts {};
    return !path.empty() && ::stat(path.c_str(), &facts) == 0 && !S_ISDIR(facts.st_mode);
}
