#include "ecw_address.h"

#include <cstdio>

namespace ecw {

namespace {

constexpr std::string_view kScheme = "ecwp://";
constexpr std::string_view kBlanks = " \t\r\n";

} // namespace

std::string addressIn(std::string_view head) {
    const size_t end = head.find('\n');
    // Without a line feed, the whole head must fit; a full read of kMaxAddressLine + 1 bytes with
    // no line feed is refused.
    if (end == std::string_view::npos ? head.size() > kMaxAddressLine : end > kMaxAddressLine)
        return {};
    std::string_view line = head.substr(0, end);
    const size_t first = line.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    line = line.substr(first, line.find_last_not_of(kBlanks) - first + 1);
    if (!line.starts_with(kScheme))
        return {};
    for (char c : line) {
        // Only the ends were trimmed, so a tab inside the address still fails here.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return {};
    }
    return std::string(line);
}

std::string viewPathFor(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return path;
    // One byte more than the longest line: a line that long has no room
    // for its line feed.
    char head[kMaxAddressLine + 1];
    const size_t n = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    std::string address = addressIn(std::string_view(head, n));
    return address.empty() ? path : address;
}

} // namespace ecw
