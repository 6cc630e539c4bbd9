#pragma once

#include <optional>
#include <string>

// Companion files named after an image: the image's folder and base name
// with another extension, found and named beside the image path as given
// (links are not followed), in any letter case, by the rules of
// sibling_names.h.
namespace correlation {

// The existing companion the image has (pw::existingSibling); empty when
// there is none.
std::string existingCompanion(const std::string& imagePath, const std::string& extension);

// The companion to write: the one that exists, in its letter case, else
// the one as named; empty for an empty image path.
std::string companionForWriting(const std::string& imagePath, const std::string& extension);

// The whole contents of a regular file of at most maxBytes bytes; nothing
// when it cannot be read or is larger.
inline constexpr size_t kMaxCompanionBytes = 1048576;
std::optional<std::string> readSmallFile(const std::string& path,
                                         size_t maxBytes = kMaxCompanionBytes);

} // namespace correlation
