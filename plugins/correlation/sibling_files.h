#pragma once

#include <optional>
#include <string>

// Companion files named after an image: the image's folder and base name
// with another extension. A companion is found as named first, then with
// the other letter case of its extension (".tfw", ".TFW"), by the rule of
// pw::siblingNames.
namespace correlation {

bool isRegularFile(const std::string& path);

// The existing companion, as named or in the other case; empty when neither
// exists. For an image path that is a symbolic link, the companion beside
// the file it names comes first, then one beside the link.
std::string existingCompanion(const std::string& imagePath, const std::string& extension);

// The companion to write: the variant that exists, else the one as named,
// beside the file that the image path names once symbolic links are
// followed; empty for an empty image path.
std::string companionForWriting(const std::string& imagePath, const std::string& extension);

// The whole contents of a regular file of at most maxBytes bytes; nothing
// when it cannot be read or is larger.
inline constexpr size_t kMaxCompanionBytes = 1048576;
std::optional<std::string> readSmallFile(const std::string& path,
                                         size_t maxBytes = kMaxCompanionBytes);

} // namespace correlation
