#include "module_symbols.h"

#include <cstdio>
#include <memory>
#include <sstream>
#include <stdexcept>

std::set<std::string> definedDynamicSymbols(const std::string& modulePath) {
    const std::string command = "nm -D --defined-only '" + modulePath + "' 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        throw std::runtime_error("cannot run nm");
    std::string output;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
        output.append(buffer, n);
    if (pclose(pipe.release()) != 0)
        throw std::runtime_error("nm failed on " + modulePath);

    // Lines: "<address> <type> <name>"; the name may carry a version suffix.
    std::set<std::string> names;
    std::istringstream lines(output);
    std::string address, type, name;
    while (lines >> address >> type >> name) {
        if (type == "A")
            continue; // version node, not a symbol of the code
        names.insert(name.substr(0, name.find('@')));
    }
    return names;
}
