#pragma once

#include <string>
#include <string_view>

// A private folder for the files one fuzzer process writes, in memory where
// the machine has /dev/shm; removed with everything in it at exit.
namespace pwfuzz {

class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(std::string_view name) const;
    // Writes the bytes as the file `name`, or removes that file for an empty
    // view when `keepEmpty` is false. Answers the file's path.
    std::string put(std::string_view name, std::string_view bytes, bool keepEmpty = false) const;
    void remove(std::string_view name) const;

private:
    std::string path_;
};

} // namespace pwfuzz
