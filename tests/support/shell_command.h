#pragma once

#include <initializer_list>
#include <string>

// Runs a shell command; its standard output goes to `output` when given.
// Answers the exit status (-1 when it could not run or did not exit).
int runCommand(const std::string& command, std::string* output = nullptr);

// True when every named program is on the PATH.
bool haveTools(std::initializer_list<const char*> programs);

// The text as one single-quoted shell word.
std::string shellQuoted(const std::string& text);
