#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace pwbench {

// How the strips of an RGB TIFF are coded: uncompressed 64-row strips by
// default; rowsPerStrip 0 takes libtiff's default strip size.
struct RgbTiffStrips {
    uint16_t compression = 1; // COMPRESSION_NONE
    uint16_t predictor = 1;   // none
    uint32_t rowsPerStrip = 64;
};

// Writes a side x side 8-bit RGB TIFF in such strips (BigTIFF once the
// pixels pass 3 GiB); fillRow(y, row) gives the side * 3 bytes of each row.
// False when the file cannot be written.
bool writeRgbTiff(const std::string& path, uint32_t side,
                  const std::function<void(uint32_t y, uint8_t* row)>& fillRow,
                  const RgbTiffStrips& strips = {});

} // namespace pwbench
