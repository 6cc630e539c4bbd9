#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace pw::ui {

// Replaces "%1" to "%9" by the matching argument in one pass over the
// template: text coming from an argument is never scanned again, so a path
// that contains "%1" stays as it is. A placeholder without an argument and
// every other '%' are kept.
std::string fillPlaceholders(std::string_view pattern,
                             std::initializer_list<std::string_view> args);

// Replaces each "%s" by the next argument, in order and in one pass; "%%"
// becomes '%'. A "%s" without an argument becomes empty.
std::string fillSequential(std::string_view pattern, std::initializer_list<std::string_view> args);

// The string table entry with its placeholders filled.
std::string formatString(int id, std::initializer_list<std::string_view> args);

} // namespace pw::ui
