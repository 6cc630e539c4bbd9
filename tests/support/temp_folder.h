#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A fresh folder in parent (the system's temporary folder when empty),
// removed with everything in it when the object goes. The prefix starts the
// folder's name, so that one left behind by a crash shows whose it was.
class TempFolder {
public:
    explicit TempFolder(std::string_view prefix = "pwtest", const std::string& parent = {});
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    // The path of name inside the folder.
    std::string path(std::string_view name) const;
    // Writes bytes to name inside the folder (folders above it made) and
    // answers its path.
    std::string write(std::string_view name, std::string_view bytes) const;
    // Names of the entries directly inside the folder (or inside its
    // folder `sub`), sorted.
    std::vector<std::string> names(std::string_view sub = {}) const;
    size_t entryCount() const;

private:
    std::string path_;
};

// Names of the entries directly inside folder, as stored (letter case
// kept), sorted.
std::vector<std::string> namesInFolder(const std::string& folder);
