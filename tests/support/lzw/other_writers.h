#pragma once

#include <cstdint>
#include <string>
#include <vector>

// LZW TIFF files as other programs write them: a varied set of generated
// pictures (flat areas with lines and labels, gradients with noise; grey,
// RGB, RGBA, palette and bitonal; widths 1 to 2000), written plain with
// libtiff and then compressed by `gdal_translate -co COMPRESS=LZW` (with and
// without PREDICTOR=2, strips of one row, of GDAL's own height, or tiles)
// and by `tiffcp -c lzw` and `-c lzw:2` (strips or tiles). With them come
// the stored strips and tiles and libtiff's own decode of each.
namespace lzwtest {

struct PlainPicture {
    std::string name;
    uint32_t width = 0, height = 0;
    uint16_t bitsPerSample = 8, samples = 1;
    uint16_t photometric = 1;  // PHOTOMETRIC_MINISBLACK
    std::vector<uint8_t> rows; // packed, (width * bits * samples + 7) / 8 bytes a row
};

// The generated pictures, the same on every call.
std::vector<PlainPicture> variedPictures();

struct WrittenFile {
    std::string what; // the picture and the command that wrote it
    std::string path;
};

// Why the writers cannot be used (a program missing), or empty when they can.
std::string otherWritersMissingReason();

// Writes every picture plain into `folder` and compresses each with several
// gdal_translate and tiffcp commands (run a few at a time). Throws
// std::runtime_error naming the command when one fails.
std::vector<WrittenFile> writeLzwFilesWithOtherWriters(const std::string& folder);

// One stored strip or tile of an LZW TIFF file.
struct StoredStrile {
    uint32_t index = 0;
    bool tile = false;
    uint32_t width = 0; // pixels in a row of the strip or tile
    uint32_t rows = 0;
    int bitsPerPixel = 0;
    bool predictor = false; // TIFF predictor 2
    std::vector<uint8_t> raw;
    std::vector<uint8_t> pixels; // as TIFFReadEncodedStrip or TIFFReadEncodedTile gives them
};

// Every strip or tile of an LZW file (contiguous samples). Throws
// std::runtime_error when libtiff cannot read the file or one of its striles.
std::vector<StoredStrile> libtiffStriles(const std::string& path);

// The whole image as libtiff decodes it, rows packed in the file's layout.
struct DecodedImage {
    uint32_t width = 0, height = 0;
    uint16_t bitsPerSample = 0, samples = 0, photometric = 0;
    bool tiled = false;
    std::vector<uint8_t> rows;
};
DecodedImage libtiffImage(const std::string& path);

} // namespace lzwtest
