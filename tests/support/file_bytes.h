#pragma once

#include <string>
#include <string_view>

// The whole contents of a file; empty when it cannot be read.
std::string readFileBytes(const std::string& path);
// Replaces the file's contents with bytes (no safe write: test fixtures).
void writeFileBytes(const std::string& path, std::string_view bytes);
