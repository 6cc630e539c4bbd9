#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pw::ui {

struct NameFilter {
    std::string description;
    std::vector<std::string> patterns; // "*.TIF"; matched without regard to case
};

// Splits "desc|pat;pat|desc|pat||" into its filters. Patterns are separated
// by ';' and blanks; empty ones are dropped. A trailing description without
// patterns is dropped.
std::vector<NameFilter> parseFilter(std::string_view filter);

// Whether a file name matches one of the filter's patterns: '*' stands for
// any run of bytes, '?' for one byte, letters match without regard to ASCII
// case, and every other byte stands for itself.
bool matchesFilter(std::string_view name, const NameFilter& filter);

// Whether a typed name is a pattern: it holds '*' or '?'.
bool isPattern(std::string_view name);

// A typed pattern ("*.tif", "*.tif;*.png": only ';' separates them, as names
// may hold blanks) as a filter, described by itself.
NameFilter patternFilter(std::string_view typed);

// "*.ric" -> "ric"; "ric" stays; "*.*" and "*" give "".
std::string suffixFromDefaultExtension(std::string_view defaultExtension);

} // namespace pw::ui
