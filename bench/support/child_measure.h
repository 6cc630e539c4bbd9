#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pwbench {

// Wall time and peak resident size of work done in a child process.
struct ChildMeasure {
    bool ok = false; // the child ran and exited with status 0
    double seconds = 0;
    long peakKb = 0;
};

// Runs work in a forked child, which exits with 0 when work answers true.
ChildMeasure measureInChild(const std::function<bool()>& work);

// Runs a program found on the PATH in a child, its standard output (and,
// with hideErrors, its standard error) sent to /dev/null.
ChildMeasure measureProgram(std::vector<std::string> args, bool hideErrors);

// Prints "  what  seconds  peak RSS" of a measure, or that it failed.
void printMeasure(const char* what, const ChildMeasure& m);

} // namespace pwbench
