// Seed images of the imaging-library fuzzer: small TIFF files in every
// layout and compression the library reads (written with libtiff), PNG and
// JPEG files (libpng, libjpeg), BMP files laid out byte by byte and MrSID
// files of both generations from the test-side writers, among them the
// damaged and hostile ones: a generation-2 width byte damaged (grey and
// RGB), single runaway blocks and headers over no records, claiming sizes
// from 60000 to 2^31 - 1 on a side; a generation-3 width byte damaged,
// 65535-sample sub-blocks with and without coded planes under claims of
// 10000 to 40000, and a signed sample range.

#include "image_fixtures.h"
#include "mg2_encoder.h"
#include "mg2_hostile_files.h"
#include "mg3_file_writer.h"
#include "mg3_hostile_files.h"
#include "seed_folder.h"
#include "tiff_fixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <png.h>
#include <string>
#include <unistd.h>

namespace {

// Reads the whole file as bytes. A file that cannot be opened gives an empty string, because the
// stream iterator then starts at its end.
std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Files written through a library go to a scratch folder first, and are copied into the seed
// folder only when the writer reports success. A failed write leaves that seed out without any
// error. BMP bytes are built in memory and go straight in.
class Seeds {
public:
    // The scratch folder is named after the process id, so runs at the same time each get their
    // own.
    explicit Seeds(const pwfuzz::SeedFolder& folder)
        : folder_(folder), scratch_(std::filesystem::temp_directory_path() /
                                    ("pwfuzz-seeds-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(scratch_);
    }
    // Removes the scratch folder and everything written into it.
    ~Seeds() { std::filesystem::remove_all(scratch_); }

    void tiff(const std::string& name, const TiffSpec& spec) {
        const std::string path = (scratch_ / name).string();
        if (writeTestTiff(path, spec, patternRows(spec, 7)))
            folder_.write(name, readWhole(path));
    }
    void png(const std::string& name, const PngSpec& spec, size_t channels) {
        const std::string path = (scratch_ / name).string();
        // Each row is rounded up to whole bytes. For the 9-pixel palette image at 4 bits this
        // gives (9·1·4 + 7) / 8 = 5 bytes; for 2-bit grey it gives (18 + 7) / 8 = 3.
        const size_t rowBytes = (spec.width * channels * spec.bitDepth + 7) / 8;
        std::vector<uint8_t> rows(rowBytes * spec.height);
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = static_cast<uint8_t>(i * 13);
        if (writeTestPng(path, spec, rows))
            folder_.write(name, readWhole(path));
    }
    void jpeg(const std::string& name, uint32_t width, uint32_t height, int components) {
        const std::string path = (scratch_ / name).string();
        std::vector<uint8_t> rows(size_t(width) * height * components);
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = static_cast<uint8_t>(i * 5);
        if (writeTestJpeg(path, width, height, components, rows, 75))
            folder_.write(name, readWhole(path));
    }
    void bytes(const std::string& name, const std::vector<uint8_t>& bytes) {
        folder_.write(name, std::string(bytes.begin(), bytes.end()));
    }
    void bmp(const std::string& name, const BmpSpec& spec) {
        // Rows are sized the same way: 7 pixels at 24 bits take 21 bytes, and 13 pixels at 1 bit
        // take 2. A negative height marks top-down rows in BMP, so its absolute value counts them.
        const size_t rowBytes = (size_t(spec.width) * spec.bitCount + 7) / 8;
        std::vector<uint8_t> rows(rowBytes * size_t(std::abs(spec.height)), 0x5A);
        folder_.write(name, testBmpBytes(spec, rows));
    }

private:
    const pwfuzz::SeedFolder& folder_;
    std::filesystem::path scratch_;
};

// Every TIFF seed is 19×11 in strips of four rows: three strips, the last one holding three rows.
TiffSpec tiffSpec(uint16_t bits, uint16_t samples, uint16_t photometric, uint16_t compression) {
    TiffSpec spec;
    spec.width = 19;
    spec.height = 11;
    spec.bitsPerSample = bits;
    spec.samplesPerPixel = samples;
    spec.photometric = photometric;
    spec.compression = compression;
    spec.rowsPerStrip = 4;
    return spec;
}

} // namespace

int main(int argc, char** argv) {
    const pwfuzz::SeedFolder folder(argc, argv);
    Seeds seeds(folder);

    seeds.tiff("grey.tif", tiffSpec(8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE));
    seeds.tiff("white.tif", tiffSpec(8, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_PACKBITS));
    seeds.tiff("bitonal-g4.tif", tiffSpec(1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4));
    seeds.tiff("bitonal-g3.tif", tiffSpec(1, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_CCITTFAX3));
    seeds.tiff("palette4.tif", tiffSpec(4, 1, PHOTOMETRIC_PALETTE, COMPRESSION_NONE));
    seeds.tiff("rgb-deflate.tif", tiffSpec(8, 3, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE));
    {
        TiffSpec spec = tiffSpec(8, 3, PHOTOMETRIC_RGB, COMPRESSION_JPEG);
        // TIFF's JPEG compression codes whole 8-row blocks, so strips are made a multiple of 8
        // rows.
        spec.rowsPerStrip = 8;
        seeds.tiff("rgb-jpeg.tif", spec);
    }
    {
        TiffSpec spec = tiffSpec(8, 4, PHOTOMETRIC_RGB, COMPRESSION_LZW);
        // The fourth sample is marked as unassociated alpha, and predictor 2 (horizontal
        // differencing) is applied before LZW.
        spec.extraSamples = {EXTRASAMPLE_UNASSALPHA};
        spec.predictor = 2;
        seeds.tiff("rgba-lzw-predictor.tif", spec);
        seeds.tiff("grey-lzw.tif", tiffSpec(8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW));
    }
    {
        TiffSpec spec = tiffSpec(8, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE);
        // 16×16 tiles over 19×11 pixels give two tiles across and one down, both reaching past the
        // image. The same spec is then written again with LZW.
        spec.tileWidth = 16;
        spec.tileLength = 16;
        spec.orientation = 1;
        seeds.tiff("rgb-tiled.tif", spec);
        spec.compression = COMPRESSION_LZW;
        seeds.tiff("rgb-tiled-lzw.tif", spec);
    }

    // One spec is reused for every PNG, so each change carries over to later seeds. This is why
    // interlacing, the palette and the transparency are reset again.
    PngSpec png;
    png.width = 9;
    png.height = 7;
    png.colorType = PNG_COLOR_TYPE_RGB;
    seeds.png("rgb.png", png, 3);
    png.interlaced = true;
    png.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
    seeds.png("grey-alpha-interlaced.png", png, 2);
    png.interlaced = false;
    png.colorType = PNG_COLOR_TYPE_PALETTE;
    // A 4-bit palette has 16 entries of three bytes. The transparency values apply to the first
    // three entries.
    png.bitDepth = 4;
    png.palette.clear();
    for (int i = 0; i < 16 * 3; ++i)
        png.palette.push_back(static_cast<uint8_t>(i * 5));
    png.transparency = {255, 0, 128};
    seeds.png("palette-trns.png", png, 1);
    png.colorType = PNG_COLOR_TYPE_GRAY;
    png.bitDepth = 2;
    png.palette.clear();
    png.transparency.clear();
    seeds.png("grey2.png", png, 1);

    seeds.jpeg("grey.jpg", 17, 9, 1);
    seeds.jpeg("rgb.jpg", 17, 9, 3);

    seeds.bmp("rgb24.bmp", {7, 5, 24, {}});
    seeds.bmp("topdown32.bmp", {7, -5, 32, {}});
    seeds.bmp("palette8.bmp", {7, 5, 8, {10, 20, 30, 40, 50, 60}});
    seeds.bmp("bitonal.bmp", {13, 3, 1, {0, 0, 0, 255, 255, 255}});

    // One grey and one RGB image in each generation. The generation-2 image swaps the sizes: 140
    // wide and 150 tall.
    for (const uint32_t bands : {1u, 3u}) {
        mg3test::Mg3ImageFile mg3;
        mg3.width = 150;
        mg3.height = 140;
        mg3.bands = bands;
        mg3.levels = 2;
        mg3.blockSize = 32;
        mg3.pixels = mg3test::planesFromInterleaved(
            mg2test::photoLikePixels(mg3.width, mg3.height, bands, 3), mg3.width, mg3.height,
            bands);
        seeds.bytes(bands == 1 ? "grey3.sid" : "rgb3.sid", mg3test::writeImageFile(mg3));
        mg2test::Mg2EncodeOptions options;
        options.levels = 2;
        seeds.bytes(bands == 1 ? "grey2.sid" : "rgb2.sid",
                    mg2test::encodeImage(mg2test::photoLikePixels(140, 150, bands, 5), 140, 150,
                                         bands, options)
                        .written.bytes);
    }
    seeds.bytes("width-damaged-grey2.sid", mg2test::widthDamagedGreyFile().bytes);
    seeds.bytes("width-damaged-rgb2.sid", mg2test::widthDamagedRgbFile().bytes);
    constexpr uint32_t kLargest = mg2test::kLargestSide;
    // Each claim is written as both a runaway-block file and a recordless file. The claims cover
    // large squares, each side alone at the largest, and a tall narrow image.
    const struct {
        uint32_t width, height;
    } claims[] = {{60000, 60000},  {200000, 200000}, {kLargest, kLargest},
                  {150, kLargest}, {kLargest, 150},  {2000, 60000}};
    for (const auto& [width, height] : claims) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        seeds.bytes("runaway-" + size + "-2.sid", mg2test::runawayBlockFile(width, height).bytes);
        seeds.bytes("recordless-" + size + "-2.sid", mg2test::recordlessFile(width, height).bytes);
    }
    seeds.bytes("width-damaged-coded3.sid", mg3test::damagedWidthFile(0xD1, true));
    seeds.bytes("width-damaged-empty3.sid", mg3test::damagedWidthFile(0xD1, false));
    // Only two claimed sides, the smallest and the largest, each with and without coded planes.
    for (const uint32_t side : {10000u, 40000u}) {
        seeds.bytes("huge-blocks-empty-" + std::to_string(side) + "-3.sid",
                    mg3test::hugeBlocksEmptyFile(side));
        seeds.bytes("huge-blocks-coded-" + std::to_string(side) + "-3.sid",
                    mg3test::hugeBlocksCodedFile(side));
    }
    {
        mg3test::Plane pixels(24, 20);
        // Each sample holds i·7 modulo 256: sample 37 holds 259 mod 256 = 3.
        for (uint32_t i = 0; i < pixels.samples.size(); ++i)
            pixels.samples[i] = int32_t(i * 7 % 256);
        seeds.bytes("signed-range3.sid",
                    mg3test::writeImageFile(mg3test::signedRangeImage(pixels)));
    }
    return 0;
}
