/*
 * Exercises pixel filters: bitwise OR and AND of one-bit images pasted back in place, nearest and
 * average scaling checked against a centre-sampling formula, refusal of bad inputs, agreement with
 * GDAL, and conversion of palette and one-bit images to RGB. Each test writes TIFF files into the
 * fixture's temp folder with writeTestTiff and opens them through PxFileDesc or PxImg. It then
 * builds filters on them, reads the result with readAllRows and compares each pixel with a value
 * computed from the rows it wrote.
 */
#include "px80_test_support.h"
#include "tiff_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>

namespace {

// Pixels are packed most significant bit first, so x = 10 reads byte 1 of the row under mask 0x20.
bool bitAt(const std::vector<uint8_t>& rows, uint64_t rowBytes, int64_t x, int64_t y) {
    return rows[uint64_t(y) * rowBytes + uint64_t(x) / 8] & (0x80 >> (x % 8));
}

class FilterTest : public ::testing::Test {
protected:
    // A failed write is recorded with a non-fatal EXPECT, and the path is still returned so the
    // test goes on to report what follows.
    std::string writeImage(const char* name, const TiffSpec& spec,
                           const std::vector<uint8_t>& rows) {
        const std::string path = dir_.path(name);
        EXPECT_TRUE(writeTestTiff(path, spec, rows));
        return path;
    }
    // Fields not set here keep the TiffSpec defaults, so compression, tiling and extra samples
    // come from the fixture unless a test sets them.
    static TiffSpec spec(uint32_t w, uint32_t h, uint16_t bps, uint16_t spp, uint16_t photometric) {
        TiffSpec s;
        s.width = w;
        s.height = h;
        s.bitsPerSample = bps;
        s.samplesPerPixel = spp;
        s.photometric = photometric;
        return s;
    }

    // Declared before session_ because members are built in declaration order and session_ takes
    // its path.
    TempFolder dir_;
    PxSession session_{dir_.path()};
};

// The op, each image's photometric, the region's origin in a (ax, ay) and in b (bx, by), and the
// region's size w x h.
struct BitCase {
    Pxf::BitOp op;
    uint16_t photometricA, photometricB;
    int32_t ax, ay, bx, by, w, h;
};

// A pixel is on when it is black, whatever its storage.
bool isOn(bool bit, uint16_t photometric) {
    // A min-is-white bit of 1 is black, and a min-is-black bit of 0 is black.
    return photometric == PHOTOMETRIC_MINISWHITE ? bit : !bit;
}

class BitwiseTruthTable : public FilterTest, public ::testing::WithParamInterface<BitCase> {};

// Every combination of a and b bits occurs at odd offsets in both images;
// inside the region the merged image shows OR or AND of the black pixels
// of both, whichever way each stores them, and outside it a is untouched.
TEST_P(BitwiseTruthTable, CombinesTheColoursInPlace) {
    const BitCase& c = GetParam();
    // The widths 203 and 190 give rows of 26 and 24 bytes, so the two images' bit positions do not
    // line up byte for byte.
    const TiffSpec sa = spec(203, 9, 1, 1, c.photometricA);
    const TiffSpec sb = spec(190, 8, 1, 1, c.photometricB);
    const auto a = patternRows(sa, 21), b = patternRows(sb, 22);
    PxImg w(writeImage("a.tif", sa, a).c_str(), pxSizeAny);
    PxImg other(writeImage("b.tif", sb, b).c_str(), pxSizeAny);
    // Both windows have the same size, and the result is pasted at a's own window origin, so only
    // that region of w can change.
    const Pxf p = w.getFilter({c.w, c.h}, {c.ax, c.ay});
    const Pxf q = other.getFilter({c.w, c.h}, {c.bx, c.by});
    const Pxf r = newPxfBitwise(p, q, c.op);
    ASSERT_FALSE(r.isNull());
    ASSERT_EQ(w.paste(r, {c.ax, c.ay}, pxPixelNull), 1);

    const auto merged = readAllRows(w.getFilter(pxSizeFull, pxOffsetOrigin));
    const uint64_t ra = tiffRowBytes(sa), rb = tiffRowBytes(sb);
    int mismatches = 0;
    for (int64_t y = 0; y < 9; ++y)
        for (int64_t x = 0; x < 203; ++x) {
            bool want = bitAt(a, ra, x, y);
            const int64_t u = x - c.ax, v = y - c.ay;
            // (u, v) is the pixel's place inside the region; pixels outside it must still equal
            // a's original bit.
            if (u >= 0 && u < c.w && v >= 0 && v < c.h) {
                const bool onA = isOn(want, c.photometricA);
                const bool onB = isOn(bitAt(b, rb, c.bx + u, c.by + v), c.photometricB);
                const bool on = c.op == Pxf::BitOpOr ? (onA || onB) : (onA && onB);
                want = isOn(on, c.photometricA); // its own inverse
            }
            mismatches += bitAt(merged, ra, x, y) != want;
        }
    EXPECT_EQ(mismatches, 0);
}

constexpr uint16_t kWhiteIsZero = PHOTOMETRIC_MINISWHITE;
constexpr uint16_t kBlackIsZero = PHOTOMETRIC_MINISBLACK;

// Both ops run with every pairing of photometrics. Widths such as 150, 133, 171 and 65 and odd
// offsets cross byte boundaries unevenly, and the 64 x 8 case at the origin is fully byte-aligned.
INSTANTIATE_TEST_SUITE_P(
    Cases, BitwiseTruthTable,
    ::testing::Values(BitCase{Pxf::BitOpOr, kWhiteIsZero, kWhiteIsZero, 3, 1, 5, 0, 150, 6},
                      BitCase{Pxf::BitOpAnd, kWhiteIsZero, kWhiteIsZero, 13, 2, 1, 1, 133, 5},
                      BitCase{Pxf::BitOpOr, kWhiteIsZero, kBlackIsZero, 7, 0, 11, 2, 171, 6},
                      BitCase{Pxf::BitOpAnd, kWhiteIsZero, kBlackIsZero, 1, 3, 0, 0, 65, 4},
                      BitCase{Pxf::BitOpOr, kWhiteIsZero, kWhiteIsZero, 0, 0, 0, 0, 64, 8},
                      BitCase{Pxf::BitOpOr, kBlackIsZero, kBlackIsZero, 3, 1, 5, 0, 150, 6},
                      BitCase{Pxf::BitOpAnd, kBlackIsZero, kBlackIsZero, 13, 2, 1, 1, 133, 5},
                      BitCase{Pxf::BitOpOr, kBlackIsZero, kWhiteIsZero, 7, 0, 11, 2, 171, 6},
                      BitCase{Pxf::BitOpAnd, kBlackIsZero, kWhiteIsZero, 1, 3, 0, 0, 65, 4}));

// Three refusals: an 8-bit grey input with a one-bit one, an op value outside the enum, and a null
// first filter.
TEST_F(FilterTest, BitwiseRefusesOtherPixelTypesAndOps) {
    const TiffSpec g = spec(8, 8, 8, 1, PHOTOMETRIC_MINISBLACK);
    const TiffSpec m = spec(8, 8, 1, 1, PHOTOMETRIC_MINISBLACK);
    PxFileDesc grey(writeImage("g.tif", g, patternRows(g, 1)).c_str(), nullptr, 0);
    PxFileDesc bits(writeImage("m.tif", m, patternRows(m, 1)).c_str(), nullptr, 0);
    EXPECT_TRUE(newPxfBitwise(grey.getFilter(pxSizeFull), bits.getFilter(pxSizeFull), Pxf::BitOpOr)
                    .isNull());
    EXPECT_TRUE(newPxfBitwise(bits.getFilter(pxSizeFull), bits.getFilter(pxSizeFull), Pxf::BitOp(2))
                    .isNull());
    EXPECT_TRUE(newPxfBitwise(Pxf(), bits.getFilter(pxSizeFull), Pxf::BitOpAnd).isNull());
}

// f is the shrink factor, so the filter is given 1 / f.
struct ScaleCase {
    uint16_t bps, spp;
    uint32_t w, h;
    double f;
};

class NearestScale : public FilterTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(NearestScale, EqualsTheCentreSamplingFormula) {
    const ScaleCase& c = GetParam();
    const TiffSpec s =
        spec(c.w, c.h, c.bps, c.spp, c.spp == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    const auto rows = patternRows(s, 9);
    PxFileDesc file(writeImage("in.tif", s, rows).c_str(), nullptr, 0);
    const Pxf scaled =
        newPxfScale(file.getFilter(pxSizeFull), 1 / c.f, 1 / c.f, Pxf::QualityNearest);
    ASSERT_FALSE(scaled.isNull());
    // Recomputed through the same double divisions, so the expected pixels use exactly the factor
    // the filter sees. For 301 x 200 at f = 2, the output is floor(150.5 + 0.5) = 151 by 100.
    const double f = 1 / (1 / c.f);
    const auto ow = std::max<int32_t>(1, int32_t(std::floor(c.w / f + 0.5)));
    const auto oh = std::max<int32_t>(1, int32_t(std::floor(c.h / f + 0.5)));
    ASSERT_EQ(scaled.format().size, (PxSize{ow, oh}));
    EXPECT_EQ(scaled.format().pixelType, file.pixelType());
    const auto out = readAllRows(scaled);
    const uint64_t inRow = tiffRowBytes(s), outRow = scaled.format().rowBytes();
    int mismatches = 0;
    for (int32_t y = 0; y < oh; ++y)
        for (int32_t x = 0; x < ow; ++x) {
            // Centre sampling clamped to the last column. At 301 wide with f = 2, x = 150 gives
            // floor(301) = 301, clamped to 300. At 3 x 3 with f = 10, the size rounds to 0, is
            // raised to 1, and pixel 0 samples floor(5) clamped to 2.
            const auto sx = std::min<int64_t>(c.w - 1, int64_t(std::floor((x + 0.5) * f)));
            const auto sy = std::min<int64_t>(c.h - 1, int64_t(std::floor((y + 0.5) * f)));
            // One-bit rows are compared bit by bit, and other layouts sample by sample in bytes.
            if (c.bps == 1)
                mismatches += bitAt(out, outRow, x, y) != bitAt(rows, inRow, sx, sy);
            else
                for (int k = 0; k < c.spp; ++k)
                    mismatches +=
                        out[y * outRow + x * c.spp + k] != rows[sy * inRow + sx * c.spp + k];
        }
    EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NearestScale,
    ::testing::Values(ScaleCase{8, 1, 301, 200, 2}, ScaleCase{8, 3, 250, 97, 3},
                      ScaleCase{1, 1, 301, 150, 4}, ScaleCase{1, 1, 77, 40, 2.5},
                      ScaleCase{8, 1, 500, 333, 7.3}, ScaleCase{8, 1, 3, 3, 10},
                      // One-bit rows at edge widths and factors.
                      ScaleCase{1, 1, 65, 9, 1}, ScaleCase{1, 1, 63, 5, 2},
                      ScaleCase{1, 1, 9, 3, 8}, ScaleCase{1, 1, 1000, 3, 9},
                      ScaleCase{1, 1, 130, 4, 1.3}, ScaleCase{1, 1, 1, 1, 3}));

// Every pixel layout the library reads, from each way a file keeps its rows
// (stored strips, stored tiles, coded strips), at whole factors from 1 to
// far beyond the image: each output sample is the source sample a plain
// nearest-pixel pick names.
struct Layout {
    // name becomes part of the generated test name.
    const char* name;
    uint16_t bps, spp, photometric;
};

struct Storage {
    const char* name;
    // tile is the tile side, 0 for strips; rowsPerStrip is 0 when tiled.
    uint16_t compression;
    uint32_t tile, rowsPerStrip;
};

class NearestScaleOfLayouts
    : public FilterTest,
      public ::testing::WithParamInterface<std::tuple<Layout, Storage, double>> {};

// Sample k of pixel x in a row of the file's layout; palette indices of
// fewer than 8 bits come out as the index, 8-bit min-is-white grey as black
// 0, as the library presents them.
int fileSample(const uint8_t* row, const Layout& l, int64_t x, int k) {
    // Two 4-bit indices per byte, high nibble first, so x = 3 reads the low nibble of byte 1.
    if (l.bps == 4)
        return (row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF;
    const int v = row[x * l.spp + k];
    // Stored 8-bit min-is-white grey is inverted, so a stored 200 is expected as 55.
    return l.bps == 8 && l.photometric == PHOTOMETRIC_MINISWHITE ? 255 - v : v;
}

TEST_P(NearestScaleOfLayouts, PicksTheNearestSourcePixel) {
    const auto& [l, st, factor] = GetParam();
    // 37 x 29 leaves partial 16-pixel tiles (37 = 2 x 16 + 5) and short last strips (29 = 5 x 5 +
    // 4 = 7 x 4 + 1).
    const uint32_t w = 37, h = 29;
    TiffSpec s = spec(w, h, l.bps, l.spp, l.photometric);
    // Four samples are written as RGB plus one unassociated alpha sample.
    if (l.spp == 4)
        s.extraSamples = {EXTRASAMPLE_UNASSALPHA};
    s.compression = st.compression;
    s.tileWidth = s.tileLength = st.tile;
    s.rowsPerStrip = st.rowsPerStrip;
    const auto rows = patternRows(s, 5);
    PxFileDesc file(writeImage("in.tif", s, rows).c_str(), nullptr, 0);
    ASSERT_TRUE(file.isValid());
    const Pxf scaled =
        newPxfScale(file.getFilter(pxSizeFull), 1 / factor, 1 / factor, Pxf::QualityNearest);
    ASSERT_FALSE(scaled.isNull());
    const double f = 1 / (1 / factor);
    // At factor 1000 both sizes round to 0 and are raised to 1, and pixel 0 samples floor(500),
    // clamped to column 36 and row 28.
    const auto ow = std::max<int32_t>(1, int32_t(std::floor(w / f + 0.5)));
    const auto oh = std::max<int32_t>(1, int32_t(std::floor(h / f + 0.5)));
    ASSERT_EQ(scaled.format().size, (PxSize{ow, oh}));
    const auto out = readAllRows(scaled);
    const uint64_t inRow = tiffRowBytes(s), outRow = scaled.format().rowBytes();
    int mismatches = 0;
    for (int32_t y = 0; y < oh; ++y)
        for (int32_t x = 0; x < ow; ++x) {
            const auto sx = std::min<int64_t>(w - 1, int64_t(std::floor((x + 0.5) * f)));
            const auto sy = std::min<int64_t>(h - 1, int64_t(std::floor((y + 0.5) * f)));
            if (l.bps == 1) {
                mismatches += bitAt(out, outRow, x, y) != bitAt(rows, inRow, sx, sy);
                continue;
            }
            for (int k = 0; k < l.spp; ++k)
                mismatches +=
                    out[y * outRow + x * l.spp + k] != fileSample(&rows[sy * inRow], l, sx, k);
        }
    EXPECT_EQ(mismatches, 0);
    // The mask keeps the pad bits; for ow = 5 it is 0x07, the three low bits after pixel 4.
    if (l.bps == 1 && ow % 8) { // bits past the last output pixel are 0
        for (int32_t y = 0; y < oh; ++y)
            EXPECT_EQ(out[y * outRow + outRow - 1] & (0xFF >> (ow % 8)), 0) << y;
    }
}

// 8 layouts x 3 storages x 5 factors make 120 tests.
INSTANTIATE_TEST_SUITE_P(
    Table, NearestScaleOfLayouts,
    ::testing::Combine(
        ::testing::Values(Layout{"bitonal_min_is_white", 1, 1, PHOTOMETRIC_MINISWHITE},
                          Layout{"bitonal_min_is_black", 1, 1, PHOTOMETRIC_MINISBLACK},
                          Layout{"grey", 8, 1, PHOTOMETRIC_MINISBLACK},
                          Layout{"grey_min_is_white", 8, 1, PHOTOMETRIC_MINISWHITE},
                          Layout{"palette", 8, 1, PHOTOMETRIC_PALETTE},
                          Layout{"palette_4_bit", 4, 1, PHOTOMETRIC_PALETTE},
                          Layout{"rgb", 8, 3, PHOTOMETRIC_RGB},
                          Layout{"rgba", 8, 4, PHOTOMETRIC_RGB}),
        ::testing::Values(Storage{"stored_strips", COMPRESSION_NONE, 0, 5},
                          Storage{"stored_tiles", COMPRESSION_NONE, 16, 0},
                          Storage{"packbits_strips", COMPRESSION_PACKBITS, 0, 7}),
        ::testing::Values(1.0, 2.0, 3.0, 7.0, 1000.0)),
    [](const auto& info) {
        // The factor is printed as an int, which names them uniquely only because every factor
        // listed is whole, e.g. rgb_stored_tiles_by_7.
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name +
               "_by_" + std::to_string(int(std::get<2>(info.param)));
    });

TEST_F(FilterTest, AverageScaleOfGreyAndRgb) {
    for (uint16_t spp : {uint16_t(1), uint16_t(3)}) {
        const TiffSpec s = spec(5, 4, 8, spp, spp == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
        std::vector<uint8_t> rows(5 * 4 * spp);
        // uint8_t wraps, so byte i holds (i x 13) mod 256.
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = uint8_t(i * 13);
        PxFileDesc file(writeImage("avg.tif", s, rows).c_str(), nullptr, 0);
        const Pxf scaled = newPxfScale(file.getFilter(pxSizeFull), 0.5, 0.5, Pxf::QualityAverage);
        ASSERT_EQ(scaled.format().size, (PxSize{3, 2})); // floor(2.5 + 0.5), floor(2 + 0.5)
        const auto out = readAllRows(scaled);
        auto at = [&](int x, int y, int k) { return int(rows[(y * 5 + x) * spp + k]); };
        for (int k = 0; k < spp; ++k) {
            // Output pixel 0 is the rounded mean of the 2 x 2 source block, with +2 rounding to
            // the nearest on division by 4.
            EXPECT_EQ(out[0 * spp + k],
                      (at(0, 0, k) + at(1, 0, k) + at(0, 1, k) + at(1, 1, k) + 2) / 4);
            // The last column covers only source column 4.
            EXPECT_EQ(out[2 * spp + k], (at(4, 0, k) + at(4, 1, k) + 1) / 2);
        }
    }
}

TEST_F(FilterTest, ScaleRefusesNonsenseFactors) {
    const TiffSpec s = spec(8, 8, 8, 1, PHOTOMETRIC_MINISBLACK);
    PxFileDesc file(writeImage("s.tif", s, patternRows(s, 1)).c_str(), nullptr, 0);
    // Zero, negative, NaN and infinite factors must all give a null filter.
    for (double f : {0.0, -0.5, std::nan(""), double(INFINITY)})
        EXPECT_TRUE(newPxfScale(file.getFilter(pxSizeFull), f, f, Pxf::QualityNearest).isNull())
            << f;
    // Quality(3) is not one of the named qualities.
    EXPECT_TRUE(newPxfScale(file.getFilter(pxSizeFull), 0.5, 0.5, Pxf::Quality(3)).isNull());
}

// GDAL's nearest resampling, when present, picks the same pixels.
TEST_F(FilterTest, NearestScaleMatchesGdal) {
    // The test is skipped rather than failed when the tools are absent.
    if (!haveTools({"gdal_translate", "gdalinfo"}))
        GTEST_SKIP() << "gdal-bin is not installed";
    // 1000 x 600 at 0.25 gives 250 x 150, the size GDAL is asked for.
    const TiffSpec s = spec(1000, 600, 8, 1, PHOTOMETRIC_MINISBLACK);
    const std::string in = writeImage("in.tif", s, patternRows(s, 3));
    {
        PxFileDesc file(in.c_str(), nullptr, 0);
        PxFileDesc out(dir_.path("ours.tif").c_str(), "TIFF", 1);
        ASSERT_EQ(
            out.write(newPxfScale(file.getFilter(pxSizeFull), 0.25, 0.25, Pxf::QualityNearest), 0),
            1);
    }
    ASSERT_EQ(runCommand("gdal_translate -q -r nearest -outsize 250 150 '" + in + "' '" +
                         dir_.path("gdal.tif") + "'"),
              0);
    TiffFacts ours, gdal;
    ASSERT_TRUE(readTestTiff(dir_.path("ours.tif"), ours));
    ASSERT_TRUE(readTestTiff(dir_.path("gdal.tif"), gdal));
    EXPECT_TRUE(ours.rows == gdal.rows);
    // Returns the "Checksum=..." line of gdalinfo, or "none" when there is none, so two files
    // without one compare equal.
    auto checksum = [&](const std::string& path) {
        std::string text;
        runCommand("gdalinfo -checksum " + shellQuoted(path), &text);
        const auto at = text.find("Checksum=");
        return at == std::string::npos ? std::string("none")
                                       : text.substr(at, text.find('\n', at) - at);
    };
    EXPECT_EQ(checksum(dir_.path("ours.tif")), checksum(dir_.path("gdal.tif")));
}

TEST_F(FilterTest, ConvertPaletteAndGreyToRgb) {
    TiffSpec p = spec(20, 3, 8, 1, PHOTOMETRIC_PALETTE);
    const auto rows = patternRows(p, 2);
    PxFileDesc file(writeImage("p.tif", p, rows).c_str(), nullptr, 0);
    // Palette indices expand to four-sample RGB; code 4 and colour space id 4 are checked next, id
    // 4 being csRgb's.
    const Pxf rgba = newPxfConvert(file.getFilter(pxSizeFull), csRgb, 4, pxPixelNull);
    ASSERT_FALSE(rgba.isNull());
    EXPECT_EQ(rgba.format().pixelType.code(), 4);
    EXPECT_EQ(rgba.format().colorSpaceId, 4);
    const auto out = readAllRows(rgba);
    for (size_t i = 0; i < rows.size(); ++i) {
        uint8_t rgb[3];
        testPaletteColour(rows[i], rgb);
        ASSERT_EQ(out[4 * i], rgb[0]);
        ASSERT_EQ(out[4 * i + 1], rgb[1]);
        ASSERT_EQ(out[4 * i + 2], rgb[2]);
        ASSERT_EQ(out[4 * i + 3], 255); // no transparency index
    }

    const TiffSpec m = spec(10, 1, 1, 1, PHOTOMETRIC_MINISWHITE);
    // One row of 10 pixels in 2 bytes: 0xA0 sets bits 0 and 2, so pixel 0 is 1 and pixel 1 is 0.
    PxFileDesc bits(writeImage("m.tif", m, {0xA0, 0x00}).c_str(), nullptr, 0);
    const auto rgb = readAllRows(newPxfConvert(bits.getFilter(pxSizeFull), csRgb, 3, pxPixelNull));
    // 10 pixels x 3 samples.
    ASSERT_EQ(rgb.size(), 30u);
    EXPECT_EQ(rgb[0], 0);   // bit 1, white is zero: black
    EXPECT_EQ(rgb[3], 255); // bit 0: white
    // Asking for grey with 2 samples is refused.
    EXPECT_TRUE(newPxfConvert(bits.getFilter(pxSizeFull), csGray, 2, pxPixelNull).isNull());
}

} // namespace
