// Files whose headers claim far more pixels than their data can hold (or
// than the memory budget allows): they fail to open or to read, without
// taking memory for what they claim. Every operator new of this program is
// counted (the library's own buffers; libtiff's allocations go through
// malloc).

#include "allocation_counter.h"
#include "px80_test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <string>
#include <sys/resource.h>
#include <tiffio.h>
#include <vector>

namespace {

// A little-endian classic TIFF with one directory of (tag, type, value)
// entries, each with one value in the entry, then 16 bytes of data at the
// offset kDataAt.
constexpr uint32_t kShort = 3, kLong = 4, kDataAt = 'D';

std::string handMadeTiff(const std::vector<std::array<uint32_t, 3>>& entries) {
    std::string out("II*\0\x08\0\0\0", 8);
    const auto put = [&](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out += char((value >> (8 * i)) & 0xFF);
    };
    put(uint32_t(entries.size()), 2);
    const uint32_t dataAt = 8 + 2 + 12 * uint32_t(entries.size()) + 4;
    for (const auto& [tag, type, value] : entries) {
        put(tag, 2);
        put(type, 2);
        put(1, 4);
        put(value == kDataAt ? dataAt : value, 4);
    }
    put(0, 4);
    return out + std::string(16, '\x11');
}

std::string oneTileTiff(uint32_t side, uint32_t compression) {
    return handMadeTiff({{256, kLong, side},
                         {257, kLong, side},
                         {258, kShort, 8},
                         {259, kShort, compression},
                         {262, kShort, 1},
                         {277, kShort, 1},
                         {322, kLong, side},
                         {323, kLong, side},
                         {324, kLong, kDataAt},
                         {325, kLong, 16}});
}

// A progressive 16 x 16 RGB JPEG written with libjpeg, its frame header
// then claiming width x height.
std::string progressiveJpeg(uint16_t width, uint16_t height) {
    jpeg_compress_struct c{};
    jpeg_error_mgr error{};
    c.err = jpeg_std_error(&error);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = c.image_height = 16;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(16 * 3, 0x80);
    JSAMPROW rows[1] = {row.data()};
    while (c.next_scanline < c.image_height)
        jpeg_write_scanlines(&c, rows, 1);
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    const size_t frame = bytes.find("\xff\xc2");
    if (frame != std::string::npos && frame + 9 <= bytes.size()) {
        bytes[frame + 5] = char(height >> 8);
        bytes[frame + 6] = char(height & 0xFF);
        bytes[frame + 7] = char(width >> 8);
        bytes[frame + 8] = char(width & 0xFF);
    }
    return bytes;
}

uint64_t peakResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return uint64_t(usage.ru_maxrss) * 1024;
}

TEST(ClaimedImageSize, DataTooShortForTheHeaderTakesNoMemoryForIt) {
    // 69 bytes: a 40000 x 40000 interlaced RGBA PNG whose data holds 64
    // zero bytes.
    const std::string interlacedPng(
        "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x9c\x40\0\0\x9c\x40\x08\x06\0\0\x01\x26\x0b\x3e"
        "\x93\0\0\0\x0cIDATx\x9c\x63\x60\xa0\x0c\0\0\0\x40\0\x01\xb7\x34\x7c\xef\0\0\0\0IEND"
        "\xae\x42\x60\x82",
        69);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"32768 x 32768 deflate tile of 16 bytes", oneTileTiff(32768, 8)},
        {"65536 x 65536 uncompressed tile of 16 bytes", oneTileTiff(65536, 1)},
        {"32768 x 32768 LZW tile of 16 bytes", oneTileTiff(32768, 5)},
        {"32768 x 32768 PackBits tile of 16 bytes", oneTileTiff(32768, 32773)},
        {"40000 x 40000 interlaced PNG", interlacedPng},
        // Its coefficients alone would take 21.6 GB, beyond the budget.
        {"60000 x 60000 progressive JPEG", progressiveJpeg(60000, 60000)},
    };
    TempFolder dir;
    PxSession session(dir.path());
    for (const auto& c : cases) {
        const std::string path = dir.write("claimed.img", c.bytes);
        const uint64_t peakBefore = peakResidentBytes();
        PxFileDesc file(path.c_str(), nullptr, 0);
        if (file.isValid()) {
            const Pxf filter = file.getFilter(pxSizeFull);
            ASSERT_FALSE(filter.isNull()) << c.name;
            std::vector<uint8_t> row(filter.format().rowBytes());
            EXPECT_FALSE(filter.rep()->readRows(0, 1, row.data())) << c.name;
        }
        EXPECT_LT(peakResidentBytes() - peakBefore, uint64_t{256} << 20) << c.name;
    }
}

// Tile and strip headers claiming far more rows than an 11-row image has,
// over a few bytes of data: a tile of 65535 rows of 65536 one-bit pixels
// would be 512 MiB.
std::string elevenRowTiff(uint32_t compression, bool tiled, uint32_t bitsPerSample) {
    std::vector<std::array<uint32_t, 3>> entries = {
        {256, kLong, 64},           {257, kLong, 11}, {258, kShort, bitsPerSample},
        {259, kShort, compression}, {262, kShort, 0}, {277, kShort, 1}};
    if (tiled) {
        entries.insert(
            entries.end(),
            {{322, kLong, 65536}, {323, kLong, 65535}, {324, kLong, kDataAt}, {325, kLong, 16}});
    } else {
        entries.insert(entries.end(),
                       {{273, kLong, kDataAt}, {278, kLong, 65535}, {279, kLong, 16}});
    }
    return handMadeTiff(entries);
}

TEST(ClaimedImageSize, TileAndStripBuffersHoldOnlyTheImagesRows) {
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"G4 tile", elevenRowTiff(COMPRESSION_CCITTFAX4, true, 1)},
        {"G3 tile", elevenRowTiff(COMPRESSION_CCITTFAX3, true, 1)},
        {"CCITT RLE tile", elevenRowTiff(COMPRESSION_CCITTRLE, true, 1)},
        {"uncompressed tile", elevenRowTiff(COMPRESSION_NONE, true, 1)},
        {"deflate tile", elevenRowTiff(COMPRESSION_ADOBE_DEFLATE, true, 8)},
        {"G4 strip", elevenRowTiff(COMPRESSION_CCITTFAX4, false, 1)},
    };
    TempFolder dir;
    PxSession session(dir.path());
    for (const auto& c : cases) {
        const std::string path = dir.write("claimed.tif", c.bytes);
        pwtest::resetPeak();
        const int64_t before = pwtest::liveBytes();
        {
            PxFileDesc file(path.c_str(), nullptr, 0);
            if (file.isValid())
                readAllRows(file.getFilter(pxSizeFull)); // pixels or nothing
        }
        // 11 rows of a 65536-pixel tile are 90 KB; a few buffers of that.
        EXPECT_LT(pwtest::peakBytes() - before, int64_t{1} << 20) << c.name;
    }
}

} // namespace
