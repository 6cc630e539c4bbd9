#pragma once

#include "mg3_container.h"
#include "mg3_geoRecord.h"
#include "mg3_reader_backed_decoder.h"
#include "mg3_state_base.h"
#include "mg3_tile_index.h"
#include "mg3_tile_strip_reader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Quillmark {

class MG3DatabaseImageReader;
class MG3DecoderTool;
class MG3ImagePlaneSource;
class MG3ImageReader;
class MG3TileDecoderFactory;
class Stream;

// One tile of a composite: its own decoder, its place in the mosaic and,
// during a decode, its part of the scene. The tile's decode begins when the
// composite's strips reach its part and ends, freeing what the decoder
// held, when they have passed it.
class MG3CompositeTile {
public:
    enum State { notBegun = 0, outside = 1, inside = 2 };

    // Neither is owned; the factory may be null.
    MG3CompositeTile(MG3Container& container, const MG3TileEntry& entry,
                     MG3TileDecoderFactory* factory);
    MG3CompositeTile(const MG3CompositeTile&) = delete;
    MG3CompositeTile& operator=(const MG3CompositeTile&) = delete;
    ~MG3CompositeTile();

    // Makes the tile's decoder and places the tile in the composite. 2010
    // for a tile that cannot be decoded or placed, or whose band count or
    // sample type differ from the composite's; the decoder's statuses.
    int open(const MG3ImageReader& composite, const MG3GeoRecord& compositeRecord);
    void setInterruptAdapter(MG3InterruptAdapter* adapter);

    // The tile's part of the scene (composite pixels at the level); sets the
    // state.
    void selectPart(const MG3Rectangle& scene, std::int32_t level);
    State state() const { return state_; }
    // The part still holds rows beyond row y (composite pixels at the level).
    bool hasRowsAfter(std::int64_t y) const;
    // The rows of the part within composite rows [y0, y1]: count 0 when it
    // has none there; else rows of partWidth() pixels from composite column
    // partColumn() and row first, valid until the next call.
    int rowsOf(std::int32_t y0, std::int32_t y1, std::int32_t stripHeight,
               const std::uint8_t*& rows, std::int32_t& first, std::int32_t& count);
    // Drops the rows rowsOf gave last; after the part's last row, ends the
    // tile's decode.
    int dropTaken();
    // Ends the tile's decode and frees what it held; the state returns to
    // notBegun.
    int finish();

    std::int32_t partColumn() const { return part_.x0; }
    std::int32_t partWidth() const { return part_.x1 - part_.x0 + 1; }
    // Pixels equal to it are not copied.
    const std::vector<std::uint8_t>& comparisonPixel() const { return comparison_; }
    // Upper-left corner at full resolution, in composite pixels.
    std::int64_t column() const { return placement_.x0; }
    std::int64_t row() const { return placement_.y0; }
    // Where the tile lies at full resolution, in composite pixels.
    const MG3TileIndex::Box& placement() const { return placement_; }
    MG3Decoder* decoder() const { return decoder_; }

private:
    int openImage();
    int openEmbedded();
    int renewImageDecoder();
    std::int32_t coarsestDecodedLevel() const;
    int startDecode(std::int32_t stripHeight);
    int endDecode();

    MG3Container& container_;
    MG3TileEntry entry_;
    MG3TileDecoderFactory* factory_;
    std::unique_ptr<MG3DatabaseImageReader> reader_;
    std::unique_ptr<MG3ImagePlaneSource> planeSource_;
    std::unique_ptr<MG3DecoderTool> tool_;
    std::unique_ptr<MG3Decoder> embedded_;
    MG3Decoder* decoder_ = nullptr;
    MG3InterruptAdapter* interrupt_ = nullptr;
    MG3TileStripReader stripReader_;
    MG3GeoRecord geoRecord_;
    std::vector<std::uint8_t> comparison_;
    std::size_t pixelBytes_ = 0;
    MG3TileIndex::Box placement_;
    // For the current decode.
    State state_ = notBegun;
    std::int32_t level_ = 0;
    MG3Rectangle part_{0, 0, -1, -1};     // composite pixels at the level
    MG3Rectangle tilePart_{0, 0, -1, -1}; // tile pixels at the level
    bool decoding_ = false;
    bool finished_ = false;
    std::int32_t lastGiven_ = 0; // composite row at the level
    MG3RowBuffer rows_;
};

// The decoder of a composite (mosaic) stream: every tile is decoded through
// its own decoder, placed by its georeference, and each strip is composed
// from the tiles that cover it, over the composite's background pixel (or
// zeros), later tiles over earlier ones. A tile pixel is copied only when
// it differs from the tile's no-data pixel, else background pixel, else
// zeros. Only the tiles the scene meets decode anything, a few strips at a
// time.
class MG3CompositeDecoder final : public MG3ReaderBackedDecoder, public MG3StateBase {
public:
    // None is owned; factory (for embedded tiles) may be null. The reader is
    // the composite's, opened.
    MG3CompositeDecoder(MG3Container& container, const MG3DatabaseImageReader& reader,
                        MG3TileDecoderFactory* factory);
    // The same with a factory of its own.
    MG3CompositeDecoder(MG3Container& container, const MG3DatabaseImageReader& reader,
                        std::unique_ptr<MG3TileDecoderFactory> factory);
    ~MG3CompositeDecoder() override;

    // Once, right after construction: makes and opens every tile. 2010
    // opened twice, no composite, a tile that cannot be made, opened or
    // placed; 2006 a version the kernel does not read; the tiles' statuses.
    int open();

    int setProgressAdapter(MG3ProgressAdapter* adapter) override;
    int setInterruptAdapter(MG3InterruptAdapter* adapter) override;

    int sceneAtLevel(const MG3Rectangle& rectangle, std::int32_t level,
                     MG3Rectangle& atLevel) override;
    // 2009 for a level outside 0 to the composite's level count.
    int setScene(const MG3Rectangle& scene, std::int32_t level) override;
    void getScene(MG3Rectangle& scene, std::int32_t& level) const override;
    // 2009 for an empty scene; 2012 when the strip buffer cannot be made.
    int beginDecode() override;
    bool hasMoreStrips() override;
    int decodeNextStrip(MG3Rectangle& strip, const std::uint8_t*& samples,
                        std::size_t& byteCount) override;
    int endDecode() override;

    bool hasNoDataPixel() const override;
    std::vector<std::uint8_t> getNoDataPixel() const override;
    bool hasBackgroundPixel() const override;
    std::vector<std::uint8_t> getBackgroundPixel() const override;

    std::size_t tileCount() const { return tiles_.size(); }
    const MG3CompositeTile& tile(std::size_t index) const { return *tiles_[index]; }

private:
    const MG3DatabaseImageReader& propertiesReader() const override { return reader_; }
    int compose(std::int32_t y0, std::int32_t y1, bool& gaveRows);
    // The tiles the scene meets, in list order, their parts selected.
    void selectTiles();

    MG3Container& container_;
    const MG3DatabaseImageReader& reader_;
    std::unique_ptr<MG3TileDecoderFactory> ownFactory_;
    MG3TileDecoderFactory* factory_;
    std::vector<std::unique_ptr<MG3CompositeTile>> tiles_;
    MG3TileIndex index_;
    // The tiles inside the current scene, in list order.
    std::vector<MG3CompositeTile*> active_;
    std::uint16_t bands_ = 0;
    std::uint8_t bytesPerSample_ = 0;
    std::vector<std::uint8_t> stripBuffer_;
    MG3GeoRecord geoRecord_;
    MG3Rectangle scene_{0, 0, -1, -1};
    std::int32_t level_ = 0;
    std::int32_t rowsPerStrip_ = kDefaultStripHeight; // of the current decode
    std::int64_t stripCount_ = 0;
    std::int64_t stripIndex_ = 0;
    bool decoding_ = false;
};

// The opened decoder of a composite image whose reader is open, with the
// factory of its generation-2 tiles over the image's stream: the region
// decoder's choice for composites. The statuses of open.
int openCompositeDecoder(MG3DatabaseImageReader& reader, Stream& stream,
                         std::unique_ptr<MG3Decoder>& decoder);

} // namespace Quillmark
