#pragma once

#include <string>

namespace pw {

// The folder of the running executable, whatever the working folder is;
// empty when it cannot be found.
std::string executableFolder();

} // namespace pw
