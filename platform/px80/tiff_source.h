#pragma once

#include "image_source.h"

#include <memory>
#include <string>

// A TIFF file read through libtiff: strips and tiles; uncompressed,
// PackBits, CCITT RLE/G3/G4, Deflate, JPEG, and LZW through the loaded
// codec modules. One-bit data of either photometric, 8-bit grey, palette
// of 1, 2, 4 or 8 bits, RGB and RGB with one extra sample. Anything else
// (16-bit or float samples, CMYK, planar data) does not open.
std::shared_ptr<ImageSource> openTiffSource(const std::string& path);

// Encoding names of TIFF compression codes, and back (0 when unknown).
const char* tiffEncodingName(int compression, bool predictor);
