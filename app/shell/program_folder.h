#pragma once

#include <string>

namespace raster {

// The folder of the running executable, whatever the working folder is.
std::string programFolder();

} // namespace raster
