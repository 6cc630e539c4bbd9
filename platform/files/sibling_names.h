#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Files named after an image: the image's folder and name up to its last
// '.', with an extension of their own (".tfw" beside "x.tif"). The rules,
// which the readers and the writers share:
// - Siblings are looked for and named beside the path as given, never
//   beside the file a symbolic link names: a reader that is handed the link
//   looks there, and a catalogue stores that path.
// - A sibling's name is matched without regard to ASCII letter case, the
//   image's part too ("X.Tfw" is a sibling of "x.tif"). Where several names
//   match, the first the folder lists is the sibling. A folder that cannot
//   be listed, or that holds more than kMostNamesListedForSiblings names
//   (GDAL's readers do not list such a folder), is asked for the image's
//   name with the extension in lower case, then in upper case.
// - Files whose names before the extension are the same, letter case
//   aside, share their siblings ("x.tif", "X.tiff" and "x").
// - Two names are one file only when they reach the same inode (a
//   case-blind file system gives a file under every case of its name).
namespace pw {

// The path without the extension of its last component (from its last '.'
// on); a '.' in a folder name is no extension.
std::string withoutExtension(std::string_view path);
// The extension of the last component, '.' included; empty when it has none.
std::string_view extensionOf(std::string_view path);

// True when the file name `candidate` is the sibling with `extension` of
// the file named `name`.
bool isSiblingName(std::string_view name, std::string_view candidate, std::string_view extension);

// True when the two file names differ and share their siblings.
bool shareSiblings(std::string_view name, std::string_view otherName);

// Folders of more names are not listed to find siblings.
inline constexpr size_t kMostNamesListedForSiblings = 1000;

// While one lives, the lookups of the thread list each folder once, the
// first time, and take its later answers from that listing: for the lookups beside one image that a
// read makes (its world, TAB, resource and header files), between which this program writes
// nothing. Scopes nest; the outermost one ends the listings.
class SiblingListingScope {
public:
    SiblingListingScope();
    ~SiblingListingScope();
    SiblingListingScope(const SiblingListingScope&) = delete;
    SiblingListingScope& operator=(const SiblingListingScope&) = delete;

private:
    bool outermost_;
};

// The existing siblings of path with extension (regular files, or links to
// them), in the order the folder lists them; for several extensions, those
// of the first, then those of the next, from one listing.
std::vector<std::string> existingSiblings(const std::string& path, std::string_view extension);
std::vector<std::string> existingSiblings(const std::string& path,
                                          const std::vector<std::string>& extensions);
// The sibling a reader takes: the first of existingSiblings; empty when
// there is none.
std::string existingSibling(const std::string& path, std::string_view extension);

// The extensions of an image's world file in the order they are looked
// for: the format's own (`formatExtension`, such as ".tfw"), the image's
// extension followed by "w" (".tifw"), then `lastExtension` (".wld"), each
// once.
std::vector<std::string> worldFileExtensions(std::string_view path,
                                             std::string_view formatExtension,
                                             std::string_view lastExtension);

// The other files beside path (regular files, links to them too) that
// share path's siblings. Nothing when the folder cannot be read.
std::vector<std::string> filesSharingSiblings(const std::string& path);

// True when path names a regular file (a link to one too).
bool isRegularFile(const std::string& path);

// True when both paths name one existing file (device and inode).
bool isSameFile(const std::string& a, const std::string& b);

} // namespace pw
