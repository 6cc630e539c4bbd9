/*
 * Writes TIFF files with libtiff through the fixture, opens them with PxFileDesc and checks what
 * the library reports and decodes against what was written. A table of strip, tile, bit-depth,
 * photometric and compression layouts is read whole, out of order and at strides, and its
 * tile-width attribute is checked. Single tests cover white-is-zero grey, JPEG, encoding names
 * with orientation, damaged and oddly tagged files, refused layouts and format naming. Each test
 * keeps a PxSession over its own temporary folder while its descriptors exist.
 */
#include "px80_test_support.h"
#include "px_attributes.h"
#include "tiff_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Our row layout of a file's rows: palettes below 8 bits widen to one
// index a byte; everything else is as stored.
std::vector<uint8_t> expectedRows(const TiffSpec& s, const std::vector<uint8_t>& rows) {
    if (s.photometric != PHOTOMETRIC_PALETTE || s.bitsPerSample == 8)
        return rows;
    // One byte per pixel and no row padding, so row y starts at y * width.
    std::vector<uint8_t> out(uint64_t(s.width) * s.height);
    const uint64_t rowBytes = tiffRowBytes(s);
    // perByte indices share each stored byte, the first in the high bits; bps 2 gives perByte 4.
    const unsigned bps = s.bitsPerSample, perByte = 8 / bps;
    // Worked for bps 2 and x 5: byte 5/4 = 1 of the stored row, shift 8 - 2*(1+1) = 4, mask 3, so
    // bits 5..4 of that byte; >> binds tighter than &, so the shift comes first. Stored rows are
    // stepped by tiffRowBytes, so the padding bits after the last pixel of a packed row are never
    // read.
    for (uint32_t y = 0; y < s.height; ++y)
        for (uint32_t x = 0; x < s.width; ++x)
            out[uint64_t(y) * s.width + x] =
                uint8_t(rows[y * rowBytes + x / perByte] >> (8 - bps * (x % perByte + 1)) &
                        ((1u << bps) - 1));
    return out;
}

// One table row: tile sets both tile width and length, with 0 for a stripped file; type and space
// are the expected pixel-type code and colour-space id.
struct ReadCase {
    const char* name;
    uint16_t bps, spp, photometric, compression;
    uint32_t tile, rowsPerStrip;
    int type, space;
};

class TiffReadTable : public ::testing::TestWithParam<ReadCase> {};

// Each case is written by libtiff and must come back byte for byte through whole, scattered and
// strided row reads.
TEST_P(TiffReadTable, DecodesExactlyWhatLibtiffWrote) {
    const ReadCase& c = GetParam();
    TempFolder dir;
    PxSession session(dir.path());
    TiffSpec spec;
    spec.width = 203; // odd widths exercise the padding of packed rows
    spec.height = 150;
    spec.bitsPerSample = c.bps;
    spec.samplesPerPixel = c.spp;
    spec.photometric = c.photometric;
    spec.compression = c.compression;
    spec.tileWidth = spec.tileLength = c.tile;
    spec.rowsPerStrip = c.rowsPerStrip;
    // Four-sample cases store their fourth sample as unassociated alpha.
    if (c.spp == 4)
        spec.extraSamples = {EXTRASAMPLE_UNASSALPHA};
    // Tiled one-bit cases shrink to 200 pixels, 25 whole bytes a row, so the size check below
    // reads spec.width rather than 203.
    if (c.tile && c.bps == 1)
        spec.width = 200;
    const auto rows = patternRows(spec, 7);
    const std::string path = dir.path("in.tif");
    ASSERT_TRUE(writeTestTiff(path, spec, rows));

    PxFileDesc file(path.c_str(), nullptr, 0);
    ASSERT_TRUE(file.isValid());
    EXPECT_STREQ(file.formatName(), "TIFF");
    EXPECT_EQ(file.size(), (PxSize{int32_t(spec.width), 150}));
    EXPECT_EQ(file.pixelType().code(), c.type);
    EXPECT_EQ(file.colorSpace().id(), c.space);
    const Pxf filter = file.getFilter(pxSizeFull);
    ASSERT_FALSE(filter.isNull());
    // Widened palette rows are width bytes, so this buffer's row stride must equal the filter's
    // rowBytes for the offsets below to line up.
    const std::vector<uint8_t> expected = expectedRows(spec, rows);
    EXPECT_EQ(readAllRows(filter), expected);
    // Rows out of order, as scaling and windows ask for them: skipping
    // forward within and across strips, and going back.
    const uint64_t rowBytes = filter.format().rowBytes();
    std::vector<uint8_t> row(rowBytes);
    // With 16 rows a strip, rows 2 and 3 step back into strip 0, rows 40 and 41 sit in strip 2,
    // row 149 is the last and row 0 returns to the start.
    for (int32_t y : {5, 2, 3, 40, 41, 149, 0, 77}) {
        ASSERT_TRUE(filter.rep()->readRows(y, 1, row.data())) << "row " << y;
        EXPECT_TRUE(std::equal(row.begin(), row.end(), expected.begin() + y * rowBytes))
            << "row " << y;
    }
    // Every n-th row, as sub-sampling asks for them.
    for (int32_t step : {2, 3, 7, 40})
        for (int32_t y = step / 2; y < 150; y += step) {
            // Each pass starts half a step in; step 40 reads rows 20, 60, 100 and 140.
            ASSERT_TRUE(filter.rep()->readRows(y, 1, row.data())) << "row " << y;
            EXPECT_TRUE(std::equal(row.begin(), row.end(), expected.begin() + y * rowBytes))
                << "row " << y << " step " << step;
        }
    // The filter's photometric is checked against the file's only for bitonal cases.
    if (c.type == 1) {
        EXPECT_EQ(filter.format().photometric, c.photometric);
    }

    PxAttributeValue slot{};
    // The TileWidth attribute answers 1, with the tile size, for tiled files and 0 for stripped
    // ones.
    EXPECT_EQ(file.getAttribute(TileWidth, &slot), c.tile ? 1 : 0);
    if (c.tile) {
        EXPECT_EQ(slot.integer, int32_t(c.tile));
    }
}

// Columns follow ReadCase. Type and space go with the layout: bitonal 1 and 1, grey 2 and 3,
// palette 2 and 2, RGB 3 and 4, RGB with alpha 4 and 4. TallerThanTheImage cases put 256-pixel
// tiles over 150 rows, so one tile row holds the whole image.
const ReadCase kReadCases[] = {
    {"BitonalWhiteIsZeroG4", 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, 0, 0, 1, 1},
    {"BitonalBlackIsZeroG3", 1, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_CCITTFAX3, 0, 16, 1, 1},
    {"BitonalRle", 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTRLE, 0, 0, 1, 1},
    {"BitonalPackBitsTiled", 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_PACKBITS, 64, 0, 1, 1},
    {"BitonalG4Tiled", 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, 64, 0, 1, 1},
    {"BitonalG3TiledTallerThanTheImage", 1, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_CCITTFAX3, 256,
     0, 1, 1},
    {"BitonalUncompressed", 1, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 0, 7, 1, 1},
    {"GreyDeflate", 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE, 0, 10, 2, 3},
    {"GreyTiledPackBits", 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_PACKBITS, 32, 0, 2, 3},
    {"GreyTiledDeflateTallerThanTheImage", 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE,
     256, 0, 2, 3},
    {"Palette1", 1, 1, PHOTOMETRIC_PALETTE, COMPRESSION_NONE, 0, 0, 2, 2},
    {"Palette2", 2, 1, PHOTOMETRIC_PALETTE, COMPRESSION_PACKBITS, 0, 0, 2, 2},
    {"Palette4Tiled", 4, 1, PHOTOMETRIC_PALETTE, COMPRESSION_NONE, 16, 0, 2, 2},
    {"Palette8", 8, 1, PHOTOMETRIC_PALETTE, COMPRESSION_ADOBE_DEFLATE, 0, 0, 2, 2},
    {"RgbSingleStrip", 8, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, 0, 0, 3, 4},
    {"RgbStrips", 8, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, 0, 9, 3, 4},
    {"RgbTiled", 8, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, 64, 0, 3, 4},
    {"GreyTiledTallerThanTheImage", 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 256, 0, 2, 3},
    {"RgbTiledDeflate", 8, 3, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE, 48, 0, 3, 4},
    {"RgbAlphaPackBits", 8, 4, PHOTOMETRIC_RGB, COMPRESSION_PACKBITS, 0, 33, 4, 4},
};

// Test names are the case names, which gtest requires to be letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Files, TiffReadTable, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each white-is-zero byte reads inverted to black-is-zero: a stored v comes back as 255 - v.
TEST(TiffRead, GreyWhiteIsZeroReadsAsBlackIsZero) {
    TempFolder dir;
    PxSession session(dir.path());
    TiffSpec spec;
    spec.width = 9;
    spec.height = 2;
    spec.photometric = PHOTOMETRIC_MINISWHITE;
    const auto rows = patternRows(spec, 3);
    ASSERT_TRUE(writeTestTiff(dir.path("g.tif"), spec, rows));
    PxFileDesc file(dir.path("g.tif").c_str(), nullptr, 0);
    const auto got = readAllRows(file.getFilter(pxSizeFull));
    ASSERT_EQ(got.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(got[i], 255 - rows[i]);
}

// JPEG is lossy, so the expected rows are libtiff's own decoding of the file, not the pattern
// written.
TEST(TiffRead, JpegCompressedRgbMatchesLibtiffDecoding) {
    TempFolder dir;
    PxSession session(dir.path());
    TiffSpec spec;
    spec.width = 64;
    spec.height = 48;
    spec.samplesPerPixel = 3;
    spec.photometric = PHOTOMETRIC_RGB;
    spec.compression = COMPRESSION_JPEG;
    spec.rowsPerStrip = 16;
    ASSERT_TRUE(writeTestTiff(dir.path("j.tif"), spec, patternRows(spec, 1)));
    TiffFacts facts;
    ASSERT_TRUE(readTestTiff(dir.path("j.tif"), facts));
    PxFileDesc file(dir.path("j.tif").c_str(), nullptr, 0);
    ASSERT_TRUE(file.isValid());
    EXPECT_STREQ(file.encodingName(), "JPEG");
    EXPECT_EQ(readAllRows(file.getFilter(pxSizeFull)), facts.rows);
}

// Each encoding is read back both by encodingName and as the Compression attribute, whose value is
// a C string pointer, and orientation 4 comes back as the Orientation attribute. The same path is
// rewritten each round, with the TIFF format named explicitly.
TEST(TiffRead, EncodingNamesAndOrientation) {
    TempFolder dir;
    PxSession session(dir.path());
    const struct {
        uint16_t compression;
        const char* name;
    } cases[] = {{COMPRESSION_NONE, "UNCOMPRESSED"},
                 {COMPRESSION_PACKBITS, "MACPAINT PACKBITS"},
                 {COMPRESSION_CCITTFAX4, "CCITT G4 2D"}};
    for (const auto& c : cases) {
        TiffSpec spec;
        spec.width = spec.height = 16;
        spec.bitsPerSample = 1;
        spec.photometric = PHOTOMETRIC_MINISWHITE;
        spec.compression = c.compression;
        spec.orientation = 4;
        const std::string path = dir.path("e.tif");
        ASSERT_TRUE(writeTestTiff(path, spec, patternRows(spec, 2)));
        PxFileDesc file(path.c_str(), "TIFF", 0);
        ASSERT_TRUE(file.isValid());
        EXPECT_STREQ(file.encodingName(), c.name);
        PxAttributeValue slot{};
        ASSERT_EQ(file.getAttribute(Compression, &slot), 1);
        EXPECT_STREQ(static_cast<const char*>(slot.pointer), c.name);
        // Cleared so the orientation check cannot pass on whatever the compression read left in
        // the slot.
        slot = {};
        ASSERT_EQ(file.getAttribute(Orientation, &slot), 1);
        EXPECT_EQ(slot.integer, 4);
    }
}

// Damage a decoder meets part way through a strip: libtiff reports it (an
// error, or a warning as the CCITT, PackBits and JPEG decoders give, which
// then make up the rest of the row) and decodes on. The read fails rather
// than hand on made-up pixels; the same file undamaged reads.
TEST(TiffRead, DamagedDataFailsTheRead) {
    TempFolder dir;
    PxSession session(dir.path());
    const struct {
        const char* name;
        uint16_t bits, samples, photometric, compression;
        uint64_t at, count;
    } cases[] = {
        {"G4, early", 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, 500, 2000},
        {"G4, late", 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, 20000, 2000},
        {"G3", 1, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_CCITTFAX3, 3000, 2000},
        {"PackBits", 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_PACKBITS, 3001, 2000},
        {"JPEG", 8, 3, PHOTOMETRIC_RGB, COMPRESSION_JPEG, 3000, 2000},
    };
    // c.at and c.count are handed to damageStripBytes to choose the span spoiled; G4 is spoiled
    // both early and late.
    for (const auto& c : cases) {
        TiffSpec spec;
        spec.width = 800;
        spec.height = 600;
        spec.bitsPerSample = c.bits;
        spec.samplesPerPixel = c.samples;
        spec.photometric = c.photometric;
        spec.compression = c.compression;
        const std::string path = dir.path("damaged.tif");
        ASSERT_TRUE(writeTestTiff(path, spec, patternRows(spec, 3))) << c.name;
        {
            PxFileDesc file(path.c_str(), nullptr, 0);
            ASSERT_FALSE(readAllRows(file.getFilter(pxSizeFull)).empty()) << c.name;
        }
        ASSERT_TRUE(damageStripBytes(path, c.at, c.count)) << c.name;
        PxFileDesc file(path.c_str(), nullptr, 0);
        ASSERT_TRUE(file.isValid()) << c.name;
        // An empty result is the failed read, since the same file undamaged gave rows.
        EXPECT_TRUE(readAllRows(file.getFilter(pxSizeFull)).empty()) << c.name;
    }
}

// A warning about a file whose pixels are sound (a tag libtiff does not
// know) changes nothing.
TEST(TiffRead, WarningsAboutSoundFilesStaySilent) {
    TempFolder dir;
    PxSession session(dir.path());
    TiffSpec spec;
    spec.width = 64;
    spec.height = 32;
    // Orientation is written so that its entry exists to be retagged.
    spec.orientation = 1;
    const std::vector<uint8_t> rows = patternRows(spec, 5);
    const std::string path = dir.path("tagged.tif");
    ASSERT_TRUE(writeTestTiff(path, spec, rows));
    // The orientation entry (tag 274, one short of 1) becomes tag 65000.
    std::string bytes = readFileBytes(path);
    const size_t at = bytes.find(std::string("\x12\x01\x03\x00\x01\x00\x00\x00\x01\x00", 10));
    ASSERT_NE(at, std::string::npos);
    bytes[at] = char(0xE8);
    bytes[at + 1] = char(0xFD);
    writeFileBytes(path, bytes);
    PxFileDesc file(path.c_str(), nullptr, 0);
    ASSERT_TRUE(file.isValid());
    // The retagged file must still open and give the rows written, unchanged.
    EXPECT_EQ(readAllRows(file.getFilter(pxSizeFull)), rows);
}

// Files this library refuses cleanly for now: not valid, no crash.
TEST(TiffRead, RefusesUnsupportedLayouts) {
    TempFolder dir;
    PxSession session(dir.path());
    struct Case {
        const char* name;
        TiffSpec spec;
    };
    // Every case starts from an 8 by 4 image and changes only the fields that make it unsupported.
    auto base = [] {
        TiffSpec s;
        s.width = 8;
        s.height = 4;
        return s;
    };
    std::vector<Case> cases;
    {
        auto s = base();
        s.bitsPerSample = 16;
        cases.push_back({"16-bit grey", s});
    }
    {
        auto s = base();
        s.bitsPerSample = 32;
        s.sampleFormat = SAMPLEFORMAT_IEEEFP;
        cases.push_back({"float", s});
    }
    {
        auto s = base();
        s.samplesPerPixel = 4;
        s.photometric = PHOTOMETRIC_SEPARATED;
        cases.push_back({"CMYK", s});
    }
    {
        auto s = base();
        s.samplesPerPixel = 3;
        s.photometric = PHOTOMETRIC_RGB;
        s.planar = PLANARCONFIG_SEPARATE;
        cases.push_back({"planar RGB", s});
    }
    {
        auto s = base();
        s.bitsPerSample = 4;
        cases.push_back({"4-bit grey", s});
    }
    // The path is reused each round; each refused file must be invalid, give a null filter and
    // report an empty format name.
    for (const auto& c : cases) {
        const std::string path = dir.path("r.tif");
        ASSERT_TRUE(writeTestTiff(path, c.spec, patternRows(c.spec, 1))) << c.name;
        PxFileDesc file(path.c_str(), nullptr, 0);
        EXPECT_FALSE(file.isValid()) << c.name;
        EXPECT_TRUE(file.getFilter(pxSizeFull).isNull()) << c.name;
        EXPECT_STREQ(file.formatName(), "") << c.name;
    }
}

// A named format is checked against the bytes: TIFF opens and PNG does not; a missing file, an
// empty path and a null path are all invalid.
TEST(TiffRead, NamedFormatMustMatchContent) {
    TempFolder dir;
    PxSession session(dir.path());
    TiffSpec spec;
    spec.width = spec.height = 4;
    ASSERT_TRUE(writeTestTiff(dir.path("a.tif"), spec, patternRows(spec, 1)));
    EXPECT_TRUE(PxFileDesc(dir.path("a.tif").c_str(), "TIFF", 0).isValid());
    EXPECT_FALSE(PxFileDesc(dir.path("a.tif").c_str(), "PNG", 0).isValid());
    EXPECT_FALSE(PxFileDesc(dir.path("missing.tif").c_str(), nullptr, 0).isValid());
    EXPECT_FALSE(PxFileDesc("", nullptr, 0).isValid());
    EXPECT_FALSE(PxFileDesc(nullptr, nullptr, 0).isValid());
}

} // namespace
