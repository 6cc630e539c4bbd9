/*
 * Runs shell commands through popen and builds single-quoted words for them.
 */
#include "shell_command.h"

#include <cstdio>
#include <sys/wait.h>

int runCommand(const std::string& command, std::string* output) {
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[4096];
    size_t n;
    // Output is read to the end even when unwanted, so the command never blocks on a full pipe.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        if (output)
            output->append(buffer, n);
    }
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool haveTools(std::initializer_list<const char*> programs) {
    for (const char* program : programs) {
        if (runCommand(std::string("command -v ") + program + " >/dev/null 2>&1") != 0)
            return false;
    }
    return true;
}

std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}
