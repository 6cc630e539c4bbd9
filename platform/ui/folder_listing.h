#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pw::ui {

struct FolderEntry {
    std::string name; // the file system's bytes
    bool folder = false;
    bool hidden = false;       // the name starts with '.'
    std::uint64_t size = 0;    // bytes; 0 for folders
    std::int64_t modified = 0; // seconds since 1970, UTC
};

// Whether name a stands before name b where the file dialog lists them:
// runs of digits by their value (sheet_2 before sheet_10), other bytes
// without regard to ASCII case; names equal so compare by their bytes.
bool listedBefore(const std::string& a, const std::string& b);

// The entries of a folder as a file dialog shows them: folders (links to
// folders too) before files, each sorted by listedBefore; "." and ".." are
// left out. Empty when the folder cannot be read.
std::vector<FolderEntry> listFolder(const std::string& folder);

// Whether the path names a folder (following links).
bool isFolder(const std::string& path);

// The path of name inside folder, or name itself when it is absolute;
// "." and ".." resolved by name, one trailing '/' dropped.
std::string pathInFolder(const std::string& folder, const std::string& name);

// "~" and a leading "~/" stand for the home folder ($HOME, else the
// account's); any other text stays.
std::string withHomeFolder(const std::string& text);

} // namespace pw::ui
