#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Where a seed writer puts the inputs it makes: the folder named by its one
// argument (created when missing).
namespace pwfuzz {

class SeedFolder {
public:
    // Exits with a usage message unless exactly one folder is named.
    SeedFolder(int argc, char** argv);
    void write(const std::string& name, std::string_view bytes) const;
    void write(const std::string& name, const std::vector<uint8_t>& bytes) const;

private:
    std::string path_;
};

} // namespace pwfuzz
