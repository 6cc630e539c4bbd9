#pragma once

#include <string>
#include <unordered_map>
#include <vector>

// One listing of a folder, for a run that writes many files into it: the
// files that share an output's siblings (pw::filesSharingSiblings) are
// found in it rather than by listing the folder for every output. The run
// adds the files it writes as it writes them; a listed name whose file has
// gone (or is no regular file) is left out of the answers, as a new listing
// would leave it out.
class FolderNameIndex {
public:
    // Lists the folder once; a folder that cannot be read lists nothing.
    explicit FolderNameIndex(std::string_view folder);

    // pw::filesSharingSiblings(path): from the listing for a path in the
    // folder, from a listing of its own for a path elsewhere.
    std::vector<std::string> FilesSharingSiblings(const std::string& path) const;

    // A file now at path; nothing for a path in another folder.
    void Add(const std::string& path);

private:
    // The name in the folder of a path in it, else empty.
    std::string NameInFolder(const std::string& path) const;

    std::string prefix_; // the folder with its final '/'
    // The names listed, by a key that any two names sharing siblings have
    // in common: the name before its extension, in lower case.
    std::unordered_map<std::string, std::vector<std::string>> groups_;
};
