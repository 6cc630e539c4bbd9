#pragma once

#include <cstdint>
#include <string>

// A fresh folder under the system's temporary folder, removed with
// everything in it when the object goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Writes bytes to the named file and answers its path.
    std::string write(const std::string& name, const std::string& bytes) const;
    // The whole content of a file ("" when it cannot be read).
    static std::string contents(const std::string& path);
    // Bytes 0, 1, 2, ... 255, 0, 1, ... of the given length.
    static std::string counting(size_t length, uint8_t first = 0);

private:
    std::string path_;
};
