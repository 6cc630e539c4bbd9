#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A fuzz input made of several parts (an image and its companion files, or
// a selector and a stream) joined by a fixed separator, so that mutations
// of one part keep the others where they are.
namespace pwfuzz {

inline constexpr std::string_view kPartSeparator = "\n#-PART-#\n";

// The parts of an input; always at least `count` (missing ones empty), the
// last one holding whatever follows the (count - 1)th separator.
std::vector<std::string_view> splitParts(const uint8_t* data, size_t size, size_t count);

std::string joinParts(const std::vector<std::string>& parts);

} // namespace pwfuzz
