#include "plain_text.h"

#include <algorithm>
#include <charconv>

namespace catalogue {

void AppendFixed6(std::string& out, double value) {
    // Room for the largest double in fixed notation with six decimals.
    char digits[400];
    const auto result =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6);
    out.append(digits, result.ptr);
}

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Whether a decimal number that from_chars found out of range is too small
// rather than too large: the power of ten of its first significant digit is
// negative.
bool IsUnderflow(std::string_view number) {
    size_t at = 0;
    if (at < number.size() && (number[at] == '-' || number[at] == '+'))
        ++at;
    constexpr long kLimit = 1L << 40;
    long power = 0;
    bool significant = false;
    for (; at < number.size() && IsDigit(number[at]); ++at) {
        if (significant && power < kLimit)
            ++power;
        significant = significant || number[at] != '0';
    }
    if (at < number.size() && number[at] == '.') {
        for (++at; at < number.size() && IsDigit(number[at]); ++at) {
            if (!significant && power > -kLimit)
                --power;
            significant = significant || number[at] != '0';
        }
    }
    long exponent = 0;
    if (at < number.size() && (number[at] == 'e' || number[at] == 'E')) {
        ++at;
        const bool negative = at < number.size() && number[at] == '-';
        if (at < number.size() && (number[at] == '-' || number[at] == '+'))
            ++at;
        for (; at < number.size() && IsDigit(number[at]); ++at)
            exponent = std::min(exponent * 10 + (number[at] - '0'), kLimit);
        if (negative)
            exponent = -exponent;
    }
    return power + exponent < 0;
}

} // namespace

bool ParseNumber(std::string_view text, size_t& pos, double& value) {
    size_t at = SkipBlanks(text, pos);
    // from_chars takes no leading '+'; "%lf" does.
    if (at < text.size() && text[at] == '+' &&
        (at + 1 >= text.size() || (text[at + 1] != '+' && text[at + 1] != '-')))
        ++at;
    const char* first = text.data() + at;
    const auto result = std::from_chars(first, text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range &&
        IsUnderflow(std::string_view(first, static_cast<size_t>(result.ptr - first)))) {
        // "%lf" reads a number too small for a double as the nearest one.
        value = *first == '-' ? -0.0 : 0.0;
    } else if (result.ec != std::errc()) {
        return false;
    }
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
