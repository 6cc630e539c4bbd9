#pragma once

#include "lzw_code_packer.h"

#include <cstdint>
#include <vector>

// A plain LZW encoder for the tests, written from the format description: a
// string table in a std::map, CLEAR first and whenever the table reaches
// code 4094, END last; no other clears. With early change the width grows
// one code sooner (TIFF); without it one code later (old-style TIFF, PDF
// with EarlyChange 0).
namespace lzwtest {

struct ReferenceLzwOptions {
    BitOrder order = BitOrder::MsbFirst;
    bool earlyChange = true;
};

std::vector<Code> referenceLzwCodes(const std::vector<uint8_t>& data,
                                    const ReferenceLzwOptions& options);
std::vector<uint8_t> referenceLzwEncode(const std::vector<uint8_t>& data,
                                        const ReferenceLzwOptions& options);

} // namespace lzwtest
