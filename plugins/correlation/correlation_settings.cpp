/*
 * Reads the plug-in's settings through pw::settings under the product key, joining the key and
 * subkey with a backslash.
 */
#include "correlation_settings.h"

#include "settings_file.h"

namespace correlation {

namespace {

std::string keyOf(const std::string& subkey) {
    // An empty subkey gives the product key with a trailing backslash.
    return std::string(kProductKey) + "\\" + subkey;
}

} // namespace

uint32_t readProductDword(const std::string& subkey, const std::string& name, uint32_t fallback) {
    return pw::settings::readDword(keyOf(subkey), name, fallback);
}

std::string readProductString(const std::string& subkey, const std::string& name,
                              const std::string& fallback) {
    return pw::settings::readString(keyOf(subkey), name, fallback);
}

std::string installDirectory() {
    return readProductString("", "InstallDir", "");
}

uint32_t resourceSearchOrder() {
    return readProductDword("Configuration", "ResourceSearchOrder", 0);
}

std::string resourceDirectory() {
    std::string folder = readProductString("Configuration", "ResourceDirectory", "");
    // The appended '/' lets callers add a file name directly; an empty setting stays empty, so no
    // root folder is implied.
    if (!folder.empty() && folder.back() != '/')
        folder.push_back('/');
    return folder;
}

} // namespace correlation
