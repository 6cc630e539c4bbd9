/*
 * Takes the seed folder from the command line, creating it with its parents, and writes each seed
 * there as a file. A wrong argument count exits with 2 and a failed write exits with 1.
 */
#include "seed_folder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace pwfuzz {

SeedFolder::SeedFolder(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argc > 0 ? argv[0] : "seeds");
        std::exit(2);
    }
    path_ = argv[1];
    std::filesystem::create_directories(path_);
}

void SeedFolder::write(const std::string& name, std::string_view bytes) const {
    const std::string path = path_ + "/" + name;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    // fclose is reached only when fopen and fwrite both succeed.
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
        std::fclose(out) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

void SeedFolder::write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace pwfuzz
