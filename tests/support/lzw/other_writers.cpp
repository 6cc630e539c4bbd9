/*
 * Produces LZW TIFF files written by other tools, and libtiff's readings of them, for comparison.
 * variedPictures draws 26 deterministic pictures from seeded generators.
 * writeLzwFilesWithOtherWriters saves each picture as an uncompressed TIFF through libtiff, then
 * has gdal_translate and tiffcp recompress it, with all the commands run in parallel at the end.
 * libtiffStriles reads such files back strile by strile, raw and decoded, and libtiffImage reads
 * them as one image of packed rows. The commands need both tools installed, which
 * otherWritersMissingReason reports on.
 */
#include "other_writers.h"

#include "shell_command.h"

#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>

namespace lzwtest {

namespace {

struct Closer {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, Closer>;

void quiet(const char*, const char*, va_list) {}

// ---- Pictures ------------------------------------------------------------

// Classes of a map-like canvas; each format gives them its own values.
enum MapClass : uint8_t { Land, Water, Park, Road, Outline, Rail, Ink, Clear, kClasses };

struct Canvas {
    uint32_t width, height;
    std::vector<uint8_t> cells;
    uint8_t& at(uint32_t x, uint32_t y) { return cells[size_t{y} * width + x]; }
    // fill paints the half-open rectangle [x0,x1) by [y0,y1), clipped to the canvas, so callers
    // may pass negative or oversize corners, as the road outlines do at the edges.
    void fill(int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint8_t c) {
        x0 = std::max<int64_t>(x0, 0), y0 = std::max<int64_t>(y0, 0);
        x1 = std::min<int64_t>(x1, width), y1 = std::min<int64_t>(y1, height);
        for (int64_t y = y0; y < y1; ++y)
            for (int64_t x = x0; x < x1; ++x)
                at(uint32_t(x), uint32_t(y)) = c;
    }
};

// Flat fields, roads with outlines, a railway, diagonal lines and labels in
// a little made-up font: content that compresses ten to a hundred times.
Canvas mapCanvas(uint32_t width, uint32_t height, uint32_t seed) {
    // The same seed gives the same canvas, since every random choice comes from this generator in
    // a fixed order.
    std::mt19937 random(seed);
    // below(n) answers 0 to n − 1, and 0 when n is 0.
    auto below = [&](uint32_t n) { return n ? uint32_t(random() % n) : 0u; };
    Canvas c{width, height, std::vector<uint8_t>(size_t{width} * height, Land)};
    // One area per 20000 cells, plus two: 1000 by 40 gives 4 areas; every third area, from the
    // first, is park and the rest are water.
    const uint32_t areas = 2 + width * height / 20000;
    for (uint32_t i = 0; i < areas; ++i) {
        const int64_t x = below(width), y = below(height);
        c.fill(x, y, x + 1 + below(width / 2 + 1), y + 1 + below(height / 2 + 1),
               i % 3 ? Water : Park);
    }
    // One road per 120 of width plus height, plus one: 1000 by 40 gives 9 roads, alternating
    // vertical and horizontal and starting vertical.
    const uint32_t roads = 1 + (width + height) / 120;
    for (uint32_t i = 0; i < roads; ++i) {
        const int64_t thick = 1 + below(4);
        if (i % 2) {
            const int64_t y = below(height);
            // The outline is drawn one cell wider on each side and the road then painted inside
            // it, leaving a one-cell border of outline.
            c.fill(0, y - 1, width, y + thick + 1, Outline);
            c.fill(0, y, width, y + thick, Road);
        } else {
            const int64_t x = below(width);
            c.fill(x - 1, 0, x + thick + 1, height, Outline);
            c.fill(x, 0, x + thick, height, Road);
        }
    }
    // Diagonals: a railway and a few thin lines.
    for (uint32_t i = 0; i < 1 + roads / 2; ++i) {
        int64_t x = below(width), y = 0;
        const int64_t dx = 1 + below(3), dy = 1 + below(2);
        // The line moves down one row per step and stops at the bottom or right edge; the first
        // such line is rail and the rest are outline.
        for (uint32_t step = 0; x < width && y < height; ++step) {
            c.at(uint32_t(x), uint32_t(y)) = i ? Outline : Rail;
            if (step % dy == 0)
                x += (step % 2) ? dx : 0;
            ++y;
        }
    }
    // Labels: words of glyphs 3 by 5 cells, at scale 1 or 2.
    const uint32_t labels = 1 + width * height / 3000;
    for (uint32_t i = 0; i < labels; ++i) {
        const uint32_t scale = 1 + below(2), letters = 2 + below(7);
        int64_t x = below(width), y = below(height);
        for (uint32_t l = 0; l < letters; ++l, x += 4 * scale) {
            // Bit 13 is always set, so no glyph is blank; bit b lights column b mod 3 and row b /
            // 3 as a scale-by-scale square, and letters step 4 × scale to the right, leaving a gap
            // column.
            const uint32_t glyph = 0x2000 | random() % 0x7fff; // 15 bits, 3 by 5
            for (uint32_t b = 0; b < 15; ++b)
                if (glyph >> b & 1)
                    c.fill(x + b % 3 * scale, y + b / 3 * scale, x + (b % 3 + 1) * scale,
                           y + (b / 3 + 1) * scale, Ink);
        }
    }
    // A transparent corner, seen only where there is alpha.
    c.fill(0, 0, width / 4, height / 5, Clear);
    return c;
}

struct Format {
    const char* name;
    uint16_t bits, samples, photometric;
};

constexpr Format kGrey{"grey", 8, 1, PHOTOMETRIC_MINISBLACK};
constexpr Format kRgb{"rgb", 8, 3, PHOTOMETRIC_RGB};
constexpr Format kRgba{"rgba", 8, 4, PHOTOMETRIC_RGB};
constexpr Format kPalette8{"palette8", 8, 1, PHOTOMETRIC_PALETTE};
constexpr Format kPalette4{"palette4", 4, 1, PHOTOMETRIC_PALETTE};
constexpr Format kBitonal{"bitonal", 1, 1, PHOTOMETRIC_MINISBLACK};

size_t rowBytes(uint32_t width, uint16_t bits, uint16_t samples) {
    // Bytes per row are rounded up: 13 one-bit pixels need 2 bytes, 5 RGBA pixels 20.
    return (size_t{width} * bits * samples + 7) / 8;
}

// Packs one value per pixel (below 2^bits) into rows, most significant first.
std::vector<uint8_t> packValues(const std::vector<uint8_t>& values, uint32_t width, uint32_t height,
                                uint16_t bits) {
    if (bits == 8)
        return values;
    const size_t stride = rowBytes(width, bits, 1);
    std::vector<uint8_t> rows(stride * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const size_t bit = size_t{x} * bits;
            // Each row starts on a byte; at 4 bits pixel 0 takes the high nibble (shift 4) and
            // pixel 1 the low one (shift 0).
            rows[y * stride + bit / 8] |=
                uint8_t(values[size_t{y} * width + x] << (8 - bits - bit % 8));
        }
    return rows;
}

PlainPicture mapPicture(const Format& f, uint32_t width, uint32_t height, uint32_t seed) {
    // Colours by class, alpha last; Clear has alpha 0.
    static const uint8_t rgba[kClasses][4] = {
        {242, 239, 233, 255}, {170, 211, 223, 255}, {200, 250, 200, 255}, {255, 255, 255, 255},
        {190, 190, 190, 255}, {90, 90, 90, 255},    {30, 30, 30, 255},    {242, 239, 233, 0}};
    const Canvas c = mapCanvas(width, height, seed);
    PlainPicture p{
        std::string("map ") + f.name, width, height, f.bits, f.samples, f.photometric, {}};
    if (f.photometric == PHOTOMETRIC_RGB) {
        p.rows.reserve(c.cells.size() * f.samples);
        for (const uint8_t cell : c.cells)
            p.rows.insert(p.rows.end(), rgba[cell], rgba[cell] + f.samples);
        return p;
    }
    std::vector<uint8_t> values(c.cells.size());
    for (size_t i = 0; i < values.size(); ++i) {
        const uint8_t cell = c.cells[i];
        if (f.bits == 1)
            values[i] = cell == Road || cell == Rail || cell == Ink || cell == Outline ? 0 : 1;
        else if (f.photometric == PHOTOMETRIC_PALETTE)
            values[i] = f.bits == 8 ? uint8_t(cell * 17 + 3) : cell;
        else
            values[i] = rgba[cell][1];
    }
    p.rows = packValues(values, width, height, f.bits);
    return p;
}

// Gradients in different directions per sample, with noise of +-3.
PlainPicture gradientPicture(const Format& f, uint32_t width, uint32_t height, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-3, 3);
    PlainPicture p{
        std::string("gradient ") + f.name, width, height, f.bits, f.samples, f.photometric, {}};
    // The largest sample value: 255, 15 or 1 for 8, 4 or 1 bits.
    const unsigned top = (1u << f.bits) - 1;
    std::vector<uint8_t> values;
    values.reserve(size_t{width} * height * f.samples);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (uint16_t s = 0; s < f.samples; ++s) {
                // max(…, 1) keeps a one-pixel width or height from dividing by zero, giving 0
                // there.
                const double gx = double(x) / std::max<uint32_t>(width - 1, 1);
                const double gy = double(y) / std::max<uint32_t>(height - 1, 1);
                // Odd samples rise to the right and down, and even ones fall; e.g. at the far
                // corner gx = gy = 1, so sample 0 is 1 − 0.6 − 0.2 = 0.2, i.e. 51 before noise at
                // 8 bits.
                const double g = s % 2 ? gx * 0.7 + gy * 0.3 : 1 - gy * 0.6 - gx * 0.2;
                // Noise is added only at 8 bits; the clamp then keeps the value in 0 to top.
                const int v = int(g * top + 0.5) + (f.bits == 8 ? noise(random) : 0);
                values.push_back(uint8_t(std::clamp(v, 0, int(top))));
            }
    // The multi-sample formats all have 8 bits, so their interleaved values are already rows.
    p.rows = f.samples == 1 ? packValues(values, width, height, f.bits) : values;
    return p;
}

// ---- Files ---------------------------------------------------------------

void writePlainTiff(const std::string& path, const PlainPicture& p) {
    TIFFSetWarningHandler(quiet);
    // Only warnings are silenced here; the file is closed, and its directory written, when t goes
    // out of scope, including on the throws below.
    TiffPtr t(TIFFOpen(path.c_str(), "w"));
    if (!t)
        throw std::runtime_error("libtiff cannot create " + path);
    TIFF* tif = t.get();
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, p.bitsPerSample);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, p.samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, p.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, p.height);
    if (p.samples == 4) {
        const uint16_t alpha = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &alpha);
    }
    std::vector<uint16_t> red, green, blue;
    if (p.photometric == PHOTOMETRIC_PALETTE) {
        for (unsigned i = 0; i < (1u << p.bitsPerSample); ++i) {
            // A colour map of 2^bits entries whose 8-bit values are scaled by 257 to 16 bits, so
            // 255 becomes 65535.
            red.push_back(uint16_t(i * 37 % 256 * 257));
            green.push_back(uint16_t((255 - i) * 257));
            blue.push_back(uint16_t(i * 101 % 256 * 257));
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }
    // libtiff takes a non-const buffer, so the const rows are copied.
    std::vector<uint8_t> rows = p.rows;
    if (TIFFWriteEncodedStrip(tif, 0, rows.data(), tmsize_t(rows.size())) < 0)
        throw std::runtime_error("libtiff cannot write " + path);
}

// Runs the commands, a few at a time; throws naming the first that failed.
void runAll(const std::vector<std::string>& commands) {
    std::atomic<size_t> next{0};
    std::vector<std::string> failures(commands.size());
    auto work = [&] {
        // Each thread claims the next unrun index from the shared counter until all are taken, so
        // every command runs once; each failure goes to its own slot, so no lock is needed.
        for (size_t i; (i = next++) < commands.size();) {
            std::string output;
            // stderr is merged into the captured output, so a failure message carries the tool's
            // own text.
            if (runCommand(commands[i] + " 2>&1", &output) != 0)
                failures[i] = commands[i] + ": " + (output.empty() ? "failed" : output);
        }
    };
    // Between 2 and 8 threads, whatever the machine reports; hardware_concurrency may answer 0.
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back(work);
    for (auto& t : pool)
        t.join();
    // Failures are reported in command order, not in the order they happened.
    for (const std::string& f : failures)
        if (!f.empty())
            throw std::runtime_error(f);
}

} // namespace

std::vector<PlainPicture> variedPictures() {
    std::vector<PlainPicture> pictures;
    // Seeds 1 to 26 follow the table, so each picture is the same on every run.
    uint32_t seed = 1;
    // Widths from 1 to 2000, odd ones among them; heights keep each picture
    // small, so that many pictures make many strips quickly.
    const struct {
        const Format& format;
        bool map;
        uint32_t width, height;
    } shapes[] = {
        {kGrey, true, 1, 300},       {kGrey, true, 100, 80},      {kGrey, true, 1000, 40},
        {kGrey, true, 2000, 24},     {kRgb, true, 2, 150},        {kRgb, true, 250, 64},
        {kRgb, true, 517, 40},       {kRgb, true, 1500, 20},      {kRgba, true, 5, 90},
        {kRgba, true, 640, 30},      {kPalette8, true, 3, 200},   {kPalette8, true, 999, 30},
        {kPalette4, true, 9, 80},    {kPalette4, true, 2000, 16}, {kBitonal, true, 1, 100},
        {kBitonal, true, 13, 100},   {kBitonal, true, 1023, 60},  {kBitonal, true, 2000, 40},
        {kGrey, false, 17, 100},     {kGrey, false, 1999, 12},    {kRgb, false, 8, 60},
        {kRgb, false, 1200, 16},     {kRgba, false, 45, 50},      {kPalette8, false, 700, 20},
        {kPalette4, false, 333, 30}, {kBitonal, false, 111, 30},
    };
    for (const auto& s : shapes) {
        PlainPicture p = s.map ? mapPicture(s.format, s.width, s.height, seed)
                               : gradientPicture(s.format, s.width, s.height, seed);
        // Names end in the size, e.g. "map grey 1x300".
        p.name.append(" ").append(std::to_string(s.width));
        p.name.append("x").append(std::to_string(s.height));
        pictures.push_back(std::move(p));
        ++seed;
    }
    return pictures;
}

std::string otherWritersMissingReason() {
    if (!haveTools({"gdal_translate"}))
        return "gdal_translate (gdal-bin) is not installed";
    if (!haveTools({"tiffcp"}))
        return "tiffcp (libtiff-tools) is not installed";
    // An empty reason means both tools were found.
    return {};
}

std::vector<WrittenFile> writeLzwFilesWithOtherWriters(const std::string& folder) {
    std::vector<WrittenFile> files;
    std::vector<std::string> commands;
    const std::vector<PlainPicture> pictures = variedPictures();
    // GDAL's ways, one per picture in turn: its own strip height, with the
    // predictor, strips of one row, tiles.
    const char* const gdalWays[] = {"",
                                    "-co PREDICTOR=2",
                                    "-co BLOCKYSIZE=1",
                                    "-co TILED=YES -co BLOCKXSIZE=16 -co BLOCKYSIZE=32",
                                    "-co TILED=YES -co PREDICTOR=2 -co BLOCKXSIZE=64 -co "
                                    "BLOCKYSIZE=16",
                                    "-co TILED=YES -co BLOCKXSIZE=256 -co BLOCKYSIZE=256"};
    const char* const stripHeights[] = {"1", "3", "16", "50"};
    const char* const tiles[] = {"-w 16 -l 16", "-w 32 -l 48", "-w 128 -l 64"};
    for (size_t i = 0; i < pictures.size(); ++i) {
        const PlainPicture& p = pictures[i];
        // Only 8-bit samples get the predictor; palette4 and bitonal pictures do not.
        const bool predictable = p.bitsPerSample == 8;
        const std::string base = folder + "/" + std::to_string(i);
        const std::string plain = base + "-plain.tif";
        writePlainTiff(plain, p);
        auto add = [&](const std::string& suffix, const std::string& command) {
            const std::string out = base + suffix + ".tif";
            files.push_back({p.name + ": " + command, out});
            // Commands are only collected here; runAll runs them together once every plain file
            // exists.
            commands.push_back(command + " " + shellQuoted(plain) + " " + shellQuoted(out));
        };
        std::string gdal = gdalWays[i % std::size(gdalWays)];
        if (!predictable && gdal.find("PREDICTOR") != std::string::npos)
            gdal = "-co BLOCKYSIZE=7";
        add("-gdal", "gdal_translate -q -co COMPRESS=LZW " + gdal);
        // tiffcp: strips of 1 to 50 rows and tiles, the predictor on one of
        // them in turn where the samples have 8 bits.
        const bool predictStrips = predictable && i % 2, predictTiles = predictable && !(i % 2);
        add("-tiffcp", std::string("tiffcp -c ") + (predictStrips ? "lzw:2" : "lzw") + " -r " +
                           stripHeights[i % 4]);
        add("-tiffcptiled",
            std::string("tiffcp -c ") + (predictTiles ? "lzw:2" : "lzw") + " -t " + tiles[i % 3]);
    }
    runAll(commands);
    // Each file's label pairs the picture name with the command's options, and its path is where
    // the tool wrote.
    return files;
}

std::vector<StoredStrile> libtiffStriles(const std::string& path) {
    TIFFSetWarningHandler(quiet);
    TiffPtr t(TIFFOpen(path.c_str(), "r"));
    if (!t)
        throw std::runtime_error("libtiff cannot open " + path);
    TIFF* tif = t.get();
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, compression = 0, predictor = 1, planar = 1;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PREDICTOR, &predictor);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    // Only LZW with interleaved samples is accepted; a single-sample file passes whatever its
    // planar configuration.
    if (compression != COMPRESSION_LZW || (samples > 1 && planar != PLANARCONFIG_CONTIG))
        throw std::runtime_error(path + " is not an LZW file of contiguous samples");
    const bool tiled = TIFFIsTiled(tif);
    uint32_t tileWidth = 0, tileLength = 0, rowsPerStrip = height;
    if (tiled) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength);
    } else {
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        // A stored or defaulted rows-per-strip above the height is cut to the height, so a single
        // strip reports the image height.
        rowsPerStrip = std::min(rowsPerStrip, height);
    }
    const uint32_t count = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    std::vector<StoredStrile> striles;
    for (uint32_t i = 0; i < count; ++i) {
        StoredStrile s;
        s.index = i;
        s.tile = tiled;
        s.width = tiled ? tileWidth : width;
        // The last strip keeps the leftover rows: height 80 in strips of 3 gives 27 strips, the
        // last with 80 − 78 = 2; tiles always report the full tile size, as libtiff decodes whole
        // tiles.
        s.rows = tiled ? tileLength : std::min(rowsPerStrip, height - i * rowsPerStrip);
        s.bitsPerPixel = bits * samples;
        s.predictor = predictor == PREDICTOR_HORIZONTAL;
        // The raw buffer has the stored byte count and the pixel buffer the decoded size; both
        // reads must fill theirs exactly, or the strile is reported unreadable.
        s.raw.resize(TIFFGetStrileByteCount(tif, i));
        const tmsize_t stored = tmsize_t(s.raw.size());
        s.pixels.resize(rowBytes(s.width, bits, samples) * s.rows);
        const tmsize_t size = tmsize_t(s.pixels.size());
        const bool ok = tiled ? TIFFReadRawTile(tif, i, s.raw.data(), stored) == stored &&
                                    TIFFReadEncodedTile(tif, i, s.pixels.data(), size) == size
                              : TIFFReadRawStrip(tif, i, s.raw.data(), stored) == stored &&
                                    TIFFReadEncodedStrip(tif, i, s.pixels.data(), size) == size;
        if (!ok)
            throw std::runtime_error("libtiff cannot read strile " + std::to_string(i) + " of " +
                                     path);
        striles.push_back(std::move(s));
    }
    return striles;
}

DecodedImage libtiffImage(const std::string& path) {
    TIFFSetWarningHandler(quiet);
    TiffPtr t(TIFFOpen(path.c_str(), "r"));
    if (!t)
        throw std::runtime_error("libtiff cannot open " + path);
    TIFF* tif = t.get();
    DecodedImage image;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &image.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &image.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &image.bitsPerSample);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &image.samples);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &image.photometric);
    image.tiled = TIFFIsTiled(tif);
    const size_t stride = rowBytes(image.width, image.bitsPerSample, image.samples);
    image.rows.resize(stride * image.height);
    if (!image.tiled) {
        // Strips are read one row at a time into packed rows of the image's stride.
        for (uint32_t y = 0; y < image.height; ++y)
            if (TIFFReadScanline(tif, image.rows.data() + y * stride, y, 0) != 1)
                throw std::runtime_error("libtiff cannot read row " + std::to_string(y) + " of " +
                                         path);
        return image;
    }
    uint32_t tileWidth = 0, tileLength = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength);
    const size_t tileStride = rowBytes(tileWidth, image.bitsPerSample, image.samples);
    std::vector<uint8_t> tile(tileStride * tileLength);
    // Tiles are read whole, then each row is copied into place, clipped at the right by n and at
    // the bottom by the image height.
    for (uint32_t ty = 0; ty < image.height; ty += tileLength)
        for (uint32_t tx = 0; tx < image.width; tx += tileWidth) {
            if (TIFFReadTile(tif, tile.data(), tx, ty, 0, 0) < 0)
                throw std::runtime_error("libtiff cannot read a tile of " + path);
            // TIFF tile widths are multiples of 16, so a tile column starts on a byte even at 1 or
            // 4 bits; e.g. for width 1000 grey with 256-wide tiles, the tile at 768 copies
            // min(256, 232) = 232 bytes per row.
            const size_t at = rowBytes(tx, image.bitsPerSample, image.samples);
            const size_t n = std::min(tileStride, stride - at);
            for (uint32_t r = 0; r < tileLength && ty + r < image.height; ++r)
                std::copy_n(tile.data() + r * tileStride, n,
                            image.rows.data() + (ty + r) * stride + at);
        }
    return image;
}

} // namespace lzwtest
