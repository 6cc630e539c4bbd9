#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

// Files named after an image: the image's folder and name up to its last
// '.', with an extension of their own (".tfw" beside "x.tif"). A sibling is
// looked for as named first, then with the other letter case of its
// extension (".tfw", ".TFW"); so "x.tif", "x.tiff", "x.TIF" and "x" all
// have the same siblings.
namespace pw {

// The path without the extension of its last component (from its last '.'
// on); a '.' in a folder name is no extension.
std::string withoutExtension(std::string_view path);

// The extension in the other letter case: upper case when it has a lower
// case letter, else lower case.
std::string otherLetterCase(std::string_view extension);

// The names of the sibling with extension, in the order they are looked
// for: as named, then in the other letter case.
std::array<std::string, 2> siblingNames(std::string_view path, std::string_view extension);

// True when the file named other (a name without folder) shares the
// siblings of the file named name in the same folder: another name, equal
// to name up to their extensions.
bool sharesSiblings(std::string_view name, std::string_view other);

// The other files beside path (regular files, links to them too) whose
// names without extension equal path's: the files that share path's
// siblings (sharesSiblings). Nothing when the folder cannot be read.
std::vector<std::string> filesSharingSiblings(const std::string& path);

} // namespace pw
