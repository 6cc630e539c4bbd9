#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace catalogue {

// Calls handle for each line of the file, without its line end (LF or
// CR LF), lines of any length; a last line without line end counts. A
// Ctrl-Z (0x1A) ends the text, as Windows text mode reads files; a UTF-8
// byte-order mark at the start of the file is not part of it. Stops
// when handle returns false. True when the whole file was read and every
// call returned true; false when the file cannot be opened or read.
bool ForEachLine(const std::string& path, const std::function<bool(std::string_view)>& handle);

} // namespace catalogue
