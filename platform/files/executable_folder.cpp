/*
 * Reads the /proc/self/exe link and answers its parent folder; any read error gives an empty
 * string.
 */
#include "executable_folder.h"

#include <filesystem>
#include <system_error>

namespace pw {

std::string executableFolder() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    return executable.parent_path().string();
}

} // namespace pw
