/*
 * Splits an input at the part separator into exactly `count` views over its bytes, and joins
 * strings with that separator between them, so joined parts split back unchanged unless one holds
 * the separator.
 */
#include "fuzz_parts.h"

namespace pwfuzz {

std::vector<std::string_view> splitParts(const uint8_t* data, size_t size, size_t count) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> parts;
    while (parts.size() + 1 < count) {
        const size_t at = rest.find(kPartSeparator);
        if (at == std::string_view::npos)
            break;
        parts.push_back(rest.substr(0, at));
        rest.remove_prefix(at + kPartSeparator.size());
    }
    parts.push_back(rest);
    // When fewer separators were found than `count - 1`, this pads with empty views.
    parts.resize(count);
    return parts;
}

std::string joinParts(const std::vector<std::string>& parts) {
    std::string joined;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            joined += kPartSeparator;
        joined += parts[i];
    }
    return joined;
}

} // namespace pwfuzz
