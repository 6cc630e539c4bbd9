#pragma once

// Decoding composites for tests: a composite decoder over a written file,
// strips gathered into band planes, the expected mosaic of written tiles at
// a level, and a tile decoder over pictures in memory for embedded tiles.
#include "decode_fixture.h"
#include "mg3_composite_decoder.h"
#include "mg3_file_writer.h"
#include "mg3_tile_decoder_factory.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace mg3comp {

using mg3test::Bytes;
using mg3test::Plane;
using Quillmark::MG3Rectangle;

// The composite decoder of a file, opened.
struct OpenedComposite {
    explicit OpenedComposite(const Bytes& file,
                             Quillmark::MG3TileDecoderFactory* factory = nullptr);

    mg3test::OpenedFile image;
    std::unique_ptr<Quillmark::MG3CompositeDecoder> decoder;
    int openStatus = -1;
};

// What one decode delivered: band planes of the scene (-1 where no strip
// put a sample), the strips and the first failing status.
struct Decoded {
    int status = 0;
    int strips = 0;
    std::vector<Plane> bands;
};

struct DecodeOptions {
    std::int32_t stripHeight = 16;
    int hasMoreCalls = 1; // calls of hasMoreStrips before each strip
};

// setStripHeight, setScene, beginDecode, the strips, endDecode; endDecode's
// status is kept when everything before succeeded.
Decoded decodeScene(Quillmark::MG3Decoder& decoder, const MG3Rectangle& scene, std::int32_t level,
                    const DecodeOptions& options = {});

// Pictures of samples drawn from (x, y, band), seeded.
std::vector<Plane> randomPicture(std::uint32_t width, std::uint32_t height, unsigned bands,
                                 unsigned bitsPerSample, unsigned seed);

// A written image as a composite presents it at a level: presentedLevel,
// or for levels beyond its own, or where it is 2 pixels or less on a side,
// the coarsest level it is synthesized at decimated (every 2^k-th row and
// column from the first).
std::vector<Plane> imageAtLevel(const mg3test::Mg3ImageFile& image, unsigned level);

// One layer of an expected mosaic: pixels at the level, placed at (column,
// row) of the level, and the pixel that is not copied.
struct Layer {
    std::vector<Plane> pixels;
    std::int64_t column = 0;
    std::int64_t row = 0;
    std::vector<std::int32_t> comparison;
};
// The mosaic over a background, later layers over earlier ones, cut to the
// rectangle.
std::vector<Plane> mosaic(const std::vector<Layer>& layers,
                          const std::vector<std::int32_t>& background,
                          const MG3Rectangle& rectangle);
// A mosaic's own image of 5 x 5 grey pixels (zeros) and one level with that
// background pixel: a mosaic of it shows the background where no tile lies.
// (Images of 2 pixels or less at a level do not decode.)
mg3test::Mg3ImageFile smallOverview(std::uint16_t background);

// ceil(n / 2^level).
std::int64_t atLevel(std::int64_t n, unsigned level);

// ---- embedded tiles from memory ----------------------------------------------------

struct MemoryTile {
    std::int32_t width = 1;
    std::int32_t height = 1;
    std::int32_t bands = 1;
    std::uint32_t bytesPerSample = 1;
    std::int32_t levels = 0;
    // Level-0 sample of (x, y, band); level L shows (x 2^L, y 2^L).
    std::function<std::uint16_t(std::int32_t, std::int32_t, std::int32_t)> sample;
    bool georeferenced = true;
    double xOrigin = 0, yOrigin = 0, xResolution = 1, yResolution = 1;
    std::optional<std::vector<std::uint8_t>> noData, background;
};

class MemoryTileDecoder final : public Quillmark::MG3Decoder {
public:
    explicit MemoryTileDecoder(MemoryTile tile) : MG3Decoder(32), tile_(std::move(tile)) {}

    int setProgressAdapter(Quillmark::MG3ProgressAdapter*) override { return 0; }
    int setInterruptAdapter(Quillmark::MG3InterruptAdapter*) override { return 0; }
    int sceneAtLevel(const MG3Rectangle& r, std::int32_t, MG3Rectangle& out) override {
        out = r;
        return 0;
    }
    int setScene(const MG3Rectangle& scene, std::int32_t level) override;
    void getScene(MG3Rectangle& scene, std::int32_t& level) const override {
        scene = scene_;
        level = level_;
    }
    int beginDecode() override;
    bool hasMoreStrips() override { return next_ <= scene_.y1; }
    int decodeNextStrip(MG3Rectangle& strip, const std::uint8_t*& samples,
                        std::size_t& byteCount) override;
    int endDecode() override {
        ++ends;
        return 0;
    }

    std::int32_t getWidth() const override { return tile_.width; }
    std::int32_t getHeight() const override { return tile_.height; }
    std::int32_t getNumLevels() const override { return tile_.levels; }
    std::int32_t getNumBands() const override { return tile_.bands; }
    std::uint32_t getBytesPerSample() const override { return tile_.bytesPerSample; }
    bool hasGeoreference() const override { return tile_.georeferenced; }
    double getXResolution() const override { return tile_.xResolution; }
    double getYResolution() const override { return tile_.yResolution; }
    double getXOrigin() const override { return tile_.xOrigin; }
    double getYOrigin() const override { return tile_.yOrigin; }
    double getXEnd() const override {
        return tile_.xOrigin + tile_.xResolution * (tile_.width - 1);
    }
    double getYEnd() const override {
        return tile_.yOrigin - tile_.yResolution * (tile_.height - 1);
    }
    double getReaderValue1() const override { return 0; }
    double getReaderValue2() const override { return 0; }
    bool hasNoDataPixel() const override { return tile_.noData.has_value(); }
    std::vector<std::uint8_t> getNoDataPixel() const override {
        return tile_.noData.value_or(std::vector<std::uint8_t>{});
    }
    bool hasBackgroundPixel() const override { return tile_.background.has_value(); }
    std::vector<std::uint8_t> getBackgroundPixel() const override {
        return tile_.background.value_or(std::vector<std::uint8_t>{});
    }

    int ends = 0;
    int scenesBegun = 0;
    std::int32_t decodedLevel = -1;

private:
    MemoryTile tile_;
    MG3Rectangle scene_{0, 0, -1, -1};
    std::int32_t level_ = 0;
    std::int32_t next_ = 0;
    std::vector<std::uint8_t> strip_;
};

// Makes memory tiles for the range packets of a file whose bodies hold one
// byte, the index of the tile.
class MemoryTileFactory final : public Quillmark::MG3TileDecoderFactory {
public:
    int create(std::int64_t start, std::int64_t end,
               std::unique_ptr<Quillmark::MG3Decoder>& decoder) override;

    const Bytes* file = nullptr;
    std::vector<MemoryTile> tiles;
    std::vector<MemoryTileDecoder*> made; // not owned
};

// A stream of an overview image 0 (zero pixels, given size, levels and
// bands) and one range packet per memory tile (images 1, 2, ...) with its
// georeference record; the mosaic's origin is (0, 0), resolution 1.
Bytes embeddedMosaic(std::uint32_t width, std::uint32_t height, unsigned bands, unsigned levels,
                     const std::vector<MemoryTile>& tiles);

} // namespace mg3comp
