#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// qpdf as a second, independent LZW decoder: an LZWDecode stream in a small
// PDF written here, expanded by `qpdf --filtered-stream-data`.
namespace lzwtest {

// Why qpdf cannot be used, or empty when it can.
std::string qpdfMissingReason();

// The decoded stream, or nullopt when qpdf reports an error.
std::optional<std::vector<uint8_t>> qpdfDecodeLzw(const std::vector<uint8_t>& encoded,
                                                  bool earlyChange);

} // namespace lzwtest
