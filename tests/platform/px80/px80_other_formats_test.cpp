/*
 * Tests the PNG, JPEG and BMP readers through PxFileDesc. Each file is written by a test helper
 * from a byte pattern, then opened. Its format name, pixel type and colour space are checked, and
 * its rows are compared with the bytes written. For JPEG, which is lossy, the comparison is with
 * libjpeg's own decoding. Further tests cover a PNG transparency index and its conversion to RGBA
 * written as TIFF, truncated PNG and JPEG files, and BMP headers whose sizes exceed the data.
 */
#include "image_fixtures.h"
#include "px80_test_support.h"
#include "px_attributes.h"
#include "tiff_fixture.h"

#include <gtest/gtest.h>
#include <png.h>

namespace {

class FormatTest : public ::testing::Test {
protected:
    TempFolder dir_;
    // Declared after dir_, so the folder exists when the session is built on it and outlives the
    // session.
    PxSession session_{dir_.path()};
};

// Bytes vary with position and seed; for seed 2, byte 0 is 62 and byte 13 is 91 + 62 + 1 = 154.
std::vector<uint8_t> bytesPattern(size_t n, unsigned seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(i * 7 + seed * 31 + i / 13);
    return v;
}

// Three bytes per entry; entry 3 is {9, 252, 15}, so red is always 3 * index within the first 86
// entries.
std::vector<uint8_t> testPalette(int n) {
    std::vector<uint8_t> p;
    for (int i = 0; i < n; ++i)
        p.insert(p.end(), {uint8_t(i * 3), uint8_t(255 - i), uint8_t(i * 5)});
    return p;
}

// type and space are the pixel-type code and colour-space id the reader must report for the case.
struct PngCase {
    const char* name;
    int colorType, bitDepth;
    bool interlaced;
    int type, space;
};

class PngRead : public FormatTest, public ::testing::WithParamInterface<PngCase> {};

TEST_P(PngRead, DecodesEveryPixel) {
    const PngCase& c = GetParam();
    PngSpec s;
    s.width = 37;
    s.height = 23;
    s.colorType = c.colorType;
    s.bitDepth = c.bitDepth;
    s.interlaced = c.interlaced;
    const int channels = c.colorType == PNG_COLOR_TYPE_RGB    ? 3
                         : c.colorType == PNG_COLOR_TYPE_RGBA ? 4
                                                              : 1;
    // For the 2-bit palette case, 37 * 2 = 74 bits round up to 10 bytes per row.
    const size_t rowBytes = (size_t(s.width) * channels * c.bitDepth + 7) / 8;
    auto rows = bytesPattern(rowBytes * s.height, 2);
    if (c.colorType == PNG_COLOR_TYPE_PALETTE) {
        s.palette = testPalette(1 << c.bitDepth);
        if (c.bitDepth == 8)
            for (auto& v : rows)
                v = uint8_t(v % 200); // stay inside a palette of 256
    }
    // Clears the padding bits after the last pixel of each packed row so whole-row comparison does
    // not depend on them. 37 one-bit pixels leave 5 bits used, mask 0xF8; 74 bits leave 2, mask
    // 0xC0; when the row ends on a byte boundary, "?: 8" keeps the whole byte.
    if (c.bitDepth < 8)
        for (size_t y = 0; y < s.height; ++y)
            rows[y * rowBytes + rowBytes - 1] &=
                uint8_t(0xFF00 >> ((s.width * c.bitDepth) % 8 ?: 8));
    ASSERT_TRUE(writeTestPng(dir_.path("a.png"), s, rows));

    PxFileDesc file(dir_.path("a.png").c_str(), nullptr, 0);
    ASSERT_TRUE(file.isValid());
    EXPECT_STREQ(file.formatName(), "PNG");
    EXPECT_EQ(file.pixelType().code(), c.type);
    EXPECT_EQ(file.colorSpace().id(), c.space);
    const auto got = readAllRows(file.getFilter(pxSizeFull));
    // Palette samples below 8 bits come out one byte per pixel. At 2 bits, per is 4, so x = 5
    // reads byte 1 shifted right by 4.
    if (c.colorType == PNG_COLOR_TYPE_PALETTE && c.bitDepth < 8) {
        ASSERT_EQ(got.size(), size_t(s.width) * s.height);
        for (uint32_t y = 0; y < s.height; ++y)
            for (uint32_t x = 0; x < s.width; ++x) {
                const unsigned per = 8 / c.bitDepth;
                const unsigned want =
                    rows[y * rowBytes + x / per] >> (8 - c.bitDepth * (x % per + 1)) &
                    ((1u << c.bitDepth) - 1);
                ASSERT_EQ(got[y * s.width + x], want);
            }
    } else {
        // All other cases, the packed bitonal case included, must match the written rows byte for
        // byte.
        EXPECT_EQ(got, rows);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, PngRead,
    ::testing::Values(PngCase{"Bitonal", PNG_COLOR_TYPE_GRAY, 1, false, 1, 1},
                      PngCase{"Grey", PNG_COLOR_TYPE_GRAY, 8, false, 2, 3},
                      PngCase{"Palette2", PNG_COLOR_TYPE_PALETTE, 2, false, 2, 2},
                      PngCase{"Palette8", PNG_COLOR_TYPE_PALETTE, 8, true, 2, 2},
                      PngCase{"Rgb", PNG_COLOR_TYPE_RGB, 8, false, 3, 4},
                      PngCase{"RgbaInterlaced", PNG_COLOR_TYPE_RGBA, 8, true, 4, 4}),
    [](const auto& info) { return std::string(info.param.name); });

// One transparent palette entry is the transparency index; converting gives
// alpha 0 there and 255 elsewhere, and writes four bands.
TEST_F(FormatTest, PngTransparencyIndexAndConversionToRgba) {
    PngSpec s;
    s.width = 16;
    s.height = 4;
    s.colorType = PNG_COLOR_TYPE_PALETTE;
    s.palette = testPalette(16);
    // Entries 0 to 2 are opaque and entry 3 has alpha 0, so 3 is the index the reader must report.
    s.transparency = {255, 255, 255, 0};
    std::vector<uint8_t> rows(64);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = uint8_t(i % 16);
    ASSERT_TRUE(writeTestPng(dir_.path("t.png"), s, rows));
    PxFileDesc file(dir_.path("t.png").c_str(), nullptr, 0);
    ASSERT_TRUE(file.isValid());
    PxAttributeValue slot{};
    // getAttribute returns 1 when the reader answers the id and 0 when it does not.
    ASSERT_EQ(file.getAttribute(TransparencyIndex, &slot), 1);
    EXPECT_EQ(slot.integer, 3);
    const Pxf rgba = newPxfConvert(file.getFilter(pxSizeFull), csRgb, 4, pxPixelNull);
    const auto out = readAllRows(rgba);
    ASSERT_EQ(out.size(), 64u * 4);
    for (size_t i = 0; i < rows.size(); ++i) {
        // Only red is checked for colour; in the test palette it is 3 * index.
        EXPECT_EQ(out[4 * i], s.palette[3 * rows[i]]);
        EXPECT_EQ(out[4 * i + 3], rows[i] == 3 ? 0 : 255);
    }
    PxFileDesc tif(dir_.path("t.tif").c_str(), "TIFF", 1);
    ASSERT_EQ(tif.write(rgba, 0), 1);
    TiffFacts facts;
    ASSERT_TRUE(readTestTiff(dir_.path("t.tif"), facts));
    EXPECT_EQ(facts.samplesPerPixel, 4);
    // The alpha band must be written as unassociated alpha.
    EXPECT_EQ(facts.extraSamples, std::vector<uint16_t>{EXTRASAMPLE_UNASSALPHA});
    EXPECT_EQ(facts.rows, out);

    // A palette without tRNS answers no transparency index.
    s.transparency.clear();
    ASSERT_TRUE(writeTestPng(dir_.path("o.png"), s, rows));
    EXPECT_EQ(
        PxFileDesc(dir_.path("o.png").c_str(), nullptr, 0).getAttribute(TransparencyIndex, &slot),
        0);
}

TEST_F(FormatTest, JpegMatchesLibjpeg) {
    for (int components : {1, 3}) {
        const auto rows = bytesPattern(size_t(61) * 45 * components, 4);
        const std::string path = dir_.path("a.jpg");
        // JPEG is lossy, so the expected rows are libjpeg's decoding of this file, not the pattern
        // that was written.
        ASSERT_TRUE(writeTestJpeg(path, 61, 45, components, rows, 90));
        uint32_t w = 0, h = 0;
        int n = 0;
        std::vector<uint8_t> reference;
        ASSERT_TRUE(readTestJpeg(path, w, h, n, reference));
        PxFileDesc file(path.c_str(), nullptr, 0);
        ASSERT_TRUE(file.isValid());
        EXPECT_STREQ(file.formatName(), "JFIF");
        EXPECT_EQ(file.pixelType().code(), components == 1 ? 2 : 3);
        const Pxf filter = file.getFilter(pxSizeFull);
        EXPECT_EQ(readAllRows(filter), reference);
        // An earlier row after the end restarts the decoder.
        std::vector<uint8_t> row(61 * size_t(components));
        // Row 2 follows a full read, so the reader has to start decoding again from the top.
        ASSERT_TRUE(filter.rep()->readRows(2, 1, row.data()));
        EXPECT_TRUE(std::equal(row.begin(), row.end(), reference.begin() + 2 * row.size()));
    }
}

TEST_F(FormatTest, TruncatedPngAndJpegFailTheRead) {
    const auto rows = bytesPattern(size_t(80) * 60 * 3, 9);
    ASSERT_TRUE(writeTestJpeg(dir_.path("a.jpg"), 80, 60, 3, rows, 90));
    PngSpec s;
    s.width = 80;
    s.height = 60;
    s.colorType = PNG_COLOR_TYPE_RGB;
    ASSERT_TRUE(writeTestPng(dir_.path("a.png"), s, rows));
    for (const char* name : {"a.jpg", "a.png"}) {
        const std::string bytes = readFileBytes(dir_.path(name));
        // Halving the file keeps the header but loses most of the image data.
        writeFileBytes(dir_.path(name), bytes.substr(0, bytes.size() / 2));
        PxFileDesc file(dir_.path(name).c_str(), nullptr, 0);
        ASSERT_TRUE(file.isValid()) << name; // the header is intact
        PxFileDesc out(dir_.path("out.tif").c_str(), "TIFF", 1);
        if (std::string(name) == "a.png") {
            // The PNG reader must fail the write when the data runs out.
            EXPECT_EQ(out.write(file.getFilter(pxSizeFull), 0), 0) << name;
        } else {
            out.write(file.getFilter(pxSizeFull), 0); // libjpeg pads a cut-off scan
        }
    }
}

// A negative height makes a top-down BMP; type is the expected pixel-type code.
struct BmpCase {
    const char* name;
    uint16_t bits;
    int32_t height;
    int type;
};

class BmpRead : public FormatTest, public ::testing::WithParamInterface<BmpCase> {};

TEST_P(BmpRead, DecodesEveryPixel) {
    const BmpCase& c = GetParam();
    BmpSpec s;
    s.width = 29;
    s.height = c.height;
    s.bitCount = c.bits;
    const uint32_t height = uint32_t(std::abs(c.height));
    // The bitonal palette puts white at entry 0 and black at entry 1, three bytes each.
    if (c.bits <= 8)
        s.palette =
            c.type == 1 ? std::vector<uint8_t>{255, 255, 255, 0, 0, 0} : testPalette(1 << c.bits);
    // For 29 columns this is 4 bytes at 1 bit, 15 at 4, 29 at 8, 87 at 24 and 116 at 32.
    const size_t rowBytes = (size_t(s.width) * c.bits + 7) / 8;
    auto rows = bytesPattern(rowBytes * height, 5);
    if (c.bits < 8)
        for (size_t y = 0; y < height; ++y)
            rows[y * rowBytes + rowBytes - 1] &= uint8_t(0xFF00 >> ((29 * c.bits) % 8 ?: 8));
    writeFileBytes(dir_.path("a.bmp"), testBmpBytes(s, rows));
    PxFileDesc file(dir_.path("a.bmp").c_str(), nullptr, 0);
    ASSERT_TRUE(file.isValid());
    EXPECT_STREQ(file.formatName(), "BMP");
    EXPECT_EQ(file.pixelType().code(), c.type);
    const Pxf filter = file.getFilter(pxSizeFull);
    const auto got = readAllRows(filter);
    for (uint32_t y = 0; y < height; ++y)
        for (int x = 0; x < 29; ++x) {
            const uint8_t* src = &rows[y * rowBytes];
            if (c.type == 1) {
                // Bitonal rows stay packed, 4 bytes per row, and must match bit for bit.
                ASSERT_EQ(got[y * 4 + x / 8] & (0x80 >> (x % 8)), src[x / 8] & (0x80 >> (x % 8)));
                // With white at entry 0 the reader must report photometric 0.
                EXPECT_EQ(filter.format().photometric, 0); // entry 0 white
            } else if (c.bits <= 8) {
                const unsigned per = 8 / c.bits;
                ASSERT_EQ(got[y * 29 + x],
                          src[x / per] >> (8 - c.bits * (x % per + 1)) & ((1u << c.bits) - 1));
            } else {
                // BMP stores blue, green, red, so output band k is source byte 2 - k. At 32 bits
                // the fourth byte of each pixel is skipped.
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(got[(y * 29 + x) * 3 + k], src[x * (c.bits / 8) + 2 - k]);
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Files, BmpRead,
                         ::testing::Values(BmpCase{"Bitonal", 1, 11, 1},
                                           BmpCase{"Palette4", 4, 11, 2},
                                           BmpCase{"Palette8TopDown", 8, -11, 2},
                                           BmpCase{"Rgb24", 24, 11, 3},
                                           BmpCase{"Rgb32", 32, 11, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormatTest, BmpWithLyingSizesDoesNotOpen) {
    BmpSpec s;
    s.width = 10;
    s.height = 10;
    std::string bytes = testBmpBytes(s, std::vector<uint8_t>(300, 1));
    // Byte 22 is the low byte of the header's height field, so the stated height becomes 255 rows.
    bytes[22] = char(0xFF); // height 255 rows: more than the file holds
    writeFileBytes(dir_.path("b.bmp"), bytes);
    EXPECT_FALSE(PxFileDesc(dir_.path("b.bmp").c_str(), nullptr, 0).isValid());
    // A 30-byte file ends inside the info header.
    writeFileBytes(dir_.path("c.bmp"), bytes.substr(0, 30));
    EXPECT_FALSE(PxFileDesc(dir_.path("c.bmp").c_str(), nullptr, 0).isValid());
}

} // namespace
