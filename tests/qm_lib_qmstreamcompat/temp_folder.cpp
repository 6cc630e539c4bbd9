/*
 * Gives each test a temporary folder to write files into, removed with all its contents when the
 * TempFolder is destroyed, and builds byte strings of counting values.
 */
#include "temp_folder.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <stdlib.h>

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qmstreams.XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so the string must be writable; failure
    // throws.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing.
    std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::write(const std::string& name, const std::string& bytes) const {
    const std::string target = file(name);
    // The temporary stream is closed at the end of the statement, so the file is complete once
    // write returns.
    std::ofstream(target, std::ios::binary) << bytes;
    return target;
}

std::string TempFolder::contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string TempFolder::counting(size_t length, uint8_t first) {
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i)
        bytes[i] = char(uint8_t(first + i));
    return bytes;
}
