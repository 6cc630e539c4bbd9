#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The machine's settings: a plain text file standing for the system
// registry. The file is read afresh on every lookup, so a changed value is
// seen at once. A missing file, key or value gives the caller's default.
//
// Layout: sections named by a key path in brackets, then "name = value"
// lines; '#' or ';' starts a comment line. Key paths and value names compare
// without regard to letter case, and a trailing backslash of a key path is
// ignored, as the registry does.
//
//   [SOFTWARE\Veltrano\BLD\Stratavel\14.0\Configuration]
//   ResourceSearchOrder = 1
//   ResourceDirectory = /data/resources
namespace pw::settings {

// The system-wide file, or the file named by the environment variable
// PW_SETTINGS_FILE when it is set and not empty.
inline constexpr const char* kSystemSettingsFile = "/etc/plattwerk/settings.ini";
inline constexpr const char* kSettingsFileVariable = "PW_SETTINGS_FILE";
std::string settingsFilePath();

// The text of a value, with surrounding white space removed; nothing when
// the file, the key or the value is missing.
std::optional<std::string> readValue(std::string_view key, std::string_view name);

std::string readString(std::string_view key, std::string_view name, std::string fallback);

// A 32-bit unsigned value written in decimal or as 0x followed by hex
// digits; any other text, or a number beyond 32 bits, gives the fallback.
uint32_t readDword(std::string_view key, std::string_view name, uint32_t fallback);

} // namespace pw::settings
