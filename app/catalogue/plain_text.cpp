#include "plain_text.h"

#include <charconv>

namespace catalogue {

void AppendFixed6(std::string& out, double value) {
    // Room for the largest double in fixed notation with six decimals.
    char digits[400];
    const auto result =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6);
    out.append(digits, result.ptr);
}

bool ParseNumber(std::string_view text, size_t& pos, double& value) {
    size_t at = SkipBlanks(text, pos);
    // from_chars takes no leading '+'; "%lf" does.
    if (at < text.size() && text[at] == '+' &&
        (at + 1 >= text.size() || (text[at + 1] != '+' && text[at + 1] != '-')))
        ++at;
    const char* first = text.data() + at;
    const auto result = std::from_chars(first, text.data() + text.size(), value);
    if (result.ec != std::errc())
        return false;
    pos = static_cast<size_t>(result.ptr - text.data());
    return true;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

size_t SkipBlanks(std::string_view text, size_t pos) {
    while (pos < text.size() && IsBlank(text[pos]))
        ++pos;
    return pos;
}

std::string_view TrimBlanks(std::string_view text) {
    const size_t first = SkipBlanks(text, 0);
    size_t last = text.size();
    while (last > first && IsBlank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

} // namespace catalogue
