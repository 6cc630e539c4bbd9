// Uncompressed strips and tiles are read row by row from the file: a
// sub-sampled read takes only the rows it keeps from the file where the
// rows are wide, gives the same pixels as the file holds, and stops at
// the stored bytes as libtiff does.
#include "px80_test_support.h"
#include "tiff_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Bytes this process has read from files so far.
uint64_t bytesRead() {
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}

// Rewrites the byte count of the last strip of a little-endian classic
// TIFF whose strip byte counts (more than one) are 32-bit values.
void setLastStripByteCount(const std::string& path, uint32_t count) {
    std::string bytes = readFileBytes(path);
    const auto at = [&](uint32_t offset, int size) {
        uint32_t v = 0;
        for (int i = size - 1; i >= 0; --i)
            v = v << 8 | uint8_t(bytes.at(offset + uint32_t(i)));
        return v;
    };
    const uint32_t ifd = at(4, 4);
    for (uint32_t e = 0; e < at(ifd, 2); ++e) {
        const uint32_t entry = ifd + 2 + 12 * e;
        if (at(entry, 2) != TIFFTAG_STRIPBYTECOUNTS)
            continue;
        ASSERT_EQ(at(entry + 2, 2), uint32_t(TIFF_LONG));
        const uint32_t last = at(entry + 8, 4) + 4 * (at(entry + 4, 4) - 1);
        for (int i = 0; i < 4; ++i)
            bytes.at(last + uint32_t(i)) = char(count >> (8 * i));
        writeFileBytes(path, bytes);
        return;
    }
    FAIL() << "no strip byte counts";
}

struct StoredCase {
    const char* name;
    uint32_t width, height, tile, rowsPerStrip;
    uint16_t bps, spp;
    int factor;
    double mostShareRead; // of the file, for the sub-sampled read
};

class StoredRows : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredRows, SubSamplingReadsTheKeptRowsOnly) {
    const StoredCase& c = GetParam();
    TempFolder dir;
    PxSession session(dir.path());
    TiffSpec spec;
    spec.width = c.width;
    spec.height = c.height;
    spec.bitsPerSample = c.bps;
    spec.samplesPerPixel = c.spp;
    spec.photometric = c.spp == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    spec.tileWidth = spec.tileLength = c.tile;
    if (c.tile)
        spec.tileWidth = 1024;
    spec.rowsPerStrip = c.rowsPerStrip;
    const auto rows = patternRows(spec, 3);
    const std::string path = dir.path("in.tif");
    ASSERT_TRUE(writeTestTiff(path, spec, rows));
    const double fileBytes = double(std::filesystem::file_size(path));

    PxFileDesc file(path.c_str(), nullptr, 0);
    ASSERT_TRUE(file.isValid());
    const uint64_t before = bytesRead();
    const Pxf scaled = newPxfScale(file.getFilter(pxSizeFull), 1.0 / c.factor, 1.0 / c.factor,
                                   Pxf::QualityNearest);
    ASSERT_FALSE(scaled.isNull());
    const auto out = readAllRows(scaled);
    const double share = double(bytesRead() - before) / fileBytes;
    EXPECT_LT(share, c.mostShareRead);

    const PxSize size = scaled.format().size;
    const uint64_t inRow = tiffRowBytes(spec), outRow = scaled.format().rowBytes();
    ASSERT_EQ(out.size(), outRow * uint64_t(size.height));
    const int pixelBytes = c.bps / 8 * c.spp;
    int mismatches = 0;
    for (int32_t y = 0; y < size.height; ++y)
        for (int32_t x = 0; x < size.width; ++x) {
            const auto sx = int64_t(std::floor((x + 0.5) * c.factor));
            const auto sy = int64_t(std::floor((y + 0.5) * c.factor));
            for (int k = 0; k < pixelBytes; ++k)
                mismatches +=
                    out[y * outRow + x * pixelBytes + k] != rows[sy * inRow + sx * pixelBytes + k];
        }
    EXPECT_EQ(mismatches, 0);
}

const StoredCase kStoredCases[] = {
    {"RgbStrips", 11000, 256, 0, 64, 8, 3, 4, 0.3},
    {"GreyOneStrip", 40000, 120, 0, 0, 8, 1, 2, 0.6},
    {"RgbTiles", 2048, 512, 64, 0, 8, 3, 8, 0.2},
};

INSTANTIATE_TEST_SUITE_P(Layouts, StoredRows, ::testing::ValuesIn(kStoredCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A file cut short inside its last strip: the rows the remaining bytes
// hold read, the others fail, whether asked in order or skipping.
TEST(StoredRows, StopAtTheStoredBytesAsLibtiffDoes) {
    TempFolder dir;
    PxSession session(dir.path());
    TiffSpec spec;
    spec.width = 30000;
    spec.height = 40;
    spec.rowsPerStrip = 16;
    const auto rows = patternRows(spec, 4);
    const std::string path = dir.path("cut.tif");
    ASSERT_TRUE(writeTestTiff(path, spec, rows));
    // The last strip (rows 32 to 39) keeps 3.5 rows: its byte count says
    // so, as a writer that stopped early would leave it.
    setLastStripByteCount(path, 30000 * 3 + 15000);

    std::vector<bool> libtiffReads;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    std::vector<uint8_t> row(30000);
    for (uint32_t y = 0; y < 40; ++y)
        libtiffReads.push_back(TIFFReadScanline(tif, row.data(), y, 0) == 1);
    TIFFClose(tif);
    ASSERT_TRUE(libtiffReads[34]);
    ASSERT_FALSE(libtiffReads[35]);

    for (const int32_t step : {1, 3}) {
        PxFileDesc file(path.c_str(), nullptr, 0);
        ASSERT_TRUE(file.isValid());
        const Pxf filter = file.getFilter(pxSizeFull);
        for (int32_t y = 0; y < 40; y += step) {
            const bool read = filter.rep()->readRows(y, 1, row.data());
            EXPECT_EQ(read, libtiffReads[size_t(y)]) << "row " << y << " step " << step;
            if (read) {
                EXPECT_TRUE(std::equal(row.begin(), row.end(), rows.begin() + y * 30000))
                    << "row " << y;
            }
        }
    }
}

} // namespace
