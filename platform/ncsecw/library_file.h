#pragma once

#include <string>

// What the binding checks before it hands a decoder library to the dynamic
// loader, which trusts the file it maps: a damaged or foreign file must be
// refused here, not crash or hang the process inside dlopen.
namespace ncsecw {

// True when path names a regular file (opened without waiting, so a FIFO
// is refused at once) that starts with an ELF header of this module's own
// class, byte order and machine for a shared object, whose program header
// table and every program header's bytes lie inside the file.
bool isLoadableLibraryFile(const std::string& path);

// The file a library name stands for: an absolute path as it is; for a
// bare name the first file of that name that isLoadableLibraryFile accepts
// in the folders of LD_LIBRARY_PATH, then those that /etc/ld.so.conf lists
// (with its include lines), then the system's library folders (empty when
// there is none); empty for a relative path with a folder part.
std::string libraryFileFor(const std::string& name);

} // namespace ncsecw
