/*
 * Helpers for composite decoder tests. decodeScene runs a decoder through strip height, scene,
 * begin, strips and end, and scatters each strip into band planes. imageAtLevel and mosaic compute
 * the expected pictures. MemoryTileDecoder serves a tile from a sampling function at any of its
 * levels. MemoryTileFactory turns each one-byte range packet, as written by embeddedMosaic, into
 * such a decoder, and keeps raw pointers so tests can read the counters ends, scenesBegun and
 * decodedLevel.
 */
#include "composite_fixture.h"

#include "mg3_geo_record_builder.h"
#include "mg3_image_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace mg3comp {

using namespace Quillmark;

OpenedComposite::OpenedComposite(const Bytes& file, MG3TileDecoderFactory* factory) : image(file) {
    // If the file did not open, decoder stays null and openStatus stays -1.
    if (!image.image)
        return;
    const MG3DatabaseImageReader& reader = image.image->imageReader();
    decoder = std::make_unique<MG3CompositeDecoder>(reader.container(), reader, factory);
    openStatus = decoder->open();
}

Decoded decodeScene(MG3Decoder& decoder, const MG3Rectangle& scene, std::int32_t level,
                    const DecodeOptions& options) {
    Decoded out;
    // The arithmetic is 64-bit and clamped at 0, so an inverted scene gives empty planes. For
    // example, x0 = 10, x1 = 9 gives width 0.
    const std::int64_t width = std::max<std::int64_t>(std::int64_t{scene.x1} - scene.x0 + 1, 0);
    const std::int64_t height = std::max<std::int64_t>(std::int64_t{scene.y1} - scene.y0 + 1, 0);
    const int bands = decoder.getNumBands();
    const std::size_t bytes = decoder.getBytesPerSample();
    out.bands.assign(bands, Plane(std::uint32_t(width), std::uint32_t(height), -1));
    // A rejected strip height yields status 2009 before any scene is set.
    if (!decoder.setStripHeight(options.stripHeight))
        return out.status = 2009, out;
    if ((out.status = decoder.setScene(scene, level)) != 0)
        return out;
    // endDecode still runs after a failed beginDecode, but its status is discarded.
    if ((out.status = decoder.beginDecode()) != 0) {
        decoder.endDecode();
        return out;
    }
    for (;;) {
        bool more = false;
        // Only the answer of the last hasMoreStrips call decides whether another strip is read.
        for (int i = 0; i < std::max(options.hasMoreCalls, 1); ++i)
            more = decoder.hasMoreStrips();
        if (!more)
            break;
        MG3Rectangle strip;
        const std::uint8_t* samples = nullptr;
        std::size_t count = 0;
        if ((out.status = decoder.decodeNextStrip(strip, samples, count)) != 0)
            break;
        ++out.strips;
        // Bounds are inclusive. For example, x0 = 0, x1 = 15 gives 16 columns.
        const std::int64_t w = std::int64_t{strip.x1} - strip.x0 + 1;
        const std::int64_t h = std::int64_t{strip.y1} - strip.y0 + 1;
        EXPECT_EQ(count, std::size_t(w * h) * bands * bytes);
        EXPECT_GE(strip.x0, scene.x0);
        EXPECT_LE(strip.x1, scene.x1);
        EXPECT_GE(strip.y0, scene.y0);
        EXPECT_LE(strip.y1, scene.y1);
        // After the expectations fail, copying stops, so a short or misplaced strip is never read
        // past its end or written outside the planes.
        if (count < std::size_t(w * h) * bands * bytes || strip.x0 < scene.x0 ||
            strip.x1 > scene.x1 || strip.y0 < scene.y0 || strip.y1 > scene.y1)
            break;
        for (std::int64_t y = 0; y < h; ++y)
            for (std::int64_t x = 0; x < w; ++x)
                for (int b = 0; b < bands; ++b) {
                    // Samples are interleaved by pixel. For example, with w = 4, 3 bands and 2
                    // bytes, pixel (1, 1) band 2 is at (5 * 3 + 2) * 2 = 34.
                    const std::uint8_t* at = samples + ((y * w + x) * bands + b) * bytes;
                    std::uint16_t value = at[0];
                    if (bytes == 2)
                        std::memcpy(&value, at, 2);
                    out.bands[b].at(std::uint32_t(strip.x0 - scene.x0 + x),
                                    std::uint32_t(strip.y0 - scene.y0 + y)) = value;
                }
    }
    // endDecode's status only replaces a zero status, so the first failure is the one reported.
    const int ended = decoder.endDecode();
    if (out.status == 0)
        out.status = ended;
    return out;
}

std::vector<Plane> randomPicture(std::uint32_t width, std::uint32_t height, unsigned bands,
                                 unsigned bitsPerSample, unsigned seed) {
    std::mt19937 random(seed);
    // The range is inclusive. For example, 8 bits gives values 0..255.
    std::uniform_int_distribution<std::int32_t> value(0, (1 << bitsPerSample) - 1);
    std::vector<Plane> planes(bands, Plane(width, height));
    for (Plane& p : planes)
        for (std::int32_t& s : p.samples)
            s = value(random);
    return planes;
}

mg3test::Mg3ImageFile smallOverview(std::uint16_t background) {
    mg3test::Mg3ImageFile overview;
    overview.width = overview.height = 5;
    overview.levels = 1;
    overview.geoRecord = mg3test::GeoRecordDescription{};
    overview.geoRecord->background = mg3test::pixelOf({background}, 8);
    return overview;
}

std::int64_t atLevel(std::int64_t n, unsigned level) {
    // Computes ceil(n / 2^level) by shifting. For example, n = 5, level 1 gives (4 >> 1) + 1 = 3.
    // Any n of zero or less gives 0.
    return n <= 0 ? 0 : ((n - 1) >> level) + 1;
}

namespace {

// The coarsest level a decoder synthesizes the image at: its stored sides
// are more than 2 pixels there.
unsigned coarsestSynthesized(const mg3test::Mg3ImageFile& image) {
    const unsigned offset = image.rectangle ? image.rectangle->levelOffset : 0;
    unsigned level = image.levels;
    // Walks down from the image's level count until both stored sides exceed 2 pixels.
    while (level > 0 && (mg3test::sizeAt(image.width, level + offset) <= 2 ||
                         mg3test::sizeAt(image.height, level + offset) <= 2))
        --level;
    return level;
}

} // namespace

std::vector<Plane> imageAtLevel(const mg3test::Mg3ImageFile& image, unsigned level) {
    // The level is clamped to the coarsest synthesized level, and the remaining k levels are
    // produced by decimation.
    const unsigned own = std::min(level, coarsestSynthesized(image));
    std::vector<Plane> planes = mg3test::presentedLevel(image, mg3test::imagePyramid(image), own);
    const unsigned k = level - own;
    if (k == 0)
        return planes;
    for (Plane& p : planes) {
        Plane reduced(std::uint32_t(atLevel(p.width, k)), std::uint32_t(atLevel(p.height, k)));
        for (std::uint32_t y = 0; y < reduced.height; ++y)
            for (std::uint32_t x = 0; x < reduced.width; ++x)
                reduced.at(x, y) = p.at(x << k, y << k);
        p = reduced;
    }
    return planes;
}

std::vector<Plane> mosaic(const std::vector<Layer>& layers,
                          const std::vector<std::int32_t>& background,
                          const MG3Rectangle& rectangle) {
    const std::uint32_t width = std::uint32_t(rectangle.x1 - rectangle.x0 + 1);
    const std::uint32_t height = std::uint32_t(rectangle.y1 - rectangle.y0 + 1);
    std::vector<Plane> out;
    for (std::int32_t value : background)
        out.emplace_back(width, height, value);
    for (const Layer& layer : layers) {
        const std::uint32_t w = layer.pixels.front().width, h = layer.pixels.front().height;
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) {
                // The layer pixel's position relative to the rectangle. Pixels outside the
                // rectangle are skipped.
                const std::int64_t cx = layer.column + x - rectangle.x0;
                const std::int64_t cy = layer.row + y - rectangle.y0;
                if (cx < 0 || cy < 0 || cx >= width || cy >= height)
                    continue;
                // A pixel is copied when any band differs from comparison. Pixels equal to
                // comparison leave the earlier layers or the background showing.
                bool differs = false;
                for (std::size_t b = 0; b < out.size(); ++b)
                    differs |= layer.pixels[b].at(x, y) != layer.comparison[b];
                if (differs)
                    for (std::size_t b = 0; b < out.size(); ++b)
                        out[b].at(std::uint32_t(cx), std::uint32_t(cy)) = layer.pixels[b].at(x, y);
            }
    }
    return out;
}

// ---- memory tiles -----------------------------------------------------------------

int MemoryTileDecoder::setScene(const MG3Rectangle& scene, std::int32_t level) {
    // Rejects a negative level, a level beyond the tile's levels, or a scene outside the tile's
    // size at that level. For example, width 100 at level 2 gives 25 columns, so x1 must be at
    // most 24.
    if (level < 0 || level > tile_.levels || scene.x0 < 0 || scene.y0 < 0 ||
        scene.x1 >= atLevel(tile_.width, unsigned(level)) ||
        scene.y1 >= atLevel(tile_.height, unsigned(level)))
        return 2009;
    scene_ = scene;
    level_ = level;
    decodedLevel = level;
    return 0;
}

int MemoryTileDecoder::beginDecode() {
    // Strips restart at the top of the scene, so a scene can be decoded again.
    next_ = scene_.y0;
    ++scenesBegun;
    return 0;
}

int MemoryTileDecoder::decodeNextStrip(MG3Rectangle& strip, const std::uint8_t*& samples,
                                       std::size_t& byteCount) {
    // The last strip gets whatever rows remain. For example, y0 = 0, y1 = 39 with strip height 16
    // gives strips of 16, 16 and 8 rows.
    const std::int32_t rows = std::min(stripHeight(), scene_.y1 - next_ + 1);
    const std::int32_t width = scene_.x1 - scene_.x0 + 1;
    // strip_ is refilled on every call, so the samples pointer handed out only holds until the
    // next strip.
    strip_.assign(std::size_t(rows) * width * tile_.bands * tile_.bytesPerSample, 0);
    std::uint8_t* out = strip_.data();
    for (std::int32_t y = next_; y < next_ + rows; ++y)
        for (std::int32_t x = scene_.x0; x <= scene_.x1; ++x)
            for (std::int32_t b = 0; b < tile_.bands; ++b) {
                // A level-L pixel (x, y) is the level-0 sample at (x * 2^L, y * 2^L).
                const std::uint16_t value = tile_.sample(x << level_, y << level_, b);
                if (tile_.bytesPerSample == 2)
                    std::memcpy(out, &value, 2);
                else
                    *out = std::uint8_t(value);
                out += tile_.bytesPerSample;
            }
    strip = MG3Rectangle{scene_.x0, next_, scene_.x1, next_ + rows - 1};
    next_ += rows;
    samples = strip_.data();
    byteCount = strip_.size();
    return 0;
}

int MemoryTileFactory::create(std::int64_t start, std::int64_t end,
                              std::unique_ptr<MG3Decoder>& decoder) {
    // Only a single-byte range [start, start + 1) inside the file is accepted; anything else gives
    // 2001.
    if (file == nullptr || start < 0 || end != start + 1 || std::size_t(start) >= file->size())
        return 2001;
    const std::size_t index = (*file)[std::size_t(start)];
    // An index with no tile returns 0 and leaves the decoder unset.
    if (index >= tiles.size())
        return 0; // no decoder
    auto made = std::make_unique<MemoryTileDecoder>(tiles[index]);
    // This pointer is not owned; the decoder itself goes to the caller.
    this->made.push_back(made.get());
    decoder = std::move(made);
    return 0;
}

Bytes embeddedMosaic(std::uint32_t width, std::uint32_t height, unsigned bands, unsigned levels,
                     const std::vector<MemoryTile>& tiles) {
    mg3test::Mg3ImageFile overview;
    overview.width = width;
    overview.height = height;
    overview.bands = bands;
    overview.levels = levels;
    overview.blockSize = 16;
    overview.geoRecord = mg3test::GeoRecordDescription{};
    overview.geoRecord->transform = mg3test::placedTransform(0, 0, 1, 1, width, height);
    mg3test::Mg3StreamBuilder stream;
    mg3test::appendImagePackets(stream, overview, 0);
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const MemoryTile& tile = tiles[i];
        // Tiles are numbered from 1 because image 0 is the overview.
        const auto number = std::uint32_t(i + 1);
        // The body is the single byte i, which MemoryTileFactory::create reads back as the tile
        // index.
        mg3test::appendRangePacket(stream, number, Bytes{std::uint8_t(i)});
        mg3test::GeoRecordDescription record;
        record.transform =
            mg3test::placedTransform(tile.xOrigin, tile.yOrigin, tile.xResolution, tile.yResolution,
                                     std::uint32_t(tile.width), std::uint32_t(tile.height));
        // Writes the tile's georeference record under the same image number as its range packet.
        stream.packet(mg3test::geoRecordLayout(number),
                      mg3test::lengthBlobBody(mg3test::geoRecordBytes(record)));
    }
    return stream.bytes();
}

} // namespace mg3comp
