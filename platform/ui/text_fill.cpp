/*
 * Fills templates in one left-to-right pass, copying argument text straight to the output so that
 * it is never scanned again. fillPlaceholders uses numbered "%1" to "%9"; fillSequential uses "%s"
 * in order with "%%" escaping. formatString applies the numbered form to a string table entry.
 */
#include "text_fill.h"

#include "string_table.h"

namespace pw::ui {

std::string fillPlaceholders(std::string_view pattern,
                             std::initializer_list<std::string_view> args) {
    std::string out;
    out.reserve(pattern.size());
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        // Only one digit is read, so "%10" with one argument gives that argument and then '0'. "%2
        // of %1" with {"a", "b"} gives "b of a".
        if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            const size_t n = static_cast<size_t>(pattern[i + 1] - '1');
            if (n < args.size()) {
                out += *(args.begin() + n);
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

std::string fillSequential(std::string_view pattern, std::initializer_list<std::string_view> args) {
    std::string out;
    auto next = args.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        // A '%' at the end, or before any other character, is copied as it stands.
        if (pattern[i] == '%' && i + 1 < pattern.size()) {
            if (pattern[i + 1] == 's') {
                if (next != args.end()) {
                    out += *next++;
                }
                ++i;
                continue;
            }
            if (pattern[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

// A missing id gives an empty result.
std::string formatString(int id, std::initializer_list<std::string_view> args) {
    return fillPlaceholders(loadString(id), args);
}

} // namespace pw::ui
