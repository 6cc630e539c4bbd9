/*
 * Turns bytes into space-separated uppercase hex pairs and parses such text back, reading pairs
 * until one fails to parse.
 */
#include "stream_bytes.h"

#include <sstream>

namespace Quillmark::test {

std::string hexOf(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (const char c : bytes) {
        // Going through uint8_t keeps bytes above 127 from turning into negative indices.
        const auto byte = uint8_t(c);
        if (!hex.empty())
            hex += ' ';
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

std::string bytesOf(const std::string& hex) {
    std::istringstream in(hex);
    std::string bytes;
    unsigned value = 0;
    while (in >> std::hex >> value)
        bytes += char(value);
    return bytes;
}

} // namespace Quillmark::test
