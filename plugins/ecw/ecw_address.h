#pragma once

#include <string>
#include <string_view>

namespace ecw {

// Longest first line of an address file, line feed excluded.
inline constexpr size_t kMaxAddressLine = 2047;

// The address an address file holds: its first line (at most
// kMaxAddressLine bytes), without surrounding blanks, line feed and
// carriage return, when that starts with "ecwp://" and holds no control
// characters; empty for any other content.
std::string addressIn(std::string_view head);

// What a view is opened on for the file at path: the address that the file
// holds, or else the path itself. An unreadable file gives its path.
std::string viewPathFor(const std::string& path);

} // namespace ecw
