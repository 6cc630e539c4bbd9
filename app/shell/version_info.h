#pragma once

#include <string>

namespace raster {

// One string value of the program's version information ("ProductVersion",
// "FileVersion", "ProductName"). 1 and out set when the key is known, else 0.
int GetVersionString(const std::string& key, std::string& out);

// The version as the about box shows it: every ',' becomes '.'.
std::string aboutVersionText(std::string version);

// The last year of the rights notice: the year the program was built.
const char* noticeYear();

} // namespace raster
