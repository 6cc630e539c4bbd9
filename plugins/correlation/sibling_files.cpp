/*
 * Finds companion files beside an image through the pw sibling lookups and reads small regular
 * files whole into a string.
 */
#include "sibling_files.h"

#include "sibling_names.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace correlation {

std::string existingCompanion(const std::string& imagePath, const std::string& extension) {
    return imagePath.empty() ? std::string() : pw::existingSibling(imagePath, extension);
}

// An existing sibling keeps its own name, such as its letter case; otherwise the image's extension
// is replaced.
std::string companionForWriting(const std::string& imagePath, const std::string& extension) {
    if (imagePath.empty())
        return {};
    const std::string existing = pw::existingSibling(imagePath, extension);
    return existing.empty() ? pw::withoutExtension(imagePath) + extension : existing;
}

// Gives nothing for a missing, non-regular or oversized file or on a read error. Only the size
// fstat reported is read, so later growth is ignored.
std::optional<std::string> readSmallFile(const std::string& path, size_t maxBytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    std::optional<std::string> contents;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
        static_cast<uint64_t>(st.st_size) <= maxBytes) {
        std::string bytes(static_cast<size_t>(st.st_size), '\0');
        size_t done = 0;
        bool failed = false;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            // Interrupted reads are retried; a zero-byte read ends the loop at end of file.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                failed = n < 0;
                break;
            }
            done += static_cast<size_t>(n);
        }
        if (!failed) {
            bytes.resize(done); // a file that shrank meanwhile gives what it holds
            contents = std::move(bytes);
        }
    }
    ::close(fd);
    return contents;
}

} // namespace correlation
