#pragma once

#include <functional>
#include <string>
#include <vector>

// A write that replaces files, cut short at every step in turn: killed, or
// failed with EIO, at the first rename, the second, ..., and at the first
// flush, the second, ..., until a write gets through all of its steps.
struct SweptFile {
    std::string path;
    std::string oldBytes;
    std::string newBytes;
};

// Runs each cut-short write in a child, after prepare() there (the file
// system's refusals, for one). After each, every file must hold its old or
// its new bytes, never nothing; a failed write must say so and leave all
// old or (when only the last flush of the folder failed) all new; and a
// write that follows must replace them all and leave the folder holding
// what it held before. write(true) writes the new bytes, write(false)
// other ones.
void sweepStepFaults(const std::string& folder, const std::vector<SweptFile>& files,
                     const std::function<void()>& prepare,
                     const std::function<bool(bool newBytes)>& write);
