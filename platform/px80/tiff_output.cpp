/*
 * Writes a filter's pixels to a TIFF through a safe file writer that owns a temporary file.
 * Settings come first through setEncoding and setAttribute. write then takes the writer once, and
 * writeTo checks the format, chooses strips or tiles and classic TIFF or BigTIFF, and opens
 * libtiff on a duplicate of the writer's descriptor. writeTo sets the tags, pumps the source band
 * by band into libtiff and writes the directory. It then closes the handle, leaves the lock and
 * commits through a shared FileCommit when one was given, or a local one otherwise.
 */
#include "tiff_output.h"

#include "cs_space.h"
#include "file_commit.h"
#include "image_source.h"
#include "px_attributes.h"
#include "px_file_desc.h"
#include "px_no_throw.h"
#include "safe_file_writer.h"
#include "tiff_handle.h"
#include "tiff_source.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

int compressionNamed(const char* name) {
    if (!name)
        return 0;
    // Only these three codes can be selected, matched by comparing against their names; a null
    // name or any other name gives 0.
    for (int c : {COMPRESSION_NONE, COMPRESSION_PACKBITS, COMPRESSION_CCITTFAX4})
        if (std::strcmp(name, tiffEncodingName(c, false)) == 0)
            return c;
    return 0;
}

// Sets every tag that describes the pixels.
bool describe(TIFF* tif, const PxFormat& f, int compression, int orientation) {
    const int type = f.pixelType.code();
    bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(f.size.width)) &&
              TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(f.size.height)) &&
              TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(type == 1 ? 1 : 8)) &&
              TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(type == 1 ? 1 : f.samples())) &&
              TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(compression)) &&
              TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(orientation));
    if (type == 1)
        return ok && TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(f.photometric));
    if (type == 2 && f.colorSpaceId == 2) {
        std::vector<uint16_t> map(3 * 256, 0);
        for (size_t i = 0; i < 256 && 3 * i + 2 < f.palette.size(); ++i)
            for (size_t c = 0; c < 3; ++c)
                map[c * 256 + i] = uint16_t(f.palette[3 * i + c] * 257);
        return ok && TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE) &&
               TIFFSetField(tif, TIFFTAG_COLORMAP, &map[0], &map[256], &map[512]);
    }
    if (type == 2)
        return ok && TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    ok = ok && TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    if (type == 4) {
        const uint16_t kind = uint16_t(f.extraSampleKind);
        // Type 4 data declares one extra sample of the format's extraSampleKind.
        ok = ok && TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), &kind);
    }
    return ok;
}

// Pulls the source band by band and hands each band to `sink`.
template <class Sink>
bool pump(PxfRep& source, uint32_t bandRows, std::vector<uint8_t>& band, Sink&& sink) {
    const PxFormat& f = source.format();
    for (int32_t y = 0; y < f.size.height; y += int32_t(bandRows)) {
        const int32_t rows = std::min<int32_t>(int32_t(bandRows), f.size.height - y);
        // csRep's keepGoing is checked before each band, so a stop request ends the write between
        // bands.
        if ((csRep && !csRep->keepGoing()) || !source.readRows(y, rows, band.data()) ||
            !sink(y, rows))
            return false;
    }
    return true;
}

// Rows pulled at a time for strips: 128, or for rows so wide that 128 of
// them do not fit a band buffer the largest power of two that does, so
// that bands still keep to a source's rows of 128-row tiles; 0 when not
// even one row fits.
uint32_t stripBandRows(const PxFormat& f) {
    const auto fitting = uint32_t(pxBandRows(f.rowBytes(), kPxTileSide));
    if (fitting == 0)
        return 0;
    uint32_t rows = 1;
    // For example, if 100 rows fit then 64 are pulled at a time; if 128 fit, all 128 are.
    while (rows * 2 <= fitting)
        rows *= 2;
    return rows;
}

bool writeStrips(TIFF* tif, PxfRep& source, uint32_t bandRows) {
    const PxFormat& f = source.format();
    const uint64_t rowBytes = f.rowBytes();
    // TIFFDefaultStripSize picks the rows per strip, and scanlines are then written in ascending
    // row order.
    if (!TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0)))
        return false;
    std::vector<uint8_t> band(rowBytes * bandRows);
    return pump(source, bandRows, band, [&](int32_t y, int32_t rows) {
        for (int32_t r = 0; r < rows; ++r)
            if (TIFFWriteScanline(tif, &band[uint64_t(r) * rowBytes], uint32_t(y + r), 0) != 1)
                return false;
        return true;
    });
}

uint64_t tileRowBytesOf(const PxFormat& f, uint32_t tileWidth) {
    // Tile widths are multiples of 16, so tileWidth / 8 is exact for one-bit rows.
    return f.pixelType.code() == 1 ? tileWidth / 8 : uint64_t(tileWidth) * f.samples();
}

// Tiles take a band of a tile's length: it and the tile must fit a band
// buffer.
bool tileBandsFit(const PxFormat& f, uint32_t tileWidth, uint32_t tileLength) {
    const auto rows = int32_t(tileLength);
    // A whole tileLength band must fit both as source rows and as tile rows.
    return pxBandRows(f.rowBytes(), rows) == rows &&
           pxBandRows(tileRowBytesOf(f, tileWidth), rows) == rows;
}

bool writeTiles(TIFF* tif, PxfRep& source, uint32_t tileWidth, uint32_t tileLength) {
    const PxFormat& f = source.format();
    const uint64_t rowBytes = f.rowBytes();
    if (!TIFFSetField(tif, TIFFTAG_TILEWIDTH, tileWidth) ||
        !TIFFSetField(tif, TIFFTAG_TILELENGTH, tileLength))
        return false;
    const bool bits = f.pixelType.code() == 1;
    const uint64_t tileRowBytes = tileRowBytesOf(f, tileWidth);
    std::vector<uint8_t> band(rowBytes * tileLength);
    std::vector<uint8_t> tile(tileRowBytes * tileLength);
    return pump(source, tileLength, band, [&](int32_t y, int32_t rows) {
        // For example, with a width of 100, one-byte pixels and tileWidth 64, the tile at x = 0
        // takes 64 bytes per row and the tile at x = 64 takes n = 36, with the rest of the tile
        // left zero.
        for (uint32_t x = 0; x < uint32_t(f.size.width); x += tileWidth) {
            // Zeroing covers the padding right of the image and below a short last band.
            std::fill(tile.begin(), tile.end(), 0);
            const uint64_t at = bits ? x / 8 : uint64_t(x) * f.samples();
            const uint64_t n = std::min(tileRowBytes, rowBytes - at);
            for (int32_t r = 0; r < rows; ++r)
                std::memcpy(&tile[uint64_t(r) * tileRowBytes], &band[uint64_t(r) * rowBytes + at],
                            n);
            // TIFFComputeTile turns the tile's top-left pixel into libtiff's tile index.
            const uint32_t index = TIFFComputeTile(tif, x, uint32_t(y), 0, 0);
            if (TIFFWriteEncodedTile(tif, index, tile.data(), tmsize_t(tile.size())) < 0)
                return false;
        }
        return true;
    });
}

} // namespace

TiffOutput::TiffOutput(const std::string& path)
    : file_(std::make_unique<pw::SafeFileWriter>(path)), compression_(COMPRESSION_NONE) {}

TiffOutput::~TiffOutput() = default;

bool TiffOutput::valid() const {
    return file_ && file_->ok();
}

int TiffOutput::setEncoding(const char* name) {
    const int c = compressionNamed(name);
    if (!c)
        return 0;
    compression_ = c;
    return 1;
}

const char* TiffOutput::encodingName() const {
    return tiffEncodingName(compression_, false);
}

int TiffOutput::setAttribute(int id, const void* value) {
    const int32_t v = static_cast<const PxAttributeValue*>(value)->integer;
    switch (id) {
    case Orientation:
        // Values outside 1 to 8, 0 included, are stored as 1.
        orientation_ = v >= 1 && v <= 8 ? v : 1;
        return 1;
    case TileWidth:
    case TileLength:
        // 0 is accepted and, with either side 0, selects strips.
        if (v < 0 || v % 16 != 0)
            return 0;
        (id == TileWidth ? tileWidth_ : tileLength_) = v;
        return 1;
    case pxOutputCommit:
        // The commit object is only referenced, so it must outlive write.
        commit_ = static_cast<pw::FileCommit*>(
            const_cast<void*>(static_cast<const PxAttributeValue*>(value)->pointer));
        return 1;
    default:
        return 0;
    }
}

int TiffOutput::getAttribute(int id, void* value) const {
    switch (id) {
    case Orientation:
        putIntegerAttribute(value, orientation_);
        return 1;
    case TileWidth:
        putIntegerAttribute(value, tileWidth_);
        return 1;
    case TileLength:
        putIntegerAttribute(value, tileLength_);
        return 1;
    case Compression:
        putPointerAttribute(value, encodingName());
        return 1;
    default:
        return 0;
    }
}

int TiffOutput::write(const Pxf& filter, CsLock& lock) {
    if (!valid() || filter.isNull())
        return 0;
    // One attempt: whatever happens below, the output is spent, and a
    // failure anywhere under it (a filter's or a module's allocation too)
    // leaves no temporary file.
    std::unique_ptr<pw::SafeFileWriter> file = std::move(file_);
    return pxNoThrow([&] { return writeTo(*file, *filter.rep(), lock); }, 0);
}

int TiffOutput::writeTo(pw::SafeFileWriter& file, PxfRep& source, CsLock& lock) const {
    const PxFormat& f = source.format();
    // CCITT G4 is accepted only for one-bit data.
    if (!f.plausible() || (compression_ == COMPRESSION_CCITTFAX4 && f.pixelType.code() != 1))
        return 0;
    const bool tiled = tileWidth_ > 0 && tileLength_ > 0;
    const uint32_t stripRows = stripBandRows(f);
    if (tiled ? !tileBandsFit(f, uint32_t(tileWidth_), uint32_t(tileLength_)) : stripRows == 0)
        return 0;
    // Classic TIFF addresses 4 GiB; beyond a safe share of that, BigTIFF.
    const uint64_t raw = f.rowBytes() * uint64_t(f.size.height);
    // The threshold is 3 GiB of uncompressed pixels; "w8" makes libtiff write BigTIFF.
    const char* mode = raw > (uint64_t(3) << 30) ? "w8" : "w";
    // libtiff closes the duplicate when the handle closes, while the writer keeps its own
    // descriptor for the commit.
    const int fd = ::dup(file.fd());
    if (fd < 0)
        return 0;
    TiffPtr tif = openTiffFdQuietly(fd, file.targetPath().c_str(), mode);
    if (!tif) {
        ::close(fd);
        return 0;
    }
    bool ok = describe(tif.get(), f, compression_, orientation_);
    ok = ok && (tiled ? writeTiles(tif.get(), source, uint32_t(tileWidth_), uint32_t(tileLength_))
                      : writeStrips(tif.get(), source, stripRows));
    ok = ok && TIFFWriteDirectory(tif.get());
    // Closing the handle here flushes libtiff's output before any commit.
    tif.reset();
    if (!ok)
        return 0;
    // The pixels are out; the flush and rename need no shared state.
    lock.leave();
    pw::FileCommit alone;
    // Without a shared commit, this file is committed on its own.
    pw::FileCommit& commit = commit_ ? *commit_ : alone;
    commit.add(file);
    return commit.commit() ? 1 : 0;
}
