#pragma once

#include <set>
#include <string>

// Names of the dynamic symbols a shared object defines, as `nm -D
// --defined-only` lists them. Throws std::runtime_error when nm fails.
std::set<std::string> definedDynamicSymbols(const std::string& modulePath);
