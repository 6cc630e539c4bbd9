#pragma once

#include <cstdint>
#include <string>
#include <vector>

// PNG, JPEG and BMP files written for tests: PNG and JPEG with libpng and
// libjpeg directly, BMP byte by byte from the format's layout.

struct PngSpec {
    uint32_t width = 0, height = 0;
    int colorType = 0; // PNG_COLOR_TYPE_*
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<uint8_t> palette;      // RGB triplets
    std::vector<uint8_t> transparency; // tRNS alphas of the first entries
};
// rows: packed as PNG stores them, (width x channels x bitDepth + 7) / 8 each.
bool writeTestPng(const std::string& path, const PngSpec& spec, const std::vector<uint8_t>& rows);

// Decodes a JPEG file with libjpeg: components 1 or 3, rows interleaved.
bool writeTestJpeg(const std::string& path, uint32_t width, uint32_t height, int components,
                   const std::vector<uint8_t>& rows, int quality);
bool readTestJpeg(const std::string& path, uint32_t& width, uint32_t& height, int& components,
                  std::vector<uint8_t>& rows);

struct BmpSpec {
    int32_t width = 0, height = 0; // negative height: rows stored top-down
    uint16_t bitCount = 24;        // 1, 4, 8, 24 or 32
    std::vector<uint8_t> palette;  // RGB triplets, for up to 8 bits
};
// rows: top row first, packed at bitCount (BGR order for 24/32 bits), no
// padding; the writer pads to four bytes and orders rows as the sign asks.
std::string testBmpBytes(const BmpSpec& spec, const std::vector<uint8_t>& rows);
