/*
 * Streams a generated RGB image into a TIFF through libtiff one row at a time, so only one row is
 * held in memory whatever the side.
 */
#include "rgb_tiff.h"

#include <tiffio.h>

#include <vector>

namespace pwbench {

bool writeRgbTiff(const std::string& path, uint32_t side,
                  const std::function<void(uint32_t y, uint8_t* row)>& fillRow,
                  const RgbTiffStrips& strips) {
    // Above 3 GiB of pixels the file is opened as BigTIFF. Side 32768 gives exactly 3 << 30 bytes
    // and stays classic; side 32769 does not.
    TIFF* t = TIFFOpen(path.c_str(), uint64_t(side) * side * 3 > (3ull << 30) ? "w8" : "w");
    if (!t)
        return false;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, side);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, side);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, strips.compression);
    if (strips.predictor != 1)
        TIFFSetField(t, TIFFTAG_PREDICTOR, strips.predictor);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP,
                 strips.rowsPerStrip ? strips.rowsPerStrip : TIFFDefaultStripSize(t, 0));
    std::vector<uint8_t> row(size_t(side) * 3);
    bool ok = true;
    // A failed scanline stops the loop, but the file is still closed.
    for (uint32_t y = 0; ok && y < side; ++y) {
        fillRow(y, row.data());
        ok = TIFFWriteScanline(t, row.data(), y, 0) == 1;
    }
    TIFFClose(t);
    return ok;
}

} // namespace pwbench
