/*
 * Makes a uniquely named folder for one process's files: /dev/shm when that is a folder, else the
 * system's temporary folder. file and put build paths inside it, put writes or removes a file
 * there, and the destructor removes the folder with whatever it still holds. A failed create or
 * write throws std::runtime_error.
 */
#include "scratch_folder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>

namespace pwfuzz {

ScratchFolder::ScratchFolder() {
    struct stat st {};
    std::string base = ::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode)
                           ? "/dev/shm"
                           : std::filesystem::temp_directory_path().string();
    std::string pattern = base + "/pwfuzz-XXXXXX";
    // mkdtemp replaces the six X's in place, so afterwards pattern holds the created folder's
    // name.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("no scratch folder");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing when the removal fails.
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchFolder::file(std::string_view name) const {
    return path_ + "/" + std::string(name);
}

std::string ScratchFolder::put(std::string_view name, std::string_view bytes,
                               bool keepEmpty) const {
    const std::string path = file(name);
    if (bytes.empty() && !keepEmpty) {
        std::remove(path.c_str());
        return path;
    }
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        throw std::runtime_error("cannot write " + path);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (std::fclose(out) != 0 || !written)
        throw std::runtime_error("cannot write " + path);
    return path;
}

void ScratchFolder::remove(std::string_view name) const {
    std::remove(file(name).c_str());
}

} // namespace pwfuzz
