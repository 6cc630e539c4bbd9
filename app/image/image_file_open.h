#pragma once

#include "px80.h"

#include <string>
#include <string_view>

// True when the text after the path's last '.', upper-cased, is "ECW".
bool IsEcwPath(std::string_view path);

// A descriptor opened on the image for reading: with the format name "ECW"
// for an ECW path, else with the format found by the library. A null handle
// when the library cannot open it.
PxFileDesc OpenImageForReading(const std::string& path);

// True when the path names something that exists and is not a folder.
bool IsExistingFile(const std::string& path);
