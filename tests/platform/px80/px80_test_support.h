#pragma once

#include "file_bytes.h"
#include "px80.h"
#include "shell_command.h"
#include "temp_folder.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

// The library entered with a given plug-in folder, left at the end.
class PxSession {
public:
    explicit PxSession(const std::string& moduleFolder, int memoryKilobytes = 0x800000);
    ~PxSession();
    PxSession(const PxSession&) = delete;
    PxSession& operator=(const PxSession&) = delete;
};

// The library entered with a folder holding links to the given product
// modules.
class ProductModules {
public:
    explicit ProductModules(std::initializer_list<const char*> names,
                            int memoryKilobytes = 0x800000);

private:
    TempFolder folder_{"pwmodules"};
    std::optional<PxSession> session_;
};

// Every row of a filter, rowBytes each.
std::vector<uint8_t> readAllRows(const Pxf& filter);
