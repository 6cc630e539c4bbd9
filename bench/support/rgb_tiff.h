#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace pwbench {

// Writes a side x side 8-bit RGB TIFF in uncompressed 64-row strips (BigTIFF
// once the pixels pass 3 GiB); fillRow(y, row) gives the side * 3 bytes of
// each row. False when the file cannot be written.
bool writeRgbTiff(const std::string& path, uint32_t side,
                  const std::function<void(uint32_t y, uint8_t* row)>& fillRow);

} // namespace pwbench
