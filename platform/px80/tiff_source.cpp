#include "tiff_source.h"

#include "px_attributes.h"
#include "px_no_throw.h"
#include "tiff_handle.h"
#include "tiff_lzw.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace {

bool allowedCompression(uint16_t c) {
    switch (c) {
    case COMPRESSION_NONE:
    case COMPRESSION_PACKBITS:
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_JPEG:
    case COMPRESSION_LZW:
        return true;
    default:
        return false;
    }
}

// The most bytes `stored` bytes of data in a compression can decode to,
// rows of `rowBytes`, from each format's own limit: uncompressed 1,
// PackBits 64 (two bytes for a run of 128), LZW 4096 (no string is longer,
// no code shorter than a byte), deflate 1032; the CCITT codings 8 rows a
// byte (no row takes less than one bit). Nothing for JPEG, which only the
// memory budget limits.
std::optional<uint64_t> mostDecodedBytes(uint16_t compression, uint64_t stored, uint64_t rowBytes) {
    uint64_t ratio = 0;
    switch (compression) {
    case COMPRESSION_NONE:
        ratio = 1;
        break;
    case COMPRESSION_PACKBITS:
        ratio = 64;
        break;
    case COMPRESSION_LZW:
        ratio = 4096;
        break;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
        if (__builtin_mul_overflow(rowBytes, 8, &ratio))
            return UINT64_MAX;
        break;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return pxMostInflated(stored);
    default:
        return std::nullopt;
    }
    uint64_t most = 0;
    return __builtin_mul_overflow(stored, ratio, &most) ? UINT64_MAX : most;
}

// Uncompressed rows are read from the file as they are asked for. When the
// rows asked lately leave more than kSkippedBytesWorthASeek between them
// (as sub-sampling does on wide rows), each row is read alone; else reads
// run on over up to kReadBytes of the strip or tile, as a decoder would.
constexpr uint64_t kSkippedBytesWorthASeek = 16 << 10;
constexpr uint64_t kReadBytes = 256 << 10;

class TiffSource final : public ImageSource {
public:
    TiffSource(std::unique_ptr<TiffDamage> damage, TiffPtr tif, uint64_t fileSize)
        : damage_(std::move(damage)), tif_(std::move(tif)), fileSize_(fileSize) {}

    bool init();

    const char* formatName() const override { return "TIFF"; }
    const char* encodingName() const override { return encoding_; }
    int getAttribute(int id, void* value) override;
    bool readRows(int32_t y, int32_t count, uint8_t* out) override;
    bool holdsRows() const override { return sameLayout_; }
    const uint8_t* rowInMemory(int32_t y) override;

private:
    bool decodedRows(int32_t y, int32_t count, uint8_t* out);
    bool mapLayout();
    bool checkStriles() const;
    bool fileRow(uint32_t y, uint8_t*& row);
    bool decodedStripRow(uint32_t y, uint8_t* row);
    bool storedStripRow(uint32_t y, uint8_t*& row);
    // Rows [first, ...) of a tile row into tileRows_: all of them for
    // compressed tiles (first 0), some from `first` on for stored ones.
    bool loadTileRows(uint32_t tileRow, uint32_t first);
    // How many rows of rowBytes each to read from a strip or tile at once,
    // at most `left`, by the rows asked lately.
    uint32_t rowsPerRead(uint64_t rowBytes, uint32_t left) const;
    // `bytes` stored bytes from offset, through libtiff's own file access.
    bool readStored(uint64_t offset, uint64_t bytes, uint8_t* out) const;
    // Rows of the tiles in a tile row that lie in the image: a damaged
    // header's tile length costs no more than the image's rows.
    uint32_t tileRowsUsed(uint32_t tileRow) const;
    // Whether the tile's stored bytes can decode to its first `rows` rows.
    bool tileFitsItsData(uint32_t index, uint32_t rows) const;
    void toLayout(const uint8_t* fileRow, uint8_t* out) const;
    // A libtiff decode, true when it succeeded without damage reports.
    template <class Decode> bool decodedCleanly(Decode&& decode);

    std::unique_ptr<TiffDamage> damage_; // outlives tif_, which reports to it
    TiffPtr tif_;
    uint64_t fileSize_;
    const char* encoding_ = "";
    uint16_t bps_ = 1, spp_ = 1, photometric_ = 0, compression_ = 1, fillOrder_ = 1;
    bool predictor_ = false;
    std::optional<uint16_t> orientation_;
    bool tiled_ = false;
    uint32_t tileWidth_ = 0, tileLength_ = 0, rowsPerStrip_ = 0;
    uint64_t fileRowBytes_ = 0;
    bool stored_ = false;     // uncompressed, bits in the file's own order
    bool sameLayout_ = false; // file rows are output rows (but for one-bit padding)
    std::vector<uint8_t> row_;
    std::vector<uint8_t> tile_;
    std::vector<uint8_t> tileRows_; // rows of one row of tiles, fileRowBytes_ a row
    int64_t tileRowLoaded_ = -1;
    uint32_t tileRowsFrom_ = 0, tileRowsTo_ = 0; // its rows held in tileRows_
    int64_t nextStripRow_ = -1;                  // the row libtiff decodes next in its strip
    int64_t heldFrom_ = -1, heldTo_ = -1;        // image rows of stored strip data in row_
    // The last row asked and the step to it (0: no row asked before).
    int64_t lastAsked_ = -1, stride_ = 0;
    std::unique_ptr<TiffLzwDecoder> lzw_;
};

bool TiffSource::mapLayout() {
    TIFF* tif = tif_.get();
    uint32_t width = 0, height = 0;
    uint16_t planar = PLANARCONFIG_CONTIG, sampleFormat = SAMPLEFORMAT_UINT;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) ||
        !TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric_))
        return false;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps_);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp_);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression_);
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder_);
    uint16_t predictor = 1;
    if (compression_ == COMPRESSION_LZW)
        TIFFGetFieldDefaulted(tif, TIFFTAG_PREDICTOR, &predictor);
    predictor_ = predictor == 2;
    uint16_t orientation = 0;
    if (TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation))
        orientation_ = orientation;
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX ||
        sampleFormat != SAMPLEFORMAT_UINT || (planar != PLANARCONFIG_CONTIG && spp_ > 1) ||
        !allowedCompression(compression_))
        return false;

    PxFormat& f = format_;
    f.size = {static_cast<int32_t>(width), static_cast<int32_t>(height)};
    const bool grey =
        photometric_ == PHOTOMETRIC_MINISWHITE || photometric_ == PHOTOMETRIC_MINISBLACK;
    if (grey && spp_ == 1 && bps_ == 1) {
        f.pixelType = 1;
        f.colorSpaceId = 1;
        f.photometric = photometric_;
    } else if (grey && spp_ == 1 && bps_ == 8) {
        f.pixelType = 2;
        f.colorSpaceId = 3;
    } else if (photometric_ == PHOTOMETRIC_PALETTE && spp_ == 1 &&
               (bps_ == 1 || bps_ == 2 || bps_ == 4 || bps_ == 8)) {
        uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue))
            return false;
        f.pixelType = 2;
        f.colorSpaceId = 2;
        f.palette.assign(256 * 3, 0);
        for (int i = 0; i < (1 << bps_); ++i) {
            f.palette[3 * i] = static_cast<uint8_t>(red[i] >> 8);
            f.palette[3 * i + 1] = static_cast<uint8_t>(green[i] >> 8);
            f.palette[3 * i + 2] = static_cast<uint8_t>(blue[i] >> 8);
        }
    } else if ((photometric_ == PHOTOMETRIC_RGB ||
                (photometric_ == PHOTOMETRIC_YCBCR && compression_ == COMPRESSION_JPEG)) &&
               bps_ == 8 && (spp_ == 3 || spp_ == 4)) {
        if (photometric_ == PHOTOMETRIC_YCBCR &&
            (spp_ != 3 || !TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB)))
            return false;
        f.pixelType = spp_;
        f.colorSpaceId = 4;
        if (spp_ == 4) {
            uint16_t count = 0;
            uint16_t* kinds = nullptr;
            if (!TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &count, &kinds) || count != 1)
                return false;
            f.extraSampleKind = kinds[0];
        }
    } else {
        return false;
    }
    fileRowBytes_ = (uint64_t(width) * bps_ * spp_ + 7) / 8;
    sameLayout_ = !(photometric_ == PHOTOMETRIC_PALETTE && bps_ < 8) &&
                  !(photometric_ == PHOTOMETRIC_MINISWHITE && bps_ == 8);
    return true;
}

bool TiffSource::checkStriles() const {
    const uint32_t n = tiled_ ? TIFFNumberOfTiles(tif_.get()) : TIFFNumberOfStrips(tif_.get());
    for (uint32_t i = 0; i < n; ++i) {
        int err = 0;
        const uint64_t offset = TIFFGetStrileOffsetWithErr(tif_.get(), i, &err);
        const uint64_t count = TIFFGetStrileByteCountWithErr(tif_.get(), i, &err);
        if (err || offset > fileSize_ || count > fileSize_ - offset)
            return false;
    }
    return true;
}

bool TiffSource::init() {
    if (!mapLayout())
        return false;
    TIFF* tif = tif_.get();
    encoding_ = tiffEncodingName(compression_, predictor_);
    tiled_ = TIFFIsTiled(tif);
    stored_ = compression_ == COMPRESSION_NONE && fillOrder_ != FILLORDER_LSB2MSB;
    // Bands of 128 rows of the output layout, and the file's own row.
    if (!pxBudgetedBytes(std::max(format_.rowBytes(), fileRowBytes_), kPxTileSide))
        return false;
    if (tiled_) {
        if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth_) ||
            !TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength_) || tileWidth_ == 0 ||
            tileLength_ == 0 || (uint64_t(tileWidth_) * bps_ * spp_) % 8 != 0)
            return false;
        const uint64_t tileRowBytes = uint64_t(tileWidth_) * bps_ * spp_ / 8;
        const uint64_t across = (uint64_t(format_.size.width) + tileWidth_ - 1) / tileWidth_;
        // The tile buffers are taken at the first read, once the tiles'
        // stored bytes show they can hold that much; a row of tiles must
        // fit a band buffer.
        const auto rows = int32_t(tileRowsUsed(0));
        if (pxBandRows(across * tileRowBytes, rows) != rows)
            return false;
    } else {
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip_);
        rowsPerStrip_ = std::clamp<uint32_t>(rowsPerStrip_, 1, uint32_t(format_.size.height));
        row_.resize(fileRowBytes_);
    }
    if (!checkStriles())
        return false;
    if (compression_ == COMPRESSION_LZW) {
        lzw_ = std::make_unique<TiffLzwDecoder>(tif, fileSize_, predictor_, bps_ * spp_,
                                                fillOrder_ == FILLORDER_LSB2MSB);
        if (!lzw_->ready())
            return false;
    }
    return true;
}

int TiffSource::getAttribute(int id, void* value) {
    switch (id) {
    case Compression:
        putPointerAttribute(value, encoding_);
        return 1;
    case Orientation:
        if (!orientation_)
            return 0;
        putIntegerAttribute(value, *orientation_);
        return 1;
    case TileWidth:
    case TileLength:
        if (!tiled_)
            return 0;
        putIntegerAttribute(value,
                            static_cast<int32_t>(id == TileWidth ? tileWidth_ : tileLength_));
        return 1;
    default:
        return answerLayoutAttribute(format_, id, value);
    }
}

uint32_t TiffSource::tileRowsUsed(uint32_t tileRow) const {
    const uint64_t first = uint64_t(tileRow) * tileLength_;
    return uint32_t(std::min<uint64_t>(tileLength_, uint64_t(format_.size.height) - first));
}

bool TiffSource::tileFitsItsData(uint32_t index, uint32_t rows) const {
    int err = 0;
    const uint64_t stored = TIFFGetStrileByteCountWithErr(tif_.get(), index, &err);
    const uint64_t tileRowBytes = uint64_t(tileWidth_) * bps_ * spp_ / 8;
    const std::optional<uint64_t> most = mostDecodedBytes(compression_, stored, tileRowBytes);
    return !err && (!most || tileRowBytes * rows <= *most);
}

uint32_t TiffSource::rowsPerRead(uint64_t rowBytes, uint32_t left) const {
    if (stride_ == 0 || uint64_t(stride_ - 1) * rowBytes >= kSkippedBytesWorthASeek)
        return 1;
    return uint32_t(std::clamp<uint64_t>(kReadBytes / rowBytes, 1, left));
}

bool TiffSource::readStored(uint64_t offset, uint64_t bytes, uint8_t* out) const {
    TIFF* tif = tif_.get();
    const thandle_t file = TIFFClientdata(tif);
    if (TIFFGetSeekProc(tif)(file, toff_t(offset), SEEK_SET) != toff_t(offset))
        return false;
    while (bytes > 0) {
        const tmsize_t part = tmsize_t(std::min<uint64_t>(bytes, 1u << 30));
        if (TIFFGetReadProc(tif)(file, out, part) != part)
            return false;
        out += part;
        bytes -= uint64_t(part);
    }
    return true;
}

bool TiffSource::loadTileRows(uint32_t tileRow, uint32_t first) {
    tileRowLoaded_ = -1;
    const uint64_t tileRowBytes = uint64_t(tileWidth_) * bps_ * spp_ / 8;
    const uint32_t across = (uint32_t(format_.size.width) + tileWidth_ - 1) / tileWidth_;
    const uint32_t used = tileRowsUsed(tileRow);
    std::vector<uint32_t> indices(across);
    for (uint32_t tx = 0; tx < across; ++tx) {
        indices[tx] = TIFFComputeTile(tif_.get(), tx * tileWidth_, tileRow * tileLength_, 0, 0);
        if (!tileFitsItsData(indices[tx], used))
            return false;
    }
    // Only the tiles' rows inside the image are decoded; stored rows from
    // `first` on, as many as are worth reading.
    if (!stored_)
        first = 0;
    const uint32_t rows = stored_ ? rowsPerRead(tileRowBytes, used - first) : used;
    tile_.resize(tileRowBytes * rows);
    tileRows_.resize(fileRowBytes_ * rows);
    for (uint32_t tx = 0; tx < across; ++tx) {
        const uint32_t index = indices[tx];
        bool ok;
        if (stored_)
            ok = readStored(TIFFGetStrileOffset(tif_.get(), index) + first * tileRowBytes,
                            tile_.size(), tile_.data());
        else if (lzw_)
            ok = lzw_->tile(index, tileWidth_, rows, tile_.data());
        else
            ok = decodedCleanly([&] {
                return TIFFReadEncodedTile(tif_.get(), index, tile_.data(),
                                           tmsize_t(tile_.size())) >= 0;
            });
        if (!ok)
            return false;
        const uint64_t at = tx * tileRowBytes;
        const uint64_t n = std::min(tileRowBytes, fileRowBytes_ - at);
        for (uint32_t r = 0; r < rows; ++r)
            std::memcpy(&tileRows_[r * fileRowBytes_ + at], &tile_[r * tileRowBytes], n);
    }
    tileRowLoaded_ = tileRow;
    tileRowsFrom_ = first;
    tileRowsTo_ = first + rows;
    return true;
}

bool TiffSource::storedStripRow(uint32_t y, uint8_t*& row) {
    if (int64_t(y) < heldFrom_ || int64_t(y) >= heldTo_) {
        heldFrom_ = heldTo_ = -1;
        const uint32_t strip = y / rowsPerStrip_, first = y % rowsPerStrip_;
        int err = 0;
        const uint64_t stored = TIFFGetStrileByteCountWithErr(tif_.get(), strip, &err);
        const uint64_t offset = TIFFGetStrileOffsetWithErr(tif_.get(), strip, &err);
        // Rows past the strip's stored bytes do not read, as in libtiff.
        const uint64_t whole = stored / fileRowBytes_;
        const uint64_t inStrip = std::min<uint64_t>(
            rowsPerStrip_, uint64_t(format_.size.height) - uint64_t(strip) * rowsPerStrip_);
        if (err || whole <= first)
            return false;
        const uint32_t rows =
            rowsPerRead(fileRowBytes_, uint32_t(std::min(whole, inStrip) - first));
        row_.resize(fileRowBytes_ * rows);
        if (!readStored(offset + first * fileRowBytes_, row_.size(), row_.data()))
            return false;
        heldFrom_ = y;
        heldTo_ = int64_t(y) + rows;
    }
    row = &row_[(y - uint64_t(heldFrom_)) * fileRowBytes_];
    return true;
}

bool TiffSource::fileRow(uint32_t y, uint8_t*& row) {
    stride_ = lastAsked_ < 0 ? 0 : int64_t(y) > lastAsked_ ? int64_t(y) - lastAsked_ : 1;
    lastAsked_ = y;
    if (tiled_) {
        const uint32_t tileRow = y / tileLength_, inTile = y % tileLength_;
        const bool held =
            tileRowLoaded_ == tileRow && inTile >= tileRowsFrom_ && inTile < tileRowsTo_;
        if (!held && !loadTileRows(tileRow, inTile))
            return false;
        row = &tileRows_[(inTile - tileRowsFrom_) * fileRowBytes_];
        return true;
    }
    if (stored_)
        return storedStripRow(y, row);
    row = row_.data();
    return decodedStripRow(y, row);
}

bool TiffSource::decodedStripRow(uint32_t y, uint8_t* row) {
    if (lzw_)
        return lzw_->stripRow(y, uint32_t(format_.size.width), rowsPerStrip_, row);
    // Most codecs (CCITT, PackBits, Deflate) cannot skip rows: the rows of
    // the strip before y are decoded on the way, from where the decoder
    // stands when that is before y, else from the strip's first row.
    const uint32_t stripStart = y - y % rowsPerStrip_;
    uint32_t from = y;
    if (int64_t(y) != nextStripRow_)
        from = nextStripRow_ > int64_t(stripStart) && nextStripRow_ < int64_t(y)
                   ? uint32_t(nextStripRow_)
                   : stripStart;
    nextStripRow_ = -1;
    for (uint32_t r = from; r <= y; ++r)
        if (!decodedCleanly([&] { return TIFFReadScanline(tif_.get(), row, r, 0) == 1; }))
            return false;
    nextStripRow_ = int64_t(y) + 1;
    return true;
}

template <class Decode> bool TiffSource::decodedCleanly(Decode&& decode) {
    const uint64_t before = damage_->reports;
    return decode() && damage_->reports == before;
}

void TiffSource::toLayout(const uint8_t* in, uint8_t* out) const {
    const uint64_t width = uint64_t(format_.size.width);
    if (sameLayout_) {
        std::memcpy(out, in, format_.rowBytes());
        if (format_.pixelType.code() == 1 && width % 8)
            out[width / 8] &= static_cast<uint8_t>(0xFF00 >> (width % 8));
    } else if (photometric_ == PHOTOMETRIC_PALETTE) {
        const unsigned perByte = 8 / bps_, mask = (1u << bps_) - 1;
        for (uint64_t x = 0; x < width; ++x) {
            const unsigned shift = 8 - bps_ * (unsigned(x % perByte) + 1);
            out[x] = static_cast<uint8_t>((in[x / perByte] >> shift) & mask);
        }
    } else {
        for (uint64_t x = 0; x < width; ++x)
            out[x] = static_cast<uint8_t>(255 - in[x]);
    }
}

const uint8_t* TiffSource::rowInMemory(int32_t y) {
    if (!sameLayout_)
        return nullptr;
    return pxNoThrow(
        [&]() -> const uint8_t* {
            uint8_t* row = nullptr;
            return fileRow(uint32_t(y), row) ? row : nullptr;
        },
        static_cast<const uint8_t*>(nullptr));
}

bool TiffSource::readRows(int32_t y, int32_t count, uint8_t* out) {
    return pxNoThrow([&] { return decodedRows(y, count, out); }, false);
}

bool TiffSource::decodedRows(int32_t y, int32_t count, uint8_t* out) {
    const uint64_t rowBytes = format_.rowBytes();
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* row = nullptr;
        if (!fileRow(uint32_t(y + i), row))
            return false;
        toLayout(row, out + uint64_t(i) * rowBytes);
    }
    return true;
}

} // namespace

const char* tiffEncodingName(int compression, bool predictor) {
    switch (compression) {
    case COMPRESSION_NONE:
        return "UNCOMPRESSED";
    case COMPRESSION_PACKBITS:
        return "MACPAINT PACKBITS";
    case COMPRESSION_CCITTRLE:
        return "CCITT RLE";
    case COMPRESSION_CCITTFAX3:
        return "CCITT G3";
    case COMPRESSION_CCITTFAX4:
        return "CCITT G4 2D";
    case COMPRESSION_LZW:
        return predictor ? "TIFF LZW PREDICTOR" : "TIFF LZW";
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return "DEFLATE";
    case COMPRESSION_JPEG:
        return "JPEG";
    default:
        return "";
    }
}

std::shared_ptr<ImageSource> openTiffSource(const std::string& path) {
    auto damage = std::make_unique<TiffDamage>();
    TiffPtr tif = openTiffQuietly(path.c_str(), "rm", damage.get());
    if (!tif)
        return nullptr;
    auto source = std::make_shared<TiffSource>(std::move(damage), std::move(tif), fileSizeOf(path));
    return source->init() ? source : nullptr;
}
