/*
 * Serves a MrSID image as square tiles of kTile pixels with 8-bit samples. After open, setting
 * ImageWidth picks a resolution level and empties the tile cache. readTile asks the cache for a
 * tile. The cache either decodes that tile alone, or decodes a run of tiles in one row into a
 * strip and copies the tile out of it. Entry points answer 0 instead of throwing.
 */
#include "sid_file_reader.h"

#include "mg3_memory_budget.h"
#include "px_attributes.h"
#include "px_no_throw.h"
#include "px_stream.h"
#include "px_tiled_reader.h"
#include "qm_mrsidImage.h"

#include <algorithm>
#include <cstring>

namespace sid {

namespace {

constexpr uint64_t kTile = kPxTileSide;

} // namespace

SidFileReader::SidFileReader(PxStream* stream, std::unique_ptr<Quillmark::MrSIDImage> image,
                             std::unique_ptr<SidRegionSource> source)
    : stream_(stream), image_(std::move(image)), source_(std::move(source)) {}

SidFileReader::~SidFileReader() {
    // The source may decode through the image: it goes first.
    source_.reset();
    image_.reset();
}

int SidFileReader::open(int mode) {
    return pxNoThrow(
        [&] {
            if (mode != 0 || !image_ || !source_)
                return 0;
            // Samples are reported as 8-bit, and the band count comes from the tile layout, not
            // from the image's own bands.
            bitsPerSample_ = 8;
            samplesPerPixel_ = tileLayoutFor(*image_).bandCount();
            opened_ = true;
            return 1;
        },
        0);
}

void SidFileReader::close() {
    // The image stays open until the reader goes.
}

int SidFileReader::beginAccess() {
    return pxNoThrow([&] { return stream_ ? stream_->beginAccess() : 0; }, 0);
}

void SidFileReader::endAccess() {
    pxNoThrow(
        [&] {
            if (stream_)
                stream_->endAccess();
            return 0;
        },
        0);
}

uint64_t SidFileReader::tileBytes() const {
    return kTile * kTile * uint64_t(samplesPerPixel_);
}

bool SidFileReader::setWidth(int32_t requested) {
    if (!opened_)
        return false;
    // A width that levelForWidth cannot serve leaves the current level, cache and counts
    // untouched.
    const auto output = levelForWidth(*image_, requested);
    if (!output)
        return false;
    // Cached strips belong to the old level, so they are dropped before switching.
    cache_.reset();
    source_->selectLevel(output->level, output->width, output->height);
    output_ = *output;
    // Every tile gets the same count, tileBytes(); for example, a side of 256 with 3 samples gives
    // 196608 bytes.
    tileByteCounts_.reset(int64_t(output->tilesAcross) * output->tilesDown, int32_t(tileBytes()));
    return true;
}

int SidFileReader::setAttribute(int id, const void* value) {
    return pxNoThrow(
        [&] {
            if (!value)
                return 0;
            const int32_t integer = static_cast<const PxAttributeValue*>(value)->integer;
            if (id == MemoryBudgetKilobytes) {
                // A non-positive budget is refused. Kilobytes become bytes for a limit set on the
                // MG3MemoryBudget class, not on this reader.
                if (integer <= 0)
                    return 0;
                Quillmark::MG3MemoryBudget::setHostLimit(uint64_t(integer) * 1024);
                return 1;
            }
            if (id != ImageWidth)
                return 0;
            return setWidth(integer) ? 1 : 0;
        },
        0);
}

int SidFileReader::getAttribute(int id, void* value) {
    return pxNoThrow(
        [&] {
            if (!value)
                return 0;
            PxTiledImage image;
            image.width = output_.width;
            image.height = output_.height;
            image.bitsPerSample = bitsPerSample_;
            image.samplesPerPixel = samplesPerPixel_;
            // Tile byte counts are supplied only for the StripByteCounts query.
            image.tileByteCounts = id == StripByteCounts ? tileByteCounts_.data() : nullptr;
            // A negative answer is reported as 0.
            return std::max(
                0, pxAnswerTiledAttribute(id, *static_cast<PxAttributeValue*>(value), image));
        },
        0);
}

bool SidFileReader::decodeRun(int32_t row, int32_t first, int32_t last, uint8_t* out,
                              uint64_t bytes) {
    // Tile area past the image's right or bottom edge comes back filled with 0xFF.
    std::memset(out, 0xFF, bytes);
    // Only the part inside the image is decoded: the rest keeps 0xFF.
    const int64_t x = int64_t(first) * kTile, y = int64_t(row) * kTile;
    // The width is clipped at the image edge. For example, with 256-pixel tiles in an image 600
    // wide, column 2 starts at x 512 and decodes only 88 pixels.
    const int64_t width = std::min<int64_t>(int64_t(last - first + 1) * kTile, output_.width - x);
    const int64_t height = std::min<int64_t>(kTile, output_.height - y);
    // The stride covers the whole run, not the clipped width, so each strip row stays aligned to
    // whole tiles.
    const uint64_t stride = uint64_t(last - first + 1) * kTile * uint64_t(samplesPerPixel_);
    return source_->decode(int32_t(x), int32_t(y), int32_t(width), int32_t(height), out, stride,
                           bytes);
}

void SidFileReader::copyTile(const ecw::TileRunCache::Strip& strip, int32_t column,
                             uint8_t* out) const {
    const uint64_t tileRow = kTile * uint64_t(samplesPerPixel_);
    const uint64_t stride = tileRow * uint64_t(strip.last - strip.first + 1);
    // The tile's slice starts at the column's position within the run and is taken from each of
    // the kTile strip rows.
    const uint8_t* from = strip.bytes + uint64_t(column - strip.first) * tileRow;
    for (uint64_t y = 0; y < kTile; ++y)
        std::memcpy(out + y * tileRow, from + y * stride, tileRow);
}

int SidFileReader::readTile(int tileIndex, void* buffer) {
    return pxNoThrow(
        [&] {
            const int64_t tiles = int64_t(output_.tilesAcross) * output_.tilesDown;
            if (!opened_ || !buffer || tileIndex < 0 || tileIndex >= tiles)
                return 0;
            // Tiles are numbered row by row: index 7 with 3 tiles across is row 2, column 1.
            const int32_t row = tileIndex / output_.tilesAcross;
            const int32_t column = tileIndex % output_.tilesAcross;
            auto* out = static_cast<uint8_t*>(buffer);
            bool ok = false;
            try {
                // The cache gets three callbacks: one decodes this single tile straight into the
                // buffer, one decodes a run of columns into a strip it holds, and one copies this
                // tile out of a strip.
                ok = cache_.serve(
                    row, column, tileBytes(),
                    [&] { return decodeRun(row, column, column, out, tileBytes()); },
                    [&](int32_t first, int32_t last, uint8_t* strip, uint64_t bytes) {
                        return decodeRun(row, first, last, strip, bytes);
                    },
                    [&](const ecw::TileRunCache::Strip& strip) { copyTile(strip, column, out); });
            } catch (...) {
                // A failed decode may leave cached strips partly filled, so the cache is emptied
                // and the tile reported unread.
                cache_.reset();
            }
            return ok ? 1 : 0;
        },
        0);
}

} // namespace sid
