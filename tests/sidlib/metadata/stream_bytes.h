#pragma once

#include <cstdint>
#include <string>

namespace Quillmark::test {

// Bytes written as hexadecimal pairs ("05 00 00 00 03") and back.
std::string hexOf(const std::string& bytes);
std::string bytesOf(const std::string& hex);

} // namespace Quillmark::test
