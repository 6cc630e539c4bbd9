#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace Quillmark {

// open(2) of path with flags plus O_CLOEXEC that never blocks: a FIFO or
// device is opened without waiting, and a descriptor that can read must be
// a regular file (anything else fails at once with EISDIR or ENXIO). The
// descriptor, or -1 with errno set.
int openFileDescriptor(const char* path, int flags);

// The open(2) flags of a C runtime mode ("rb", "w+b", "a", ...), or -1 for a
// mode that does not start with r, w or a.
int openFlagsOfCMode(const char* mode);

// The mode for opening a file a second time on its own earlier mode: a mode
// that creates or truncates ("w...") becomes an update of the existing file
// ("r...+"), so that a duplicate or reopen keeps what was written.
std::string modeForSecondOpen(const std::string& mode);

// fopen(path, mode) through openFileDescriptor; null on failure.
FILE* openCFile(const char* path, const char* mode);

// pread and pwrite of count bytes at offset, looping over partial transfers
// and EINTR. The bytes moved: fewer than count at the end of the file or on
// an error, which sets failed.
size_t readAt(int fd, void* buffer, size_t count, int64_t offset, bool& failed);
size_t writeAt(int fd, const void* buffer, size_t count, int64_t offset, bool& failed);

// Size of the open file, or -1.
int64_t fileSizeOf(int fd);

} // namespace Quillmark
