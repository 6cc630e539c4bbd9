#pragma once

#include <string>
#include <string_view>

// ELF files for the checks a library passes before it is loaded, written
// from the ELF format's layout: a header of another class, and copies of a
// real library damaged in one place each.
namespace elftest {

// A 52-byte 32-bit little-endian ELF header of an i386 shared object
// without program headers.
std::string thirtyTwoBitHeader();

// The library's bytes with the header's machine field set to `machine`.
std::string withMachine(std::string library, unsigned machine);

// The library's bytes with its first program header's file range moved
// past the end of the file.
std::string withSegmentPastTheEnd(std::string library);

} // namespace elftest
