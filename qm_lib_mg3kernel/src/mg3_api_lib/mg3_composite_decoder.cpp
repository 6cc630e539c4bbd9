/*
 * Decodes a composite image whose tiles are separate images placed on the composite's pixel grid
 * by their georeferencing. open makes one MG3CompositeTile per tile entry and indexes their
 * placements. A tile entry is either a database image decoded through MG3DecoderTool or an
 * embedded file decoded through the factory's decoder. beginDecode, after setScene, picks the
 * tiles that meet the scene at the level. Each decodeNextStrip fills the strip with the background
 * pixel or zeros, then asks each picked tile for its rows in that strip and copies every tile
 * pixel that differs from the tile's comparison pixel. Tiles start their decodes lazily, read
 * strips ahead into their own row buffers and end their decode as soon as their part is delivered;
 * endDecode finishes them all.
 */
#include "mg3_composite_decoder.h"

#include "mg3_decoder_tool.h"
#include "mg3_image_plane_source.h"
#include "mg3_image_reader.h"
#include "mg3_packet_header.h"
#include "mg3_range_packet.h"
#include "mg3_span.h"
#include "mg3_status.h"
#include "mg3_tile_decoder_factory.h"
#include "qm_dimensions.h"
#include "qm_exception.h"
#include "qm_levelArithmetic.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace Quillmark {

namespace {

// The upper bound for a placed tile's far edge, so that column + width - 1 and row + height - 1
// still fit in 32 bits.
constexpr std::int64_t kLargestSide = std::numeric_limits<std::int32_t>::max();

// n pixels at a reduced level: ceil(n / 2^level).
std::int64_t atLevel(std::int64_t n, std::int32_t level) {
    // For example, n = 5 at level 1 gives ((5 - 1) >> 1) + 1 = 3. n = 0 at any level gives 0.
    return n <= 0 ? 0 : ((n - 1) >> level) + 1;
}

// The pixel offset of a tile from the composite's origin along one axis,
// rounded to the nearest pixel; -1 when it cannot be a pixel position.
std::int64_t pixelOffset(double tileOrigin, double compositeOrigin, double resolution) {
    // For example, a tile origin of 110 over a composite origin of 100 at resolution 0.5 is 20
    // pixels. NaN, infinite or overly large distances give -1, and llround rounds halves away from
    // zero.
    const double pixels = std::fabs(tileOrigin - compositeOrigin) / std::fabs(resolution);
    if (!std::isfinite(pixels) || pixels > double(kLargestSide))
        return -1;
    return std::llround(pixels);
}

bool usableResolution(double resolution) {
    // A zero or non-finite resolution would make the division in pixelOffset meaningless, so such
    // tiles are refused.
    return std::isfinite(resolution) && resolution != 0;
}

const MG3PixelArray* pixelArray(bool flagged, const std::optional<MG3PixelArray>& pixel) {
    // Null unless the record both flags the pixel and holds one, so pixelSamples receives no array
    // when either is missing.
    return flagged && pixel ? &*pixel : nullptr;
}

} // namespace

// ---- tiles ------------------------------------------------------------------

MG3CompositeTile::MG3CompositeTile(MG3Container& container, const MG3TileEntry& entry,
                                   MG3TileDecoderFactory* factory)
    : container_(container), entry_(entry), factory_(factory) {}

MG3CompositeTile::~MG3CompositeTile() {
    // The strip reader is detached from the decoder first, because the decoder belongs to this
    // tile's own members.
    stripReader_.setDecoder(nullptr, 0);
}

int MG3CompositeTile::open(const MG3ImageReader& composite, const MG3GeoRecord& compositeRecord) {
    // Entry kinds other than image and embedded leave wrongState.
    int status = MG3Status::wrongState;
    if (entry_.kind == MG3TileEntry::kImage)
        status = openImage();
    else if (entry_.kind == MG3TileEntry::kEmbedded)
        status = openEmbedded();
    if (status != MG3Status::ok)
        return status;
    if (decoder_ == nullptr)
        return MG3Status::wrongState;
    const MG3Decoder& decoder = *decoder_;
    // Samples are copied byte for byte into the composite's strips.
    if (decoder.getNumBands() != composite.bands() ||
        decoder.getBytesPerSample() != composite.bytesPerSample() ||
        (reader_ && reader_->imageInfo().dataType() != composite.imageInfo().dataType()))
        return MG3Status::wrongState;
    const std::int32_t width = decoder.getWidth();
    const std::int32_t height = decoder.getHeight();
    if (width <= 0 || height <= 0)
        return MG3Status::wrongState;
    pixelBytes_ = std::size_t(composite.bands()) * composite.bytesPerSample();

    double xResolution = 1, yResolution = 1, xOrigin = 0, yOrigin = 0;
    // Without georeferencing the tile keeps resolution 1 and origin 0, and its geo record stays
    // default.
    geoRecord_ = MG3GeoRecord();
    if (decoder.hasGeoreference()) {
        xResolution = decoder.getXResolution();
        yResolution = decoder.getYResolution();
        xOrigin = decoder.getXOrigin();
        yOrigin = decoder.getYOrigin();
        geoRecord_.setTransform(xOrigin, yOrigin, decoder.getXEnd(), decoder.getYEnd(), xResolution,
                                yResolution);
    }
    if (!usableResolution(xResolution) || !usableResolution(yResolution))
        return MG3Status::wrongState;
    // Rounded, not truncated: an origin a hair left of a pixel edge stays on
    // that pixel.
    const std::int64_t column = pixelOffset(xOrigin, compositeRecord.xOrigin, xResolution);
    const std::int64_t row = pixelOffset(yOrigin, compositeRecord.yOrigin, yResolution);
    // Tiles that would lie before the composite's origin or end beyond 32-bit positions are
    // refused rather than clipped.
    if (column < 0 || row < 0 || column > kLargestSide - width || row > kLargestSide - height)
        return MG3Status::wrongState;
    placement_ = {column, row, column + width - 1, row + height - 1};

    // A pixel array too short for a whole pixel counts as absent.
    comparison_.assign(pixelBytes_, 0);
    for (const bool noData : {true, false}) {
        const bool has = noData ? decoder.hasNoDataPixel() : decoder.hasBackgroundPixel();
        if (!has)
            continue;
        const std::vector<std::uint8_t> pixel =
            noData ? decoder.getNoDataPixel() : decoder.getBackgroundPixel();
        if (pixel.size() >= pixelBytes_) {
            std::copy_n(pixel.begin(), pixelBytes_, comparison_.begin());
            break;
        }
    }
    // The strip reader is told the coarsest level this decoder actually synthesizes.
    stripReader_.setDecoder(decoder_, coarsestDecodedLevel());
    return MG3Status::ok;
}

// A generation-3 image is synthesized only at levels where it is more than
// 2 pixels on each side; coarser levels of the composite are decimated from
// the last of them, as those beyond the tile's own levels are.
std::int32_t MG3CompositeTile::coarsestDecodedLevel() const {
    // Embedded tiles use all their decoder's levels. Database images step down from the level
    // count until both stored sides exceed 2 or level 0 is reached. The stored level adds the
    // image's level offset when it has a rectangle.
    std::int32_t level = decoder_->getNumLevels();
    if (!reader_)
        return level;
    const MG3ImageInfo& info = reader_->imageInfo();
    const unsigned offset = info.hasRectangle() ? info.levelOffset() : 0;
    const auto tooSmall = [&](std::int32_t at) {
        const unsigned stored = unsigned(at) + offset;
        return mg3SizeAtLevel(info.width(), stored) <= 2 ||
               mg3SizeAtLevel(info.height(), stored) <= 2;
    };
    while (level > 0 && tooSmall(level))
        --level;
    return level;
}

int MG3CompositeTile::openImage() {
    // Each step's failing status is returned as it is; decoder_ is set only once renewImageDecoder
    // succeeds.
    reader_ = std::make_unique<MG3DatabaseImageReader>(container_, entry_.imageNumber, false);
    if (const int status = reader_->open(); status != MG3Status::ok)
        return status;
    planeSource_ = std::make_unique<MG3ImagePlaneSource>(*reader_);
    if (const int status = planeSource_->open(); status != MG3Status::ok)
        return status;
    return renewImageDecoder();
}

int MG3CompositeTile::openEmbedded() {
    if (factory_ == nullptr)
        return MG3Status::wrongState;
    MG3PacketObject* found = nullptr;
    // The range packet is looked up by the entry's image number.
    const MG3PacketHeader pattern(MG3RangePacket::kType, 0, 0, entry_.imageNumber, 0, 0);
    if (const int status = container_.findOne(pattern, found); status != MG3Status::ok)
        return status;
    const auto* range = dynamic_cast<const MG3RangePacket*>(found);
    // An inverted range or one ending past the int64 range is refused before the factory sees it.
    if (range == nullptr || range->end() < range->start() ||
        range->end() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return MG3Status::wrongState;
    if (const int status =
            factory_->create(std::int64_t(range->start()), std::int64_t(range->end()), embedded_);
        status != MG3Status::ok)
        return status;
    if (!embedded_)
        return MG3Status::wrongState;
    // The embedded decoder receives the interrupt adapter set so far; later changes reach it
    // through setInterruptAdapter.
    embedded_->setInterruptAdapter(interrupt_);
    decoder_ = embedded_.get();
    return MG3Status::ok;
}

// A fresh tool over the same plane source: what the last decode cached goes
// with the old one.
int MG3CompositeTile::renewImageDecoder() {
    // Detaching and clearing come first, so a failed renewal leaves no decoder, no tool and a
    // strip reader without a decoder; open and endDecode report that status.
    stripReader_.setDecoder(nullptr, 0);
    decoder_ = nullptr;
    tool_.reset();
    try {
        auto tool = std::make_unique<MG3DecoderTool>(*planeSource_);
        if (const int status = tool->initialize(); status != MG3Status::ok)
            return status;
        tool->setInterruptAdapter(interrupt_);
        tool_ = std::move(tool);
    } catch (const std::bad_alloc&) {
        // Only allocation failure is caught here; other exceptions from the tool leave this
        // method.
        return MG3Status::noMemory;
    }
    decoder_ = tool_.get();
    stripReader_.setDecoder(decoder_, coarsestDecodedLevel());
    return MG3Status::ok;
}

void MG3CompositeTile::setInterruptAdapter(MG3InterruptAdapter* adapter) {
    // The adapter is stored as well, so a tool made later by renewImageDecoder gets it too.
    interrupt_ = adapter;
    if (decoder_ != nullptr)
        decoder_->setInterruptAdapter(adapter);
}

void MG3CompositeTile::selectPart(const MG3Rectangle& scene, std::int32_t level) {
    level_ = level;
    finished_ = false;
    // The lowest int32 as the last row given keeps dropTaken from ending the decode before any row
    // has gone out.
    lastGiven_ = std::numeric_limits<std::int32_t>::min();
    // The tile's origin and size are reduced to the level separately. For example, placement
    // columns 5..14 at level 1 give x0 3 and width 5, so x1 is 7. A scene of columns 0..5 then
    // gives part 3..5 and tile part 0..2.
    const std::int64_t x0 = atLevel(placement_.x0, level);
    const std::int64_t y0 = atLevel(placement_.y0, level);
    const std::int64_t x1 = x0 + atLevel(placement_.x1 - placement_.x0 + 1, level) - 1;
    const std::int64_t y1 = y0 + atLevel(placement_.y1 - placement_.y0 + 1, level) - 1;
    const std::int64_t px0 = std::max<std::int64_t>(x0, scene.x0);
    const std::int64_t py0 = std::max<std::int64_t>(y0, scene.y0);
    const std::int64_t px1 = std::min<std::int64_t>(x1, scene.x1);
    const std::int64_t py1 = std::min<std::int64_t>(y1, scene.y1);
    if (px0 > px1 || py0 > py1) {
        state_ = outside;
        part_ = tilePart_ = MG3Rectangle{0, 0, -1, -1};
        return;
    }
    state_ = inside;
    part_ =
        MG3Rectangle{std::int32_t(px0), std::int32_t(py0), std::int32_t(px1), std::int32_t(py1)};
    // tilePart_ is the same rectangle in the tile's own pixels at the level, which is what the
    // strip reader decodes.
    tilePart_ = MG3Rectangle{std::int32_t(px0 - x0), std::int32_t(py0 - y0), std::int32_t(px1 - x0),
                             std::int32_t(py1 - y0)};
}

bool MG3CompositeTile::hasRowsAfter(std::int64_t y) const {
    // True while this tile still owes rows below y; the composite uses it to stop once every tile
    // is done.
    return state_ == inside && !finished_ && part_.y1 > y;
}

int MG3CompositeTile::startDecode(std::int32_t stripHeight) {
    const std::size_t rowBytes = std::size_t(partWidth()) * pixelBytes_;
    // One strip being taken and the one read ahead of it.
    const std::int64_t partHeight = std::int64_t{part_.y1} - part_.y0 + 1;
    // The row buffer holds two strips' worth of rows, or twice the part's height if that is less:
    // one strip being taken and one read ahead of it.
    rows_ = MG3RowBuffer(rowBytes, 2 * std::min<std::int64_t>(stripHeight, partHeight));
    decoding_ = true;
    return stripReader_.begin(tilePart_, level_, stripHeight, pixelBytes_);
}

int MG3CompositeTile::rowsOf(std::int32_t y0, std::int32_t y1, std::int32_t stripHeight,
                             const std::uint8_t*& rows, std::int32_t& first, std::int32_t& count) {
    rows = nullptr;
    first = 0;
    count = 0;
    // Rows handed out by the previous call are released before new ones are gathered.
    rows_.dropTaken();
    if (state_ != inside || finished_)
        return MG3Status::ok;
    const std::int32_t low = std::max(y0, part_.y0);
    const std::int32_t high = std::min(y1, part_.y1);
    // A strip above the part returns nothing. A strip below it means the part is over, so the
    // decode ends there in case dropTaken has not already ended it.
    if (low > high)
        return part_.y1 < y0 ? endDecode() : MG3Status::ok;
    // The decode starts only when a strip first meets the part, so tiles that never deliver rows
    // never open a decode.
    if (!decoding_)
        if (const int status = startDecode(stripHeight); status != MG3Status::ok)
            return status;
    const std::int32_t needed = high - low + 1;
    // Strips are appended until the rows for [low, high] are buffered. For example, a part of rows
    // 100..300 with 64-row strips needs 28 rows for composite strip 64..127, and the first decoded
    // strip supplies them with 36 to spare.
    while (rows_.available() < needed && stripReader_.hasMoreStrips()) {
        const std::uint8_t* strip = nullptr;
        std::int32_t stripRows = 0;
        if (const int status = stripReader_.nextStrip(strip, stripRows); status != MG3Status::ok)
            return status;
        if (!rows_.append(strip, stripRows))
            return MG3Status::unexpected;
    }
    // A strip reader that runs dry before the part's rows are all delivered is reported as
    // unexpected.
    if (rows_.available() < needed)
        return MG3Status::unexpected;
    rows = rows_.take(needed);
    first = low;
    count = needed;
    lastGiven_ = high;
    return MG3Status::ok;
}

int MG3CompositeTile::dropTaken() {
    rows_.dropTaken();
    // Its part delivered, the tile lets go of its decode at once.
    return decoding_ && lastGiven_ >= part_.y1 ? endDecode() : MG3Status::ok;
}

int MG3CompositeTile::endDecode() {
    // The tile is marked finished even when no decode was running, so later calls give it no more
    // rows.
    finished_ = true;
    if (!decoding_)
        return MG3Status::ok;
    decoding_ = false;
    int status = stripReader_.end();
    rows_.release();
    // Database tiles get a fresh tool after every decode. A renewal failure is reported only when
    // ending the strip reader succeeded.
    if (tool_) {
        const int renewed = renewImageDecoder();
        if (status == MG3Status::ok)
            status = renewed;
    }
    return status;
}

int MG3CompositeTile::finish() {
    const int status = endDecode();
    // The tile returns to notBegun, so selectPart must place it again before the next decode.
    state_ = notBegun;
    finished_ = false;
    return status;
}

// ---- the composite ---------------------------------------------------------------

MG3CompositeDecoder::MG3CompositeDecoder(MG3Container& container,
                                         const MG3DatabaseImageReader& reader,
                                         MG3TileDecoderFactory* factory)
    : container_(container), reader_(reader), factory_(factory) {}

MG3CompositeDecoder::MG3CompositeDecoder(MG3Container& container,
                                         const MG3DatabaseImageReader& reader,
                                         std::unique_ptr<MG3TileDecoderFactory> factory)
    : container_(container), reader_(reader), ownFactory_(std::move(factory)),
      factory_(ownFactory_.get()) {}

MG3CompositeDecoder::~MG3CompositeDecoder() {
    // The tiles' decoders go before the factory that made them.
    tiles_.clear();
}

int MG3CompositeDecoder::open() {
    // Opens only a composite container whose reader is already open, and only one that markOpened
    // lets through.
    if (!markOpened() || !container_.isComposite() || !reader_.isOpen())
        return MG3Status::wrongState;
    if (!container_.version().isSupported())
        return MG3Status::unsupportedStream;
    const std::vector<MG3TileEntry> entries = container_.tileList();
    try {
        tiles_.reserve(entries.size());
        geoRecord_ = reader_.geoRecord();
        bands_ = static_cast<std::uint16_t>(reader_.bands());
        bytesPerSample_ = static_cast<std::uint8_t>(reader_.bytesPerSample());
        for (const MG3TileEntry& entry : entries) {
            // Any entry of another kind, or an embedded entry without a factory, ends open with
            // wrongState; tiles opened before it stay in tiles_.
            if (entry.kind != MG3TileEntry::kImage &&
                (entry.kind != MG3TileEntry::kEmbedded || factory_ == nullptr))
                return MG3Status::wrongState;
            auto tile = std::make_unique<MG3CompositeTile>(
                container_, entry, entry.kind == MG3TileEntry::kEmbedded ? factory_ : nullptr);
            if (const int status = tile->open(reader_, geoRecord_); status != MG3Status::ok)
                return status;
            tile->setInterruptAdapter(interruptAdapter());
            tiles_.push_back(std::move(tile));
        }
        std::vector<MG3TileIndex::Box> placements;
        placements.reserve(tiles_.size());
        for (const auto& tile : tiles_)
            placements.push_back(tile->placement());
        // Placements are indexed in tile order, so the indices the index returns are positions in
        // tiles_.
        index_.build(placements);
        active_.reserve(tiles_.size());
    } catch (const std::bad_alloc&) {
        return MG3Status::noMemory;
    }
    return MG3Status::ok;
}

int MG3CompositeDecoder::setProgressAdapter(MG3ProgressAdapter* adapter) {
    return MG3StateBase::setProgressAdapter(adapter);
}

int MG3CompositeDecoder::setInterruptAdapter(MG3InterruptAdapter* adapter) {
    // Tiles are asked between their sub-blocks, the composite between strips.
    for (const auto& tile : tiles_)
        tile->setInterruptAdapter(adapter);
    return MG3StateBase::setInterruptAdapter(adapter);
}

int MG3CompositeDecoder::sceneAtLevel(const MG3Rectangle& rectangle, std::int32_t level,
                                      MG3Rectangle& atLevelRect) {
    try {
        const PlainRectangle mapped =
            regionAtLevel(PlainRectangle{rectangle.x0, rectangle.y0, rectangle.x1, rectangle.y1},
                          level, Dimensions(getWidth(), getHeight()), level);
        atLevelRect = MG3Rectangle{mapped.x0, mapped.y0, mapped.x1, mapped.y1};
        return MG3Status::ok;
    } catch (const Exception&) {
        return MG3Status::notFound;
    }
}

int MG3CompositeDecoder::setScene(const MG3Rectangle& scene, std::int32_t level) {
    // Only levels from 0 to the level count are taken; the scene itself is checked in beginDecode.
    if (level < 0 || level > getNumLevels())
        return MG3Status::notFound;
    scene_ = scene;
    level_ = level;
    return MG3Status::ok;
}

void MG3CompositeDecoder::getScene(MG3Rectangle& scene, std::int32_t& level) const {
    scene = scene_;
    level = level_;
}

int MG3CompositeDecoder::beginDecode() {
    // A decode still running is ended first, so its tiles give up their decodes before new tiles
    // are picked.
    if (decoding_)
        if (const int status = endDecode(); status != MG3Status::ok)
            return status;
    if (const int status = reportProgress(0.0f); status != MG3Status::ok)
        return status;
    const std::int64_t width = std::int64_t{scene_.x1} - scene_.x0 + 1;
    const std::int64_t height = std::int64_t{scene_.y1} - scene_.y0 + 1;
    if (width <= 0 || height <= 0)
        return MG3Status::notFound;
    // No strip is higher than the scene.
    rowsPerStrip_ = static_cast<std::int32_t>(std::min<std::int64_t>(stripHeight(), height));
    const std::uint64_t bytes =
        std::uint64_t(width) * bands_ * bytesPerSample_ * std::uint64_t(rowsPerStrip_);
    try {
        // A strip that could not be addressed through ptrdiff_t is reported as noMemory. The
        // buffer only grows between decodes; endDecode frees it.
        if (bytes > std::uint64_t(std::numeric_limits<std::ptrdiff_t>::max()))
            throw std::bad_alloc();
        if (stripBuffer_.size() < bytes)
            stripBuffer_.resize(bytes);
    } catch (const std::bad_alloc&) {
        return MG3Status::noMemory;
    }
    try {
        selectTiles();
    } catch (const std::bad_alloc&) {
        return MG3Status::noMemory;
    }
    stripCount_ = (height + rowsPerStrip_ - 1) / rowsPerStrip_;
    stripIndex_ = 0;
    decoding_ = true;
    return MG3Status::ok;
}

void MG3CompositeDecoder::selectTiles() {
    active_.clear();
    // A tile at a level starts at ceil(x0 / 2^level) and is ceil(w / 2^level)
    // wide: one that meets the scene there lies, at full resolution, within
    // a pixel of the level (and one more) around the scene's pixels.
    std::vector<std::uint32_t> met;
    constexpr std::int32_t kIndexedLevels = 31;
    // The candidate box widens the scene by one pixel of the level and one more on each side,
    // scaled to full resolution. For example, level 2 and scene columns 10..20 search columns
    // 35..84. From level 31 on every tile is tried instead.
    if (level_ < kIndexedLevels) {
        const std::int64_t step = std::int64_t{1} << level_;
        index_.candidates(
            {(std::int64_t{scene_.x0} - 1) * step - 1, (std::int64_t{scene_.y0} - 1) * step - 1,
             (std::int64_t{scene_.x1} + 1) * step, (std::int64_t{scene_.y1} + 1) * step},
            met);
    } else {
        met.resize(tiles_.size());
        for (std::uint32_t i = 0; i < met.size(); ++i)
            met[i] = i;
    }
    // Tiles are composed in active_ order, so where tiles overlap a later one overwrites an
    // earlier one.
    for (const std::uint32_t i : met) {
        MG3CompositeTile& tile = *tiles_[i];
        tile.selectPart(scene_, level_);
        if (tile.state() == MG3CompositeTile::inside)
            active_.push_back(&tile);
    }
}

bool MG3CompositeDecoder::hasMoreStrips() {
    if (!decoding_ || stripIndex_ >= stripCount_)
        return false;
    // lastDelivered is the bottom row of the strips given so far. For example, with scene top 0,
    // 64-row strips and index 2 it is 127. Strips below the last row any tile owes are not
    // reported.
    const std::int64_t lastDelivered = scene_.y0 + rowsPerStrip_ * stripIndex_ - 1;
    return std::any_of(active_.begin(), active_.end(), [lastDelivered](const auto* tile) {
        return tile->hasRowsAfter(lastDelivered);
    });
}

int MG3CompositeDecoder::decodeNextStrip(MG3Rectangle& strip, const std::uint8_t*& samples,
                                         std::size_t& byteCount) {
    samples = nullptr;
    byteCount = 0;
    if (!decoding_ || stripIndex_ >= stripCount_)
        return MG3Status::notFound;
    // An interrupt is checked once per strip, before any work on it.
    if (interruptAdapter() != nullptr)
        if (const int status = interruptAdapter()->check(); status != MG3Status::ok)
            return status;
    const std::int32_t y0 = static_cast<std::int32_t>(scene_.y0 + rowsPerStrip_ * stripIndex_);
    const std::int32_t y1 = static_cast<std::int32_t>(
        std::min<std::int64_t>(std::int64_t{y0} + rowsPerStrip_ - 1, scene_.y1));
    const std::size_t pixelBytes = std::size_t(bands_) * bytesPerSample_;
    const std::size_t width = std::size_t(std::int64_t{scene_.x1} - scene_.x0 + 1);
    const std::size_t area = width * std::size_t(y1 - y0 + 1);

    const std::vector<std::uint8_t> background = getBackgroundPixel();
    // Each pixel starts as the composite's background when it has one long enough, else zero; tile
    // pixels are drawn over this.
    if (hasBackgroundPixel() && background.size() >= pixelBytes)
        for (std::size_t i = 0; i < area; ++i)
            std::memcpy(stripBuffer_.data() + i * pixelBytes, background.data(), pixelBytes);
    else
        std::fill_n(stripBuffer_.begin(), area * pixelBytes, std::uint8_t{0});

    bool gaveRows = false;
    try {
        if (const int status = compose(y0, y1, gaveRows); status != MG3Status::ok)
            return status;
    } catch (const std::bad_alloc&) {
        return MG3Status::noMemory;
    }
    strip = MG3Rectangle{scene_.x0, y0, scene_.x1, y1};
    samples = stripBuffer_.data();
    byteCount = area * pixelBytes;
    ++stripIndex_;
    if (gaveRows) {
        // Progress is the share of scene rows before the strip's bottom row. For example, strip
        // 128..191 of a 200-row scene reports 191 / 200. Strips that no tile filled report
        // nothing.
        const float done = float(y1 - scene_.y0) / float(std::int64_t{scene_.y1} - scene_.y0 + 1);
        if (const int status = reportProgress(done); status != MG3Status::ok)
            return status;
    }
    return MG3Status::ok;
}

int MG3CompositeDecoder::compose(std::int32_t y0, std::int32_t y1, bool& gaveRows) {
    const std::size_t pixelBytes = std::size_t(bands_) * bytesPerSample_;
    const std::size_t stride = std::size_t(std::int64_t{scene_.x1} - scene_.x0 + 1) * pixelBytes;
    for (MG3CompositeTile* tile : active_) {
        const std::uint8_t* rows = nullptr;
        std::int32_t first = 0, count = 0;
        if (const int status = tile->rowsOf(y0, y1, rowsPerStrip_, rows, first, count);
            status != MG3Status::ok)
            return status;
        if (count == 0)
            continue;
        gaveRows = true;
        const std::uint8_t* compare = tile->comparisonPixel().data();
        const std::size_t width = std::size_t(tile->partWidth());
        for (std::int32_t r = 0; r < count; ++r) {
            const std::uint8_t* in = rows + std::size_t(r) * width * pixelBytes;
            // A tile row lands at its composite row within the strip and at the part's column
            // offset from the scene's left edge.
            std::uint8_t* out = stripBuffer_.data() + std::size_t(first - y0 + r) * stride +
                                std::size_t(tile->partColumn() - scene_.x0) * pixelBytes;
            for (std::size_t x = 0; x < width; ++x, in += pixelBytes, out += pixelBytes)
                if (std::memcmp(in, compare, pixelBytes) != 0)
                    std::memcpy(out, in, pixelBytes);
        }
        // Dropping the taken rows here lets a tile whose part is now delivered end its decode at
        // once.
        if (const int status = tile->dropTaken(); status != MG3Status::ok)
            return status;
    }
    return MG3Status::ok;
}

int MG3CompositeDecoder::endDecode() {
    int status = MG3Status::ok;
    // Every active tile is finished even after a failure; the first failing status is the one
    // returned.
    for (MG3CompositeTile* tile : active_)
        if (const int ended = tile->finish(); status == MG3Status::ok)
            status = ended;
    active_.clear();
    decoding_ = false;
    stripCount_ = stripIndex_ = 0;
    // Swapping with an empty vector frees the strip buffer's memory, not only its contents.
    std::vector<std::uint8_t>().swap(stripBuffer_);
    if (const int reported = reportProgress(1.0f); status == MG3Status::ok)
        status = reported;
    return status;
}

// ---- the composite as its reader describes it ------------------------------------

bool MG3CompositeDecoder::hasNoDataPixel() const {
    return !getNoDataPixel().empty();
}
std::vector<std::uint8_t> MG3CompositeDecoder::getNoDataPixel() const {
    const MG3GeoRecord& r = reader_.geoRecord();
    // Both pixels come from the composite reader's geo record; the has methods are true exactly
    // when pixelSamples returns samples.
    return MG3DecoderTool::pixelSamples(pixelArray(r.hasNoDataPixel, r.noDataPixel),
                                        reader_.bands(), reader_.bytesPerSample());
}
bool MG3CompositeDecoder::hasBackgroundPixel() const {
    return !getBackgroundPixel().empty();
}
std::vector<std::uint8_t> MG3CompositeDecoder::getBackgroundPixel() const {
    const MG3GeoRecord& r = reader_.geoRecord();
    return MG3DecoderTool::pixelSamples(pixelArray(r.hasBackgroundPixel, r.backgroundPixel),
                                        reader_.bands(), reader_.bytesPerSample());
}

int openCompositeDecoder(MG3DatabaseImageReader& reader, Stream& stream,
                         std::unique_ptr<MG3Decoder>& decoder) {
    // Embedded tiles are decoded as generation-2 files read from stream, through a factory the
    // composite owns.
    auto composite = std::make_unique<MG3CompositeDecoder>(
        reader.source(), reader, std::make_unique<MG2TileDecoderFactory>(stream));
    if (const int status = composite->open(); status != MG3Status::ok)
        return status;
    // decoder is set only when the composite opened; on failure it keeps its former value.
    decoder = std::move(composite);
    return MG3Status::ok;
}

} // namespace Quillmark
