/*
 * Writes PNG test files with libpng and JPEG test files with libjpeg, reads a JPEG back into
 * packed rows, and builds BMP bytes in memory. Each library routine runs inside a setjmp block. A
 * library error jumps back there, so the function returns false, but the library state is still
 * destroyed and the file closed. Input rows are top-down.
 */
#include "image_fixtures.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <png.h>

// rows must hold height rows of the byte width libpng derives from the header. The palette is
// taken as RGB triples, and a trailing partial triple is ignored.
bool writeTestPng(const std::string& path, const PngSpec& s, const std::vector<uint8_t>& rows) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    bool ok = false;
    // On a libpng error control returns here with a nonzero value. ok stays false, and the cleanup
    // below still runs.
    if (!setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_set_IHDR(png, info, s.width, s.height, s.bitDepth, s.colorType,
                     s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        std::vector<png_color> colours(s.palette.size() / 3);
        for (size_t i = 0; i < colours.size(); ++i)
            colours[i] = {s.palette[3 * i], s.palette[3 * i + 1], s.palette[3 * i + 2]};
        if (!colours.empty())
            png_set_PLTE(png, info, colours.data(), int(colours.size()));
        if (!s.transparency.empty())
            png_set_tRNS(png, info, s.transparency.data(), int(s.transparency.size()), nullptr);
        png_write_info(png, info);
        // libpng computes the row size from the header. For example, a 10-pixel-wide 4-bit
        // grayscale image has 5-byte rows. png_write_image then handles any interlace passes
        // itself.
        const size_t rowBytes = png_get_rowbytes(png, info);
        std::vector<png_bytep> pointers(s.height);
        for (uint32_t y = 0; y < s.height; ++y)
            pointers[y] = const_cast<png_bytep>(&rows[y * rowBytes]);
        png_write_image(png, pointers.data());
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return ok;
}

namespace {

// The manager is the first member, so the err pointer libjpeg hands back can be cast to the whole
// struct to reach the jump buffer.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void onJpegError(j_common_ptr info) {
    // Replaces libjpeg's default error exit, which ends the process, with a jump back to the
    // caller's setjmp.
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

} // namespace

// rows are packed as width x components bytes per row. A components value of 1 is coded as
// grayscale, and any other value as RGB.
bool writeTestJpeg(const std::string& path, uint32_t width, uint32_t height, int components,
                   const std::vector<uint8_t>& rows, int quality) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    jpeg_compress_struct c;
    JpegError error;
    c.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = onJpegError;
    bool ok = false;
    if (!setjmp(error.jump)) {
        jpeg_create_compress(&c);
        jpeg_stdio_dest(&c, file);
        c.image_width = width;
        c.image_height = height;
        c.input_components = components;
        c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
        jpeg_set_defaults(&c);
        jpeg_set_quality(&c, quality, TRUE);
        jpeg_start_compress(&c, TRUE);
        // next_scanline advances with each written row, and rows are passed to the library one at
        // a time.
        while (c.next_scanline < height) {
            JSAMPROW row =
                const_cast<JSAMPROW>(&rows[size_t(c.next_scanline) * width * components]);
            jpeg_write_scanlines(&c, &row, 1);
        }
        jpeg_finish_compress(&c);
        ok = true;
    }
    jpeg_destroy_compress(&c);
    std::fclose(file);
    return ok;
}

// The sizes come from the decoder's output. On failure they and rows may already be partly set.
bool readTestJpeg(const std::string& path, uint32_t& width, uint32_t& height, int& components,
                  std::vector<uint8_t>& rows) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    jpeg_decompress_struct d;
    JpegError error;
    d.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = onJpegError;
    bool ok = false;
    if (!setjmp(error.jump)) {
        jpeg_create_decompress(&d);
        jpeg_stdio_src(&d, file);
        jpeg_read_header(&d, TRUE);
        jpeg_start_decompress(&d);
        width = d.output_width;
        height = d.output_height;
        components = d.output_components;
        rows.assign(size_t(width) * height * components, 0);
        while (d.output_scanline < height) {
            JSAMPROW row = &rows[size_t(d.output_scanline) * width * components];
            jpeg_read_scanlines(&d, &row, 1);
        }
        jpeg_finish_decompress(&d);
        ok = true;
    }
    jpeg_destroy_decompress(&d);
    std::fclose(file);
    return ok;
}

namespace {

// Both helpers write little-endian: put16 writes the low byte first, and put32 writes the low half
// first.
void put16(std::string& out, uint32_t v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}
void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

} // namespace

// Rows are taken top-down and packed at ceil(width x bitCount / 8) bytes each. Each row is padded
// to a multiple of 4 bytes. For example, width 5 at 24 bits gives 15 bytes per row and a stride of
// 16. The pixel data starts after the 14-byte file header, the 40-byte info header and 4 bytes per
// palette entry.
std::string testBmpBytes(const BmpSpec& s, const std::vector<uint8_t>& rows) {
    const uint32_t height = uint32_t(std::abs(s.height));
    const uint32_t rowBytes = (uint32_t(s.width) * s.bitCount + 7) / 8;
    const uint32_t stride = (rowBytes + 3) / 4 * 4;
    const uint32_t colours = uint32_t(s.palette.size() / 3);
    const uint32_t dataOffset = 14 + 40 + 4 * colours;
    std::string out = "BM";
    put32(out, dataOffset + stride * height);
    put32(out, 0);
    put32(out, dataOffset);
    put32(out, 40);
    put32(out, uint32_t(s.width));
    // The signed height is stored as given. A negative height marks rows stored top-down.
    put32(out, uint32_t(s.height));
    put16(out, 1);
    put16(out, s.bitCount);
    put32(out, 0); // BI_RGB
    put32(out, stride * height);
    // These are the horizontal and vertical resolution fields, in pixels per metre.
    put32(out, 2835);
    put32(out, 2835);
    put32(out, colours);
    put32(out, 0);
    // Each palette entry is stored as blue, green, red and a zero byte, taken from the RGB triples
    // given.
    for (uint32_t i = 0; i < colours; ++i) {
        out += char(s.palette[3 * i + 2]);
        out += char(s.palette[3 * i + 1]);
        out += char(s.palette[3 * i]);
        out += char(0);
    }
    for (uint32_t i = 0; i < height; ++i) {
        // For a positive height the last input row is written first, so the file stores the rows
        // bottom-up.
        const uint32_t y = s.height > 0 ? height - 1 - i : i;
        out.append(reinterpret_cast<const char*>(&rows[size_t(y) * rowBytes]), rowBytes);
        out.append(stride - rowBytes, '\0');
    }
    return out;
}
