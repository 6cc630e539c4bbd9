/*
 * Reads one value from a sectioned text settings file, which readValue opens and scans anew on
 * every call. Lines are read in order while a flag tracks whether the current section's header
 * names the wanted key path; only "name = value" lines under such a header count, and when a name
 * appears more than once the last match wins. readString and readDword call readValue and turn a
 * missing or unusable value into the caller's fallback.
 */
#include "settings_file.h"

#include "ascii_case.h"

#include <charconv>
#include <cstdlib>
#include <fstream>

namespace pw::settings {

namespace {

constexpr std::string_view kBlanks = " \t\r\n";

// All-blank text gives an empty view; otherwise, for example, "  a b \r" becomes "a b".
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

// Every trailing backslash goes, not just one, so "A\B\\" compares equal to "A\B".
std::string_view withoutTrailingBackslashes(std::string_view key) {
    while (!key.empty() && key.back() == '\\')
        key.remove_suffix(1);
    return key;
}

} // namespace

std::string settingsFilePath() {
    const char* named = std::getenv(kSettingsFileVariable);
    return named && *named ? std::string(named) : std::string(kSystemSettingsFile);
}

std::optional<std::string> readValue(std::string_view key, std::string_view name) {
    std::ifstream in(settingsFilePath(), std::ios::binary);
    if (!in)
        return std::nullopt;
    const std::string_view wantedKey = withoutTrailingBackslashes(key);
    bool inKey = false;
    std::optional<std::string> found;
    std::string line;
    while (std::getline(in, line)) {
        const std::string_view text = trimmed(line);
        if (text.empty() || text.front() == '#' || text.front() == ';')
            continue;
        // The section name is whatever lies between '[' and the last ']'; a header with no ']'
        // matches nothing, so the lines under it are skipped until the next header.
        if (text.front() == '[') {
            const auto close = text.rfind(']');
            inKey = close != std::string_view::npos &&
                    sameIgnoringAsciiCase(
                        withoutTrailingBackslashes(trimmed(text.substr(1, close - 1))), wantedKey);
            continue;
        }
        // The name ends at the first '=', so a value may itself contain '='; lines with no '=' are
        // ignored.
        const auto equals = text.find('=');
        if (!inKey || equals == std::string_view::npos)
            continue;
        if (sameIgnoringAsciiCase(trimmed(text.substr(0, equals)), name))
            found = std::string(trimmed(text.substr(equals + 1))); // the last one holds
    }
    return found;
}

std::string readString(std::string_view key, std::string_view name, std::string fallback) {
    auto value = readValue(key, name);
    return value ? std::move(*value) : std::move(fallback);
}

uint32_t readDword(std::string_view key, std::string_view name, uint32_t fallback) {
    const auto value = readValue(key, name);
    if (!value || value->empty())
        return fallback;
    std::string_view digits = *value;
    int base = 10;
    // Bare "0x" is not stripped, so from_chars stops after the "0", the end check fails and the
    // fallback is returned.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
        base = 16;
    }
    uint32_t number = 0;
    // A sign or any trailing text fails the end check, and a number too large for 32 bits, such as
    // 0x100000000, fails with an out-of-range error; both give the fallback.
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), number, base);
    if (error != std::errc() || end != digits.data() + digits.size())
        return fallback;
    return number;
}

} // namespace pw::settings
