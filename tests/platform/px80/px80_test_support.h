#pragma once

#include "px80.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// A fresh folder for one test, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path(const std::string& name) const { return (root_ / name).string(); }
    const std::filesystem::path& root() const { return root_; }
    // Names of the files in the folder.
    std::vector<std::string> names() const;

private:
    std::filesystem::path root_;
};

// The library entered with a given plug-in folder, left at the end.
class PxSession {
public:
    explicit PxSession(const std::string& moduleFolder, int memoryKilobytes = 0x800000);
    ~PxSession();
    PxSession(const PxSession&) = delete;
    PxSession& operator=(const PxSession&) = delete;
};

// Every row of a filter, rowBytes each.
std::vector<uint8_t> readAllRows(const Pxf& filter);

std::string fileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const std::string& bytes);

// True when a program is on PATH.
bool haveProgram(const char* name);
// Runs a shell command; its exit status.
int run(const std::string& command);
// Output of a shell command.
std::string runOutput(const std::string& command);
