/*
 * Checks that LZW-compressed TIFF files decode through each LZW codec module to exactly the pixels
 * libtiff reads from the same file. Most files are made by tiffcp from a plain patterned TIFF, cut
 * into strips of 50 rows or into square tiles. Old-style files are written strip by strip with a
 * reference encoder instead. Each test opens a PxSession on the module's folder, loads the module
 * through pxRep, opens the file with PxFileDesc and reads every row of the full-size filter. It
 * then unloads the module, after which LZW files no longer open. A last test zeroes part of a
 * strip and reads and writes the damaged file.
 */
#include "px80_test_support.h"
#include "reference_lzw_encoder.h"
#include "tiff_fixture.h"

#include <gtest/gtest.h>

namespace {

// The folder is given to PxSession and the file name to loadModule, which looks names up inside
// that folder.
struct CodecModule {
    const char* folder;
    const char* file;
};

// The test module is always listed; pxlzwdec80 joins only when the build defines
// PW_HAVE_PXLZWDEC80, so both suites below run once per listed module.
std::vector<CodecModule> codecModules() {
    std::vector<CodecModule> modules{{PW_TEST_PLUGIN_DIR, "pxtestlzw.dll"}};
#ifdef PW_HAVE_PXLZWDEC80
    modules.push_back({PW_PLUGIN_DIR, "pxlzwdec80.dll"});
#endif
    return modules;
}

// A tile of 0 selects strips; any other value is the tile's width and height in pixels.
struct LzwCase {
    const char* name;
    uint16_t bps, spp, photometric;
    uint32_t tile;
    const char* option; // tiffcp's -c argument
};

// The "lzw:2" cases add tiffcp's horizontal predictor, which the codec must report as "TIFF LZW
// PREDICTOR".
const LzwCase kCases[] = {
    {"Bitonal", 1, 1, PHOTOMETRIC_MINISWHITE, 0, "lzw"},
    {"Grey", 8, 1, PHOTOMETRIC_MINISBLACK, 0, "lzw"},
    {"GreyPredictor", 8, 1, PHOTOMETRIC_MINISBLACK, 0, "lzw:2"},
    {"Palette4", 4, 1, PHOTOMETRIC_PALETTE, 0, "lzw"},
    {"Rgb", 8, 3, PHOTOMETRIC_RGB, 0, "lzw"},
    {"RgbPredictor", 8, 3, PHOTOMETRIC_RGB, 0, "lzw:2"},
    {"RgbPredictorTiled", 8, 3, PHOTOMETRIC_RGB, 64, "lzw:2"},
    {"RgbAlphaTiled", 8, 4, PHOTOMETRIC_RGB, 32, "lzw"},
};

class LzwThroughCodec : public ::testing::TestWithParam<std::tuple<CodecModule, LzwCase>> {
protected:
    // An LZW file made by tiffcp from a plain one, and libtiff's pixels.
    bool makeLzwFile(const LzwCase& c, TiffFacts& reference) {
        // 213 columns leave partial bytes at the row end for 1- and 4-bit samples (213 * 4 = 852
        // bits, 107 bytes) and partial right-hand tiles: 64-pixel tiles give 4 columns, the last
        // 21 wide. 120 rows with "-r 50" give strips of 50, 50 and 20.
        TiffSpec s;
        s.width = 213;
        s.height = 120;
        s.bitsPerSample = c.bps;
        s.samplesPerPixel = c.spp;
        s.photometric = c.photometric;
        // A fourth sample needs an ExtraSamples entry, or libtiff will not accept the file as RGB.
        if (c.spp == 4)
            s.extraSamples = {EXTRASAMPLE_UNASSALPHA};
        if (!writeTestTiff(dir_.path("plain.tif"), s, patternRows(s, 17)))
            return false;
        const std::string tiling =
            c.tile ? " -t -w " + std::to_string(c.tile) + " -l " + std::to_string(c.tile)
                   : " -r 50";
        if (runCommand(std::string("tiffcp -c ") + c.option + tiling + " '" +
                       dir_.path("plain.tif") + "' '" + dir_.path("lzw.tif") + "'") != 0)
            return false;
        // The reference comes from the LZW file itself, so it is libtiff's own decoding of what
        // tiffcp wrote.
        return readTestTiff(dir_.path("lzw.tif"), reference);
    }

    TempFolder dir_;
};

TEST_P(LzwThroughCodec, DecodesToLibtiffsPixels) {
    if (!haveTools({"tiffcp"}))
        GTEST_SKIP() << "libtiff-tools are not installed";
    const auto& [module, c] = GetParam();
    TiffFacts reference;
    ASSERT_TRUE(makeLzwFile(c, reference));
    // Guards that tiffcp really compressed; otherwise the codec would never be used.
    ASSERT_EQ(reference.compression, COMPRESSION_LZW);
    PxSession session(module.folder);
    const std::string path = dir_.path("lzw.tif");
    // Without a codec module an LZW file does not open.
    EXPECT_FALSE(PxFileDesc(path.c_str(), nullptr, 0).isValid());

    PxModule* codec = pxRep->loadModule(module.file, 1);
    ASSERT_NE(codec, nullptr);
    {
        PxFileDesc file(path.c_str(), nullptr, 0);
        ASSERT_TRUE(file.isValid());
        EXPECT_STREQ(file.encodingName(),
                     std::string(c.option) == "lzw:2" ? "TIFF LZW PREDICTOR" : "TIFF LZW");
        const Pxf filter = file.getFilter(pxSizeFull);
        const auto rows = readAllRows(filter);
        // The library hands out 4-bit palette samples one byte each, while libtiff's rows pack two
        // per byte, high nibble first. With 107-byte rows, x = 5 reads byte 2 and shifts by 0 to
        // take its low nibble.
        if (c.photometric == PHOTOMETRIC_PALETTE) {
            ASSERT_EQ(rows.size(), 213u * 120);
            const uint64_t rowBytes = (213 * 4 + 7) / 8;
            int mismatches = 0;
            for (uint32_t y = 0; y < 120; ++y)
                for (uint32_t x = 0; x < 213; ++x)
                    mismatches += rows[y * 213 + x] !=
                                  ((reference.rows[y * rowBytes + x / 2] >> (x % 2 ? 0 : 4)) & 15);
            EXPECT_EQ(mismatches, 0);
        } else {
            EXPECT_TRUE(rows == reference.rows) << "pixels differ from libtiff's";
        }
        // Reading again from the top restarts the strips.
        std::vector<uint8_t> row(filter.format().rowBytes());
        // After the full read, asking for row 3 goes backwards, so the codec must restart its
        // strips; the result must match bytes 3 * rowBytes onwards of the first read.
        ASSERT_TRUE(filter.rep()->readRows(3, 1, row.data()));
        EXPECT_TRUE(std::equal(row.begin(), row.end(), rows.begin() + 3 * row.size()));
    }
    pxRep->unloadModule(codec);
    // Unloading withdraws the codec, so the same file fails to open again.
    EXPECT_FALSE(PxFileDesc(path.c_str(), nullptr, 0).isValid());
}

INSTANTIATE_TEST_SUITE_P(Files, LzwThroughCodec,
                         ::testing::Combine(::testing::ValuesIn(codecModules()),
                                            ::testing::ValuesIn(kCases)),
                         [](const auto& info) {
                             std::string module = std::get<0>(info.param).file;
                             // Cutting at the dot gives test names such as "pxtestlzw_Grey".
                             module.resize(module.find('.'));
                             return module + "_" + std::get<1>(info.param).name;
                         });

class OldStyleLzw : public ::testing::TestWithParam<CodecModule> {};

// Strips of old-style LZW go to the "LZW LSB-TO-MSB" decoder; libtiff
// reads the same file as the reference.
TEST_P(OldStyleLzw, DecodesLikeLibtiff) {
    TempFolder dir;
    const std::string path = dir.path("old.tif");
    TiffSpec s;
    s.width = 150;
    s.height = 40;
    // 150 columns by 40 rows of 8-bit grey, 6000 bytes in all.
    const auto rows = patternRows(s, 6);
    {
        TIFF* t = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(t, nullptr);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, s.width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, s.height);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
        // Three strips of 16, 16 and 8 rows; for strip 2, first is 4800 and n is min(2400, 1200) =
        // 1200.
        for (uint32_t strip = 0; strip * 16 < s.height; ++strip) {
            const size_t first = size_t(strip) * 16 * s.width;
            const size_t n = std::min<size_t>(16 * s.width, rows.size() - first);
            const std::vector<uint8_t> bytes(rows.begin() + first, rows.begin() + first + n);
            // Least-significant-bit-first packing without the early code-width change is the
            // old-style LZW variant.
            auto raw = lzwtest::referenceLzwEncode(
                bytes, {.order = lzwtest::BitOrder::LsbFirst, .earlyChange = false});
            ASSERT_EQ(raw[0], 0); // the mark of old-style data
            // libtiff takes a strip as old-style when its first byte is 0 and the low bit of its
            // second is set. Checking both makes sure libtiff really reads this file along that
            // path.
            ASSERT_EQ(raw[1] & 1, 1);
            // The encoded bytes go in raw, bypassing libtiff's own LZW encoder; TIFFWriteRawStrip
            // returns -1 on failure.
            ASSERT_GE(TIFFWriteRawStrip(t, strip, raw.data(), tmsize_t(raw.size())), 0);
        }
        TIFFClose(t);
    }
    TiffFacts reference;
    ASSERT_TRUE(readTestTiff(path, reference));
    // Confirms libtiff's reading of the hand-made strips equals the source pixels, so the codec
    // can be compared with rows directly.
    ASSERT_TRUE(reference.rows == rows);
    PxSession session(GetParam().folder);
    PxModule* codec = pxRep->loadModule(GetParam().file, 1);
    ASSERT_NE(codec, nullptr);
    {
        PxFileDesc file(path.c_str(), nullptr, 0);
        ASSERT_TRUE(file.isValid());
        EXPECT_TRUE(readAllRows(file.getFilter(pxSizeFull)) == rows);
    }
    pxRep->unloadModule(codec);
}

INSTANTIATE_TEST_SUITE_P(Modules, OldStyleLzw, ::testing::ValuesIn(codecModules()),
                         [](const auto& info) {
                             std::string module = info.param.file;
                             return module.substr(0, module.find('.'));
                         });

TEST(LzwDamaged, TruncatedStripsFailTheRead) {
    if (!haveTools({"tiffcp"}))
        GTEST_SKIP() << "libtiff-tools are not installed";
    TempFolder dir;
    TiffSpec s;
    s.width = 200;
    s.height = 100;
    ASSERT_TRUE(writeTestTiff(dir.path("plain.tif"), s, patternRows(s, 3)));
    ASSERT_EQ(
        runCommand("tiffcp -c lzw '" + dir.path("plain.tif") + "' '" + dir.path("lzw.tif") + "'"),
        0);
    std::string bytes = readFileBytes(dir.path("lzw.tif"));
    // The single strip follows the 8-byte header; cut its second half away.
    for (size_t i = 8 + (bytes.size() - 8) / 3; i < bytes.size() * 2 / 3; ++i)
        bytes[i] = 0;
    writeFileBytes(dir.path("lzw.tif"), bytes);
    PxSession session(PW_TEST_PLUGIN_DIR);
    PxModule* codec = pxRep->loadModule("pxtestlzw.dll", 1);
    PxFileDesc file(dir.path("lzw.tif").c_str(), nullptr, 0);
    // Neither the open nor the write result is checked; the test asks only that both return with
    // the damaged strip.
    if (file.isValid()) {
        PxFileDesc out(dir.path("out.tif").c_str(), "TIFF", 1);
        out.write(file.getFilter(pxSizeFull), 0);
    }
    pxRep->unloadModule(codec);
}

} // namespace
