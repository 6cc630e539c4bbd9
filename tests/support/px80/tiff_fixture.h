#pragma once

#include <cstdint>
#include <string>
#include <tiffio.h>
#include <vector>

// TIFF files written and read with libtiff directly, for tests.
struct TiffSpec {
    uint32_t width = 0, height = 0;
    uint16_t bitsPerSample = 8, samplesPerPixel = 1;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t predictor = 1;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    uint32_t tileWidth = 0, tileLength = 0; // 0: strips
    uint32_t rowsPerStrip = 0;              // 0: one strip
    std::vector<uint16_t> extraSamples;
    uint16_t orientation = 0; // 0: no tag
};

// Bytes of one row in the file's layout (samples packed at bitsPerSample).
uint64_t tiffRowBytes(const TiffSpec& spec);

// A deterministic pattern of rows in the file's layout.
std::vector<uint8_t> patternRows(const TiffSpec& spec, unsigned seed);

// Writes rows (tiffRowBytes each); a palette image gets a colour map whose
// entry i is (i, 255 - i, i / 2) in 8 bits. False on any libtiff failure.
bool writeTestTiff(const std::string& path, const TiffSpec& spec, const std::vector<uint8_t>& rows);

// What libtiff reads back from a file.
struct TiffFacts {
    bool tiled = false;
    uint32_t width = 0, height = 0, tileWidth = 0, tileLength = 0;
    uint16_t compression = 0, bitsPerSample = 0, samplesPerPixel = 0, photometric = 0;
    uint16_t orientation = 0;
    std::vector<uint16_t> extraSamples;
    std::vector<uint8_t> rows; // decoded, tiffRowBytes each
};
bool readTestTiff(const std::string& path, TiffFacts& facts);

// Overwrites count bytes of the file's first strip or tile with `value`,
// from `at` bytes into it: damage that a decoder meets part way. False when
// the strip is shorter or the file cannot be changed.
bool damageStripBytes(const std::string& path, uint64_t at, uint64_t count, uint8_t value = 0);

// The palette colour writeTestTiff stores for entry i.
void testPaletteColour(unsigned i, uint8_t rgb[3]);
