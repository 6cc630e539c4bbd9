/*
 * Builds ELF byte strings for tests that check a library before it is loaded. These are a
 * synthetic 32-bit header, and copies of a host library with one field overwritten. put and get
 * copy native-width, native-endian values at byte offsets with memcpy, so no alignment is needed.
 * The header and program-header types follow the host's ELF class through ElfW. Callers must pass
 * bytes long enough for each offset touched.
 */
#include "elf_files.h"

#include <elf.h>
#include <link.h>

#include <cstddef>
#include <cstring>

namespace elftest {

namespace {

using Header = ElfW(Ehdr);
using ProgramHeader = ElfW(Phdr);

// The caller must ensure that at + sizeof(T) lies within bytes.
template <class T> void put(std::string& bytes, size_t at, T value) {
    std::memcpy(&bytes[at], &value, sizeof value);
}

template <class T> T get(const std::string& bytes, size_t at) {
    T value{};
    std::memcpy(&value, &bytes[at], sizeof value);
    return value;
}

} // namespace

// e_phoff and e_phnum stay zero, so the header names no program headers. The string is exactly
// sizeof(Elf32_Ehdr) bytes long.
std::string thirtyTwoBitHeader() {
    std::string bytes(sizeof(Elf32_Ehdr), '\0');
    Elf32_Ehdr header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = ELFCLASS32;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_DYN;
    header.e_machine = EM_386;
    header.e_version = EV_CURRENT;
    header.e_ehsize = sizeof(Elf32_Ehdr);
    header.e_phentsize = sizeof(Elf32_Phdr);
    put(bytes, 0, header);
    return bytes;
}

std::string withMachine(std::string library, unsigned machine) {
    // The machine value is truncated to the 16-bit e_machine field.
    put(library, offsetof(Header, e_machine), ElfW(Half)(machine));
    return library;
}

std::string withSegmentPastTheEnd(std::string library) {
    // Reads the program-header table offset from the host-class header. The first entry's p_offset
    // is then set to the file size, so its file range starts at the end of the file.
    const auto table = get<ElfW(Off)>(library, offsetof(Header, e_phoff));
    put(library, size_t(table) + offsetof(ProgramHeader, p_offset), ElfW(Off)(library.size()));
    return library;
}

} // namespace elftest
