#include "px80_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "px80test.XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

std::vector<std::string> TempDir::names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root_))
        names.push_back(entry.path().filename().string());
    return names;
}

PxSession::PxSession(const std::string& moduleFolder, int memoryKilobytes) {
    pxSetModuleFolder(moduleFolder);
    pxEnter(memoryKilobytes, 0, 1);
}

PxSession::~PxSession() {
    if (pxRep)
        pxRep->leave();
    pxSetModuleFolder("");
    pxSetMemoryBudget(uint64_t{0x800000} * 1024);
}

std::vector<uint8_t> readAllRows(const Pxf& filter) {
    const PxFormat& f = filter.format();
    std::vector<uint8_t> rows(f.rowBytes() * uint64_t(f.size.height));
    if (!rows.empty() && !filter.rep()->readRows(0, f.size.height, rows.data()))
        return {};
    return rows;
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

bool haveProgram(const char* name) {
    return run(std::string("command -v ") + name + " >/dev/null 2>&1") == 0;
}

int run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string runOutput(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    if (!pipe)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
        out.append(buffer, n);
    return out;
}
