/*
 * Writes test TIFF files with libtiff and reads them back into plain rows. patternRows makes rows
 * in the byte layout tiffRowBytes describes, and writeTestTiff stores them as strips, tiles or
 * separate planes as the TiffSpec asks. readTestTiff decodes a file into that same layout, so
 * tests can compare bytes. damageStripBytes edits the first strip's raw bytes only after libtiff
 * has closed the file.
 */
#include "tiff_fixture.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Lets unique_ptr close the TIFF on every return path, including the early false returns.
struct Closer {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using Tiff = std::unique_ptr<TIFF, Closer>;

} // namespace

uint64_t tiffRowBytes(const TiffSpec& s) {
    // Bits are rounded up to whole bytes: 10 pixels of 1 bit in 1 sample take (10 + 7) / 8 = 2
    // bytes.
    return (uint64_t(s.width) * s.bitsPerSample * s.samplesPerPixel + 7) / 8;
}

std::vector<uint8_t> patternRows(const TiffSpec& spec, unsigned seed) {
    const uint64_t rowBytes = tiffRowBytes(spec);
    std::vector<uint8_t> rows(rowBytes * spec.height);
    uint32_t state = seed * 2654435761u + 12345u;
    for (uint32_t y = 0; y < spec.height; ++y)
        for (uint64_t i = 0; i < rowBytes; ++i) {
            // Smooth parts (so codecs have runs to find) mixed with noise.
            state = state * 1103515245u + 12345u;
            const uint8_t smooth = uint8_t((i / 7 + y / 3) * 17);
            // Bands where (y / 8 + i / 16) % 3 is 0 take noise from the linear congruential state;
            // the rest take a ramp of byte index and row, so equal seeds give equal rows.
            rows[y * rowBytes + i] = (y / 8 + i / 16) % 3 == 0 ? uint8_t(state >> 16) : smooth;
        }
    // Unused bits at the end of packed rows are zero.
    const unsigned used =
        unsigned((uint64_t(spec.width) * spec.bitsPerSample * spec.samplesPerPixel) % 8);
    if (used)
        for (uint32_t y = 0; y < spec.height; ++y)
            rows[y * rowBytes + rowBytes - 1] &= uint8_t(0xFF00 >> used);
    return rows;
}

void testPaletteColour(unsigned i, uint8_t rgb[3]) {
    rgb[0] = uint8_t(i);
    rgb[1] = uint8_t(255 - i);
    rgb[2] = uint8_t(i / 2);
}

bool writeTestTiff(const std::string& path, const TiffSpec& s, const std::vector<uint8_t>& rows) {
    Tiff tif(TIFFOpen(path.c_str(), "w"));
    if (!tif)
        return false;
    TIFF* t = tif.get();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, s.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, s.height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, s.bitsPerSample);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, s.samplesPerPixel);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, s.photometric);
    TIFFSetField(t, TIFFTAG_COMPRESSION, s.compression);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, s.planar);
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, s.sampleFormat);
    // Predictor 1 means none, so the tag is written only for other values; likewise orientation 0
    // and an empty extra-samples list write no tag.
    if (s.predictor != 1)
        TIFFSetField(t, TIFFTAG_PREDICTOR, s.predictor);
    if (s.orientation)
        TIFFSetField(t, TIFFTAG_ORIENTATION, s.orientation);
    if (!s.extraSamples.empty())
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, uint16_t(s.extraSamples.size()),
                     s.extraSamples.data());
    std::vector<uint16_t> map;
    if (s.photometric == PHOTOMETRIC_PALETTE) {
        const unsigned n = 1u << s.bitsPerSample;
        map.resize(3 * n);
        for (unsigned i = 0; i < n; ++i) {
            uint8_t rgb[3];
            testPaletteColour(i, rgb);
            for (unsigned c = 0; c < 3; ++c)
                map[c * n + i] = uint16_t(rgb[c] * 257);
        }
        TIFFSetField(t, TIFFTAG_COLORMAP, &map[0], &map[n], &map[2 * n]);
    }
    const uint64_t rowBytes = tiffRowBytes(s);
    if (s.planar == PLANARCONFIG_SEPARATE) {
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, s.height);
        // Same bytes per plane; content does not matter for a refusal.
        for (uint16_t p = 0; p < s.samplesPerPixel; ++p)
            if (TIFFWriteEncodedStrip(t, TIFFComputeStrip(t, 0, p),
                                      const_cast<uint8_t*>(rows.data()),
                                      tmsize_t(rowBytes * s.height / s.samplesPerPixel)) < 0)
                return false;
        return TIFFWriteDirectory(t);
    }
    if (s.tileWidth) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, s.tileWidth);
        TIFFSetField(t, TIFFTAG_TILELENGTH, s.tileLength);
        const uint64_t tileRow = uint64_t(s.tileWidth) * s.bitsPerSample * s.samplesPerPixel / 8;
        std::vector<uint8_t> tile(tileRow * s.tileLength);
        for (uint32_t ty = 0; ty < s.height; ty += s.tileLength)
            for (uint32_t tx = 0; tx < s.width; tx += s.tileWidth) {
                // Zeroing each tile leaves the parts past the image's right or bottom edge as
                // zero.
                std::fill(tile.begin(), tile.end(), 0);
                const uint64_t at = uint64_t(tx) * s.bitsPerSample * s.samplesPerPixel / 8;
                // The last tile column may reach past the row: with 40 one-byte pixels and tiles
                // 16 wide, the tile at x 32 copies min(16, 40 - 32) = 8 bytes per row.
                const uint64_t n = std::min(tileRow, rowBytes - at);
                for (uint32_t r = 0; r < s.tileLength && ty + r < s.height; ++r)
                    std::memcpy(&tile[r * tileRow], &rows[(ty + r) * rowBytes + at], n);
                if (TIFFWriteEncodedTile(t, TIFFComputeTile(t, tx, ty, 0, 0), tile.data(),
                                         tmsize_t(tile.size())) < 0)
                    return false;
            }
        return TIFFWriteDirectory(t);
    }
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, s.rowsPerStrip ? s.rowsPerStrip : s.height);
    std::vector<uint8_t> row(rowBytes);
    for (uint32_t y = 0; y < s.height; ++y) {
        // rows is const while the scanline call takes a writable buffer, so each row goes through
        // a scratch copy.
        std::memcpy(row.data(), &rows[y * rowBytes], rowBytes);
        if (TIFFWriteScanline(t, row.data(), y, 0) != 1)
            return false;
    }
    return TIFFWriteDirectory(t);
}

bool readTestTiff(const std::string& path, TiffFacts& f) {
    Tiff tif(TIFFOpen(path.c_str(), "r"));
    if (!tif)
        return false;
    TIFF* t = tif.get();
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &f.width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &f.height);
    // Compression, bit depth and samples take libtiff's defaults when their tags are absent;
    // photometric and orientation keep whatever f held.
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &f.compression);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &f.bitsPerSample);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &f.samplesPerPixel);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &f.photometric);
    TIFFGetField(t, TIFFTAG_ORIENTATION, &f.orientation);
    uint16_t count = 0;
    uint16_t* kinds = nullptr;
    if (TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &count, &kinds))
        f.extraSamples.assign(kinds, kinds + count);
    f.tiled = TIFFIsTiled(t);
    TiffSpec spec;
    spec.width = f.width;
    spec.bitsPerSample = f.bitsPerSample;
    spec.samplesPerPixel = f.samplesPerPixel;
    const uint64_t rowBytes = tiffRowBytes(spec);
    f.rows.assign(rowBytes * f.height, 0);
    if (!f.tiled) {
        for (uint32_t y = 0; y < f.height; ++y)
            if (TIFFReadScanline(t, &f.rows[y * rowBytes], y, 0) != 1)
                return false;
        return true;
    }
    TIFFGetField(t, TIFFTAG_TILEWIDTH, &f.tileWidth);
    TIFFGetField(t, TIFFTAG_TILELENGTH, &f.tileLength);
    const uint64_t tileRow = uint64_t(f.tileWidth) * f.bitsPerSample * f.samplesPerPixel / 8;
    std::vector<uint8_t> tile(TIFFTileSize(t));
    // Reverses the tiled write: each tile is decoded whole, then its rows are copied into place,
    // clipped at the right and bottom edges.
    for (uint32_t ty = 0; ty < f.height; ty += f.tileLength)
        for (uint32_t tx = 0; tx < f.width; tx += f.tileWidth) {
            if (TIFFReadTile(t, tile.data(), tx, ty, 0, 0) < 0)
                return false;
            const uint64_t at = uint64_t(tx) * f.bitsPerSample * f.samplesPerPixel / 8;
            const uint64_t n = std::min(tileRow, rowBytes - at);
            for (uint32_t r = 0; r < f.tileLength && ty + r < f.height; ++r)
                std::memcpy(&f.rows[(ty + r) * rowBytes + at], &tile[r * tileRow], n);
        }
    return true;
}

bool damageStripBytes(const std::string& path, uint64_t at, uint64_t count, uint8_t value) {
    uint64_t offset = 0, length = 0;
    {
        // libtiff is opened only to learn the first strip's offset and size, and it is closed
        // before the file is edited directly.
        TIFF* t = TIFFOpen(path.c_str(), "r");
        if (!t)
            return false;
        offset = TIFFGetStrileOffset(t, 0);
        length = TIFFGetStrileByteCount(t, 0);
        TIFFClose(t);
    }
    // The damage must lie inside the strip: at 10 with count 5 needs a strip of at least 15 bytes.
    if (at + count > length)
        return false;
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    if (!file)
        return false;
    const std::vector<uint8_t> bytes(count, value);
    const bool written = std::fseek(file, long(offset + at), SEEK_SET) == 0 &&
                         std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The file is closed even when seeking or writing failed; success needs both the write and the
    // close.
    return std::fclose(file) == 0 && written;
}
