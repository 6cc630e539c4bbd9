/*
 * Drives a strip decoder over a rectangle at a reduced level and collects the rows it returns. The
 * decoder is built, configured, given its rows, told the strip height and prepared, in that order,
 * then asked for one strip at a time and released; once prepare has run, every exit releases it.
 * With data type 10 the collected bytes are also split into one vector per band. Helpers give
 * image sizes per level and the rectangles to decode.
 */
#include "decode_driver.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace mg3test {

using namespace Quillmark;

// Halves with rounding up in 64 bits, so n + 1 cannot wrap; 13 at level 3 gives 7, 4, then 2.
std::uint32_t sizeAtLevel(std::uint32_t size, unsigned level) {
    std::uint64_t n = size;
    for (unsigned i = 0; i < level; ++i)
        n = (n + 1) / 2;
    return static_cast<std::uint32_t>(n);
}

MG3StripDecoder::Configuration rawSamples(std::uint16_t bands) {
    MG3StripDecoder::Configuration c;
    c.sampleMin = std::numeric_limits<std::int32_t>::min();
    c.sampleMax = std::numeric_limits<std::int32_t>::max();
    c.dataType = 10;
    c.inputBands = bands;
    c.outputBands = bands;
    return c;
}

DecodedRect decodeStrips(DecodeBase& base, unsigned level, const MG3Rectangle& rect,
                         int stripHeight, const MG3StripDecoder::Configuration& config) {
    DecodedRect result;
    const MG3ImageInfo& info = base.info();
    // Levels left below the requested one, clamped to 0 when level passes the image's count.
    const unsigned levels = info.levels() >= level ? info.levels() - level : 0;
    MG3StripDecoder decoder(rect, levels, sizeAtLevel(info.height(), level),
                            sizeAtLevel(info.width(), level), info.bands(), level, 0, base,
                            result.status);
    if (result.status != 0)
        return result;
    decoder.configure(config);
    if ((result.status = decoder.allocateRows()) != 0)
        return result;
    decoder.setStripHeight(stripHeight);
    if ((result.status = decoder.prepare()) != 0) {
        decoder.release();
        return result;
    }
    result.bytes.reserve(static_cast<std::size_t>(rect.y1 - rect.y0 + 1) * decoder.rowBytes());
    // y is 64-bit so y += stripHeight cannot wrap near the int32 limit; the last strip is cut at
    // rect.y1, so rows 0..9 in strips of 4 become 0-3, 4-7 and 8-9.
    for (std::int64_t y = rect.y0; y <= rect.y1; y += stripHeight) {
        const MG3Rectangle strip{
            rect.x0, static_cast<std::int32_t>(y), rect.x1,
            static_cast<std::int32_t>(std::min<std::int64_t>(y + stripHeight - 1, rect.y1))};
        const std::uint8_t* samples = nullptr;
        if ((result.status = decoder.nextStrip(strip, samples)) != 0) {
            decoder.release();
            return result;
        }
        const std::size_t rows = static_cast<std::size_t>(strip.y1 - strip.y0 + 1);
        result.bytes.insert(result.bytes.end(), samples, samples + rows * decoder.rowBytes());
        result.rows += rows;
    }
    result.status = decoder.release();
    // Data type 10 gives 4 bytes per band per sample, band-interleaved; memcpy copies each out
    // with no alignment needs, so 24 bytes over 3 bands become 2 samples per band.
    if (config.dataType == 10) {
        const std::size_t bands = info.bands();
        const std::size_t count = result.bytes.size() / 4 / bands;
        result.bands.assign(bands, std::vector<std::int32_t>(count));
        for (std::size_t i = 0; i < count; ++i)
            for (std::size_t b = 0; b < bands; ++b)
                std::memcpy(&result.bands[b][i], &result.bytes[(i * bands + b) * 4], 4);
    }
    return result;
}

// Every rectangle with corners from 0 up to all.x1 and all.y1; an 8 x 8 area gives 36 * 36 = 1296
// rectangles.
std::vector<Quillmark::MG3Rectangle> everyRectangleIn(const Quillmark::MG3Rectangle& all) {
    std::vector<Quillmark::MG3Rectangle> rects;
    for (std::int32_t y0 = 0; y0 <= all.y1; ++y0)
        for (std::int32_t y1 = y0; y1 <= all.y1; ++y1)
            for (std::int32_t x0 = 0; x0 <= all.x1; ++x0)
                for (std::int32_t x1 = x0; x1 <= all.x1; ++x1)
                    rects.push_back({x0, y0, x1, y1});
    return rects;
}

// Corners are drawn x0, x1, y0, y1 and sorted per axis, so x0 <= x1 and y0 <= y1; equal draws give
// one-row or one-column rectangles.
std::vector<Quillmark::MG3Rectangle> randomRectanglesIn(const Quillmark::MG3Rectangle& all,
                                                        int count, std::mt19937& random) {
    std::vector<Quillmark::MG3Rectangle> rects;
    std::uniform_int_distribution<std::int32_t> x(0, all.x1), y(0, all.y1);
    for (int i = 0; i < count; ++i) {
        const std::int32_t x0 = x(random), x1 = x(random), y0 = y(random), y1 = y(random);
        rects.push_back({std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)});
    }
    return rects;
}

} // namespace mg3test
