#include "file_filter.h"

namespace pw::ui {
namespace {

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

} // namespace

std::vector<NameFilter> parseFilter(std::string_view filter) {
    std::vector<NameFilter> filters;
    const auto fields = split(filter, "|");
    for (size_t i = 0; i + 1 < fields.size(); i += 2) {
        if (fields[i].empty() && fields[i + 1].empty()) {
            break; // the closing "||"
        }
        NameFilter entry;
        entry.description = std::string(fields[i]);
        for (std::string_view pattern : split(fields[i + 1], "; \t")) {
            if (!pattern.empty()) {
                entry.patterns.emplace_back(pattern);
            }
        }
        if (!entry.patterns.empty()) {
            filters.push_back(std::move(entry));
        }
    }
    return filters;
}

std::string toQtFilter(const NameFilter& filter) {
    std::string text = filter.description + " (";
    for (size_t i = 0; i < filter.patterns.size(); ++i) {
        if (i > 0) {
            text += ' ';
        }
        text += filter.patterns[i];
    }
    return text + ")";
}

std::string suffixFromDefaultExtension(std::string_view defaultExtension) {
    std::string_view suffix = defaultExtension;
    if (suffix.starts_with("*")) {
        suffix.remove_prefix(1);
    }
    if (suffix.starts_with(".")) {
        suffix.remove_prefix(1);
    }
    if (suffix.find_first_of("*?") != std::string_view::npos) {
        return {};
    }
    return std::string(suffix);
}

} // namespace pw::ui
