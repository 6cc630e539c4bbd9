#pragma once

#include <string>
#include <string_view>

// A fresh folder under the system's temporary folder, removed with
// everything in it when the object goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    // The path of name inside the folder.
    std::string at(std::string_view name) const;
    // Writes bytes to name inside the folder (folders above it made) and
    // returns its path.
    std::string write(std::string_view name, std::string_view bytes) const;
    // Number of entries directly inside the folder.
    size_t entryCount() const;

private:
    std::string path_;
};

// The whole contents of a file; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);
