#include "module_symbols.h"

#include "shell_command.h"

#include <sstream>
#include <stdexcept>

std::set<std::string> definedDynamicSymbols(const std::string& modulePath) {
    std::string output;
    if (runCommand("nm -D --defined-only " + shellQuoted(modulePath) + " 2>/dev/null", &output) !=
        0)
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
