#pragma once

#include <cstdint>
#include <string>

namespace pwbench {

// What an opj_decompress run spends besides decoding, measured here: its
// start-up (a whole run on a 64 x 64 file) and the writing of its output
// (the same number of bytes written to a file in this folder).
struct OpjOverhead {
    bool ok = false;
    double startUp = 0;
    double writing = 0;
    uint64_t outputBytes = 0;
};

// Medians of a few runs; not ok when opj_compress or opj_decompress fails.
OpjOverhead measureOpjOverhead(const std::string& folder, uint64_t outputBytes);

// Prints the overhead on one line.
void printOpjOverhead(const OpjOverhead& overhead);

} // namespace pwbench
