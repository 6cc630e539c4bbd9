#include "image_file_open.h"

#include <sys/stat.h>

bool IsEcwPath(std::string_view path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    const std::string_view extension = path.substr(dot + 1);
    constexpr std::string_view kEcw = "ECW";
    if (extension.size() != kEcw.size())
        return false;
    for (size_t i = 0; i < kEcw.size(); ++i) {
        const char c = extension[i];
        if ((c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c) != kEcw[i])
            return false;
    }
    return true;
}

PxFileDesc OpenImageForReading(const std::string& path) {
    PxFileDesc descriptor(path.c_str(), IsEcwPath(path) ? "ECW" : nullptr, 0);
    if (!descriptor.isValid())
        descriptor.release();
    return descriptor;
}

bool IsExistingFile(const std::string& path) {
    struct stat facts {};
    return !path.empty() && ::stat(path.c_str(), &facts) == 0 && !S_ISDIR(facts.st_mode);
}
