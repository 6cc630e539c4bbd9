// Converts a single-strip G4 bitonal image to tiled G4 and an RGB image to
// tiled PackBits, with this library, gdal_translate (with its default block
// cache, 5 % of memory, and with GDAL_CACHEMAX=64) and tiffcp, each in a
// child process, taking turns; prints median wall time and peak resident
// size of each, and our time over each peer's. Ours is a forked child
// without a program start-up: the ratios take each peer's start-up,
// measured apart, out of its time.
//
//   px80_convert_bench [bitonal side (20000)] [RGB side (10000)] [runs (3)]

#include "child_measure.h"
#include "px80.h"
#include "px_attributes.h"
#include "rgb_tiff.h"
#include "taking_turns.h"
#include "temp_folder.h"
#include "time_ratio.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

// Drawing-like bitonal rows: ruled lines, blocks of "text" and blank space.
void bitonalRow(uint32_t width, uint32_t y, std::vector<uint8_t>& row) {
    // The row vector is reused for every y, so it is cleared first; with MINISWHITE a set bit is
    // black, so an all-0xFF row is a solid ruled line, drawn on rows 0 to 2 of each 400-row band.
    std::fill(row.begin(), row.end(), 0);
    if (y % 400 < 3) {
        std::fill(row.begin(), row.end(), 0xFF);
        return;
    }
    // Rows 41 to 119 of each band get "text": x moves a whole byte at a time, so only bytes that
    // lie fully inside the width are set. For example, at x=0 and y=42, (0*7 + 7*3) % 5 is 1,
    // which is below 2, so byte 0 becomes 0x3C >> (42 % 3), that is 0x3C.
    if (y % 400 > 40 && y % 400 < 120)
        for (uint32_t x = 0; x + 8 <= width; x += 8)
            if (((x / 24) * 7 + (y / 6) * 3) % 5 < 2)
                row[x / 8] = uint8_t(0x3C >> ((y + x) % 3));
    // This pixel makes one vertical line a third of the way across on every row that is not a
    // ruled line. For width 20000, 20000/3 is 6666, and 6666/8 is byte 833.
    row[(width / 3) / 8] |= 0x80;
}

// Rows go out in order through TIFFWriteScanline into one strip holding the whole image. The
// answer is false if the open fails or any row fails, and the file is closed in both cases.
bool makeBitonal(const std::string& path, uint32_t side) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t)
        return false;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, side);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, side);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, side); // one strip
    // Each row is rounded up to whole bytes, so 20000 pixels take 2500 bytes.
    std::vector<uint8_t> row((side + 7) / 8);
    bool ok = true;
    for (uint32_t y = 0; ok && y < side; ++y) {
        bitonalRow(side, y, row);
        ok = TIFFWriteScanline(t, row.data(), y, 0) == 1;
    }
    TIFFClose(t);
    return ok;
}

// Flat areas with gradients, as in scanned maps.
bool makeRgb(const std::string& path, uint32_t side) {
    // The pattern uses 300-pixel squares. Where (x/300 + y/300) % 3 is 0 the square is a gradient
    // whose values wrap every 256 pixels through uint8_t. All other squares are one flat colour,
    // so square (0,0) is a gradient.
    return pwbench::writeRgbTiff(path, side, [side](uint32_t y, uint8_t* row) {
        for (uint32_t x = 0; x < side; ++x) {
            const bool flat = ((x / 300) + (y / 300)) % 3 != 0;
            row[3 * x] = flat ? 200 : uint8_t(x);
            row[3 * x + 1] = flat ? 180 : uint8_t(y);
            row[3 * x + 2] = flat ? 140 : uint8_t(x + y);
        }
    });
}

// What the utility program does for a tiled, compressed output.
int convertWithPx80(const std::string& in, const std::string& out, const char* encoding) {
    // pxEnter is paired with pxRep->leave below. The inner block destroys both file descriptors
    // before leave is called.
    pxEnter(0x800000, 0, 1);
    int result = 0;
    {
        PxFileDesc input(in.c_str(), nullptr, 0);
        PxFileDesc output(out.c_str(), "TIFF", 1);
        // The value is zeroed first and then set to 128, and the same value is used for both the
        // tile width and the tile length.
        PxAttributeValue tile{};
        tile.integer = 128;
        // The checks stop at the first failure, and the encoding is set only after both tile
        // sizes. If any step fails, result stays 0, and the callers count only 1 as success.
        if (input.isValid() && output.isValid() && output.setAttribute(TileWidth, &tile) &&
            output.setAttribute(TileLength, &tile) && output.setEncoding(encoding))
            result = output.write(input.getFilter(pxSizeFull), 0);
    }
    pxRep->leave();
    return result;
}

// main sets this before any call to compare, and it is never below 1.
int runs = 3;
// The peers' start-up alone: gdal_translate, tiffcp.
double gdalStartUp = 0, tiffcpStartUp = 0;

// The size is read before the success check. If the file is missing, the error code makes the
// output size print as 0.0. The output is removed only after a successful report, so the next
// measurement starts without it.
void report(const char* what, const pwbench::ChildMeasure& m, const std::string& out) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(out, ec);
    if (!m.ok) {
        std::printf("  %-34s failed or not installed\n", what);
        return;
    }
    std::printf("  %-34s %8.2f s  peak RSS %8.1f MB  output %8.1f MB\n", what, m.seconds,
                double(m.peakKb) / 1024, ec ? 0.0 : double(size) / (1 << 20));
    std::filesystem::remove(out, ec);
}

void compare(const std::string& dir, const std::string& in, const char* encoding,
             const char* gdalCompress, const char* tiffcpCompress) {
    const std::string ours = dir + "/ours.tif", gdal = dir + "/gdal.tif",
                      gdal64 = dir + "/gdal64.tif", tiffcp = dir + "/tiffcp.tif";
    // Every gdal_translate run gets the same tiling and compression options, and only the output
    // path differs between them.
    const auto gdalArgs = [&](const std::string& out) {
        return std::vector<std::string>{"gdal_translate",
                                        "-q",
                                        "-co",
                                        "TILED=YES",
                                        "-co",
                                        "BLOCKXSIZE=128",
                                        "-co",
                                        "BLOCKYSIZE=128",
                                        "-co",
                                        std::string("COMPRESS=") + gdalCompress,
                                        in,
                                        out};
    };
    // The env prefix puts GDAL_CACHEMAX in the environment of this one gdal_translate run only.
    std::vector<std::string> smallCache = gdalArgs(gdal64);
    smallCache.insert(smallCache.begin(), {"env", "GDAL_CACHEMAX=64"});
    // tiffcp's own allocation limit (256 MiB) would refuse the large cases.
    const std::vector<std::string> tiffcpArgs = {
        "tiffcp", "-m", "0", "-c", tiffcpCompress, "-t", "-w", "128", "-l", "128", in, tiffcp};
    // The four measurements keep this order, so m[0] is ours, m[1] and m[2] are the two
    // gdal_translate runs, and m[3] is tiffcp.
    const auto m = pwbench::medianMeasuresTakingTurns(
        {[&] {
             return pwbench::measureInChild(
                 [&] { return convertWithPx80(in, ours, encoding) == 1; });
         },
         [&] { return pwbench::measureProgram(gdalArgs(gdal), true); },
         [&] { return pwbench::measureProgram(smallCache, true); },
         [&] { return pwbench::measureProgram(tiffcpArgs, true); }},
        runs);
    std::printf("  median of %d\n", runs);
    report("px80", m[0], ours);
    report("gdal_translate, default cache", m[1], gdal);
    report("gdal_translate, GDAL_CACHEMAX=64", m[2], gdal64);
    report("tiffcp", m[3], tiffcp);
    if (!m[0].ok)
        return;
    const char* note = "its start-up taken out";
    const std::pair<const char*, double> peers[] = {
        {"gdal_translate (default cache)", gdalStartUp},
        {"gdal_translate (GDAL_CACHEMAX=64)", gdalStartUp},
        {"tiffcp", tiffcpStartUp}};
    // peers[i] belongs with m[i + 1]. A ratio is printed only when both our run and that peer's
    // run succeeded, and both gdal_translate runs use the same start-up time.
    for (size_t i = 0; i < 3; ++i)
        if (m[i + 1].ok)
            pwbench::printTimeRatio(peers[i].first, m[0].seconds,
                                    pwbench::lessStartUp(m[i + 1], peers[i].second), note);
}

} // namespace

int main(int argc, char** argv) {
    const uint32_t bitonalSide = argc > 1 ? uint32_t(std::atoi(argv[1])) : 20000;
    const uint32_t rgbSide = argc > 2 ? uint32_t(std::atoi(argv[2])) : 10000;
    // A count below 1 is raised to 1, so the medians always have at least one run.
    if (argc > 3)
        runs = std::max(1, std::atoi(argv[3]));
    const TempFolder folder("px80bench", "/tmp");
    const std::string& dir = folder.path();
    // A null handler silences libtiff warnings for this process.
    TIFFSetWarningHandler(nullptr);
    // Each peer's start-up is measured once, before any conversion, and every later ratio reuses
    // that figure.
    gdalStartUp = pwbench::medianStartUp({"gdal_translate", "--version"});
    tiffcpStartUp = pwbench::medianStartUp({"tiffcp"});
    std::printf("%s\nstart-up alone: gdal_translate %.3f s, tiffcp %.3f s\n",
                pwbench::kRatioDirection, gdalStartUp, tiffcpStartUp);

    std::printf("single-strip G4 %u x %u -> tiled (128) G4\n", bitonalSide, bitonalSide);
    const std::string g4 = dir + "/g4.tif", g4half = dir + "/g4half.tif";
    if (!makeBitonal(g4, bitonalSide))
        return 1;
    compare(dir, g4, "CCITT G4 2D", "CCITTFAX4", "g4");
    {
        // Same width, half the rows: peak memory follows the width only.
        TIFF* half = TIFFOpen(g4half.c_str(), "w");
        // The top half of the full image's rows is copied in order into a new single-strip G4 file
        // of the same width.
        TIFF* full = TIFFOpen(g4.c_str(), "r");
        const uint32_t rows = bitonalSide / 2;
        TIFFSetField(half, TIFFTAG_IMAGEWIDTH, bitonalSide);
        TIFFSetField(half, TIFFTAG_IMAGELENGTH, rows);
        TIFFSetField(half, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(half, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(half, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(half, TIFFTAG_ROWSPERSTRIP, rows);
        std::vector<uint8_t> row((bitonalSide + 7) / 8);
        for (uint32_t y = 0; y < rows; ++y) {
            TIFFReadScanline(full, row.data(), y, 0);
            TIFFWriteScanline(half, row.data(), y, 0);
        }
        TIFFClose(full);
        TIFFClose(half);
        const std::string out = dir + "/out.tif";
        // This case is measured once in its own child and does not take turns with the peers.
        report("px80, same width, half height", pwbench::measureInChild([&] {
                   return convertWithPx80(g4half, out, "CCITT G4 2D") == 1;
               }),
               out);
    }
    // The bitonal inputs are removed before the RGB image is made, so both inputs never take up
    // the temporary folder at the same time.
    std::filesystem::remove(g4);
    std::filesystem::remove(g4half);

    std::printf("RGB %u x %u -> tiled (128) PackBits\n", rgbSide, rgbSide);
    const std::string rgb = dir + "/rgb.tif";
    if (!makeRgb(rgb, rgbSide))
        return 1;
    // Our side gets the encoding name, while gdal_translate and tiffcp get their own names for
    // PackBits.
    compare(dir, rgb, "MACPAINT PACKBITS", "PACKBITS", "packbits");
    return 0;
}
