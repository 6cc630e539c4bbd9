/*
 * Parses filter strings into NameFilter lists and matches file names against them. split() cuts
 * text at any separator byte, patternsOf() keeps the non-empty pieces, and matchesFilter() tries
 * each pattern with a glob matcher that ignores ASCII case.
 */
#include "file_filter.h"

#include "ascii_case.h"

namespace pw::ui {
namespace {

// Keeps empty pieces: "a||b" split at "|" gives "a", "" and "b", and an empty text gives one empty
// piece.
std::vector<std::string_view> split(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find_first_of(separators, start);
        const size_t stop = end == std::string_view::npos ? text.size() : end;
        parts.push_back(text.substr(start, stop - start));
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return parts;
}

// Glob matching with one remembered star: on a mismatch the last '*' takes
// one more byte.
bool matchesPattern(std::string_view name, std::string_view pattern) {
    size_t n = 0;
    size_t p = 0;
    size_t star = std::string_view::npos;
    size_t starName = 0;
    // "*.txt" against "a.txt": the star first takes nothing, '.' fails against 'a', so the star
    // takes "a" and the rest matches.
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            starName = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || asciiLower(pattern[p]) == asciiLower(name[n]))) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest, so "a*" matches "a".
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

std::vector<std::string> patternsOf(std::string_view text, std::string_view separators) {
    std::vector<std::string> patterns;
    for (std::string_view pattern : split(text, separators)) {
        if (!pattern.empty()) {
            patterns.emplace_back(pattern);
        }
    }
    return patterns;
}

} // namespace

std::vector<NameFilter> parseFilter(std::string_view filter) {
    std::vector<NameFilter> filters;
    const auto fields = split(filter, "|");
    // Fields pair up as description and patterns; an odd last field is left out by the loop bound.
    for (size_t i = 0; i + 1 < fields.size(); i += 2) {
        if (fields[i].empty() && fields[i + 1].empty()) {
            break; // the closing "||"
        }
        NameFilter entry{std::string(fields[i]), patternsOf(fields[i + 1], "; \t")};
        // A pair whose pattern field holds only separators is dropped.
        if (!entry.patterns.empty()) {
            filters.push_back(std::move(entry));
        }
    }
    return filters;
}

bool matchesFilter(std::string_view name, const NameFilter& filter) {
    for (const std::string& pattern : filter.patterns) {
        if (matchesPattern(name, pattern)) {
            return true;
        }
    }
    return false;
}

bool isPattern(std::string_view name) {
    return name.find_first_of("*?") != std::string_view::npos;
}

NameFilter patternFilter(std::string_view typed) {
    return {std::string(typed), patternsOf(typed, ";")};
}

std::string suffixFromDefaultExtension(std::string_view defaultExtension) {
    std::string_view suffix = defaultExtension;
    // Strips one leading '*', then one '.', so ".ric" also gives "ric"; anything still holding '*'
    // or '?' gives "".
    if (suffix.starts_with("*")) {
        suffix.remove_prefix(1);
    }
    if (suffix.starts_with(".")) {
        suffix.remove_prefix(1);
    }
    if (isPattern(suffix)) {
        return {};
    }
    return std::string(suffix);
}

} // namespace pw::ui
