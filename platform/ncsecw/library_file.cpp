#include "library_file.h"

#include <elf.h>
#include <fcntl.h>
#include <glob.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

// The ELF header of the object this code is linked into, placed by the
// linker: its class, byte order and machine are the ones a library must
// have to be loaded beside it.
extern "C" const ElfW(Ehdr) __ehdr_start __attribute__((visibility("hidden")));

namespace ncsecw {

namespace {

constexpr int kMaxIncludeDepth = 8;
constexpr const char* kLoaderConfiguration = "/etc/ld.so.conf";
constexpr const char* kSystemFolders[] = {"/lib", "/usr/lib", "/lib64", "/usr/lib64"};

// Closes the descriptor when it goes.
class OpenFile {
public:
    explicit OpenFile(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)) {}
    ~OpenFile() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    int fd() const { return fd_; }

    // count bytes at offset, all of them or false.
    bool readAt(uint64_t offset, void* into, size_t count) const {
        auto* bytes = static_cast<char*>(into);
        while (count > 0) {
            const ssize_t got = ::pread(fd_, bytes, count, off_t(offset));
            if (got <= 0)
                return false;
            bytes += got;
            offset += uint64_t(got);
            count -= size_t(got);
        }
        return true;
    }

private:
    int fd_;
};

// offset + length <= size, without overflow.
bool inside(uint64_t offset, uint64_t length, uint64_t size) {
    return offset <= size && length <= size - offset;
}

bool isOwnKindOfSharedObject(const ElfW(Ehdr) & header) {
    const ElfW(Ehdr)& own = __ehdr_start;
    return std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
           header.e_ident[EI_CLASS] == own.e_ident[EI_CLASS] &&
           header.e_ident[EI_DATA] == own.e_ident[EI_DATA] &&
           header.e_ident[EI_VERSION] == EV_CURRENT && header.e_type == ET_DYN &&
           header.e_machine == own.e_machine && header.e_phentsize == sizeof(ElfW(Phdr)) &&
           header.e_phnum > 0 && header.e_phnum != PN_XNUM;
}

void addFolders(const std::string& list, const char* separators,
                std::vector<std::string>& folders) {
    size_t at = 0;
    while (at <= list.size()) {
        const size_t end = list.find_first_of(separators, at);
        const std::string folder = list.substr(at, end == std::string::npos ? end : end - at);
        // An empty entry would mean the working folder, which the program
        // changes: never searched.
        if (!folder.empty() && folder.front() == '/')
            folders.push_back(folder);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
}

// The folders of a loader configuration file and of the files it includes.
void addConfiguredFolders(const std::string& file, int depth, std::vector<std::string>& folders) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string word;
        if (!(words >> word))
            continue;
        if (word != "include") {
            addFolders(line, " \t\r:,", folders);
            continue;
        }
        std::string pattern;
        while (words >> pattern) {
            if (depth >= kMaxIncludeDepth)
                break;
            if (pattern.front() != '/')
                pattern = "/etc/" + pattern;
            glob_t found{};
            if (::glob(pattern.c_str(), 0, nullptr, &found) == 0)
                for (size_t i = 0; i < found.gl_pathc; ++i)
                    addConfiguredFolders(found.gl_pathv[i], depth + 1, folders);
            ::globfree(&found);
        }
    }
}

std::vector<std::string> searchFolders() {
    std::vector<std::string> folders;
    if (const char* variable = std::getenv("LD_LIBRARY_PATH"))
        addFolders(variable, ":;", folders);
    addConfiguredFolders(kLoaderConfiguration, 0, folders);
    for (const char* folder : kSystemFolders)
        folders.push_back(folder);
    return folders;
}

} // namespace

bool isLoadableLibraryFile(const std::string& path) {
    const OpenFile file(path);
    struct stat status {};
    if (file.fd() < 0 || ::fstat(file.fd(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    const uint64_t size = uint64_t(status.st_size);
    ElfW(Ehdr) header{};
    if (size < sizeof header || !file.readAt(0, &header, sizeof header) ||
        !isOwnKindOfSharedObject(header))
        return false;
    const uint64_t tableBytes = uint64_t(header.e_phnum) * sizeof(ElfW(Phdr));
    if (!inside(header.e_phoff, tableBytes, size))
        return false;
    std::vector<ElfW(Phdr)> table(header.e_phnum);
    if (!file.readAt(header.e_phoff, table.data(), size_t(tableBytes)))
        return false;
    for (const ElfW(Phdr) & entry : table)
        if (!inside(entry.p_offset, entry.p_filesz, size))
            return false;
    return true;
}

std::string libraryFileFor(const std::string& name) {
    if (name.empty() || name.front() == '/')
        return name;
    if (name.find('/') != std::string::npos)
        return {};
    // Like the loader, pass over files in the search path that it could not
    // load and take the first that it can.
    for (const std::string& folder : searchFolders()) {
        const std::string candidate = folder + "/" + name;
        if (isLoadableLibraryFile(candidate))
            return candidate;
    }
    return {};
}

} // namespace ncsecw
