/*
 * Test helpers. PxSession enters the library with a module folder and a memory budget, and on
 * destruction leaves it and resets both. readAllRows reads every row of a filter into one buffer
 * and gives an empty buffer when the read fails.
 */
#include "px80_test_support.h"

#include "loaded_module.h"

#include <filesystem>

PxSession::PxSession(const std::string& moduleFolder, int memoryKilobytes) {
    pxSetModuleFolder(moduleFolder);
    pxEnter(memoryKilobytes, 0, 1);
}

PxSession::~PxSession() {
    if (pxRep)
        pxRep->leave();
    pxSetModuleFolder("");
    // 0x800000 kilobytes, the header's default, times 1024 needs more than 32 bits, hence the
    // uint64_t.
    pxSetMemoryBudget(uint64_t{0x800000} * 1024);
}

std::vector<uint8_t> readAllRows(const Pxf& filter) {
    const PxFormat& f = filter.format();
    std::vector<uint8_t> rows(f.rowBytes() * uint64_t(f.size.height));
    if (!rows.empty() && !filter.rep()->readRows(0, f.size.height, rows.data()))
        return {};
    return rows;
}

ProductModules::ProductModules(std::initializer_list<const char*> names, int memoryKilobytes) {
    for (const char* name : names)
        std::filesystem::create_symlink(productModulePath(name),
                                        folder_.path(std::string(name) + ".so"));
    session_.emplace(folder_.path(), memoryKilobytes);
}
